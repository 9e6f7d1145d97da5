// SPDX-License-Identifier: MIT
// The direct reading, fed a renderer's events, writes what the sanitizer
// writes for the HTML those events join into: under policies that allow a
// tag, remove it (with or without a space), allow it only with attributes,
// allow style, or skip an element's content, and from every state that
// raw markup can leave the reading in.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "sanitizer/policies.h"
#include "sanitizer/policy.h"
#include "sanitizer/readings.h"

namespace sanitizer {
namespace {

// The renderer's escaping of text.
std::string escaped(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

enum class Kind { Tag, Text, Markup };
struct Event {
  Kind kind;
  std::string_view bytes;
};

constexpr std::array<Event, 30> kEvents = {{
    {Kind::Tag, "<p>"},
    {Kind::Tag, "</p>"},
    {Kind::Tag, "<em>"},
    {Kind::Tag, "</em>"},
    {Kind::Tag, "<li>"},
    {Kind::Tag, "</li>"},
    {Kind::Tag, "<ul>"},
    {Kind::Tag, "</ul>"},
    {Kind::Tag, "<br />"},
    {Kind::Tag, "<hr />"},
    {Kind::Tag, "<td>"},
    {Kind::Tag, "<a>"},
    {Kind::Tag, "</a>"},
    {Kind::Tag, "<style>"},
    {Kind::Tag, "</style>"},
    {Kind::Tag, "</script>"},
    {Kind::Tag, "<P >"},
    {Kind::Tag, "<x y>"},
    {Kind::Text, "t"},
    {Kind::Text, "\n"},
    {Kind::Text, "a<b&c>\"d'"},
    {Kind::Text, "e\rf"},
    {Kind::Markup, "<a href=\"/u\">"},
    {Kind::Markup, "<em title=\"x\">"},
    {Kind::Markup, "<script>"},
    {Kind::Markup, "<object>"},
    {Kind::Markup, "</object>"},
    {Kind::Markup, "<b title=\""},
    {Kind::Markup, "\">"},
    {Kind::Markup, "x &amp; y"},
}};

// The events' output through Direct, completed from the whole HTML's as a
// caller completes it when finish() says so.
std::string direct(const Policy& p, const std::string& events, std::string& html) {
  std::string out;
  const Policy::Write write = [&out](std::string_view s) { out += s; };
  Policy::Direct d(p, write);
  for (char e : events) {
    const Event& ev = kEvents[static_cast<unsigned char>(e)];
    switch (ev.kind) {
      case Kind::Tag:
        d.tag(ev.bytes);
        html += ev.bytes;
        break;
      case Kind::Text:
        if (!d.text(ev.bytes)) d.markup(escaped(ev.bytes));
        html += escaped(ev.bytes);
        break;
      case Kind::Markup:
        d.markup(ev.bytes);
        html += ev.bytes;
        break;
    }
  }
  if (d.finish()) return out;
  const std::string whole = p.SanitizeBytes(html);
  return out.substr(0, d.written()) + whole.substr(d.written());
}

Policy spaced() {
  Policy p = NewPolicy();
  p.AllowElements("p", "br", "ul", "li");
  p.AllowAttrs("title").OnElements("em");
  p.AddSpaceWhenStrippingTag(true);
  return p;
}

Policy withStyle() {
  Policy p = NewPolicy();
  p.AllowElements("p", "em", "style", "li", "ul", "hr", "td");
  p.AllowAttrs("href").OnElements("a");
  return p;
}

TEST(Direct, WritesWhatTheHTMLReadBackGives) {
  const Policy kPolicies[] = {UGCPolicy(), spaced(), withStyle()};
  std::mt19937_64 rng(42);
  for (const Policy& p : kPolicies) {
    for (int i = 0; i < 3000; ++i) {
      std::string events;
      const size_t n = 1 + rng() % 24;
      for (size_t k = 0; k < n; ++k) events += static_cast<char>(rng() % kEvents.size());
      std::string html;
      const std::string got = direct(p, events, html);
      ASSERT_EQ(got, p.SanitizeBytes(html)) << html;
    }
  }
}

}  // namespace
}  // namespace sanitizer
