// SPDX-License-Identifier: MIT
// HTML cut into parts, each read on its own by a new pass and then taken in
// order by Policy::Parts: the output is that of the pass over the whole, or
// a prefix of it together with the byte to start over from. Random HTML is
// cut at every offset, and the readings made ahead are used or not.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sanitizer/policies.h"
#include "sanitizer/policy.h"
#include "sanitizer/readings.h"

namespace sanitizer {
namespace {

struct Outcome {
  std::string out;
  bool whole = false;  // the parts gave all of the output
  size_t written = 0;  // else: the bytes written before starting over
};

Policy::PartPlace placeOf(std::string_view html, bool last) {
  Policy::PartPlace at;
  at.last = last;
  at.opens = !html.empty() && (html.front() == '<' || html.front() == '\n');
  at.closes = !html.empty() && html.back() == '\n';
  return at;
}

// `html` cut before each offset of `cuts` (ascending, inside it); with
// `ahead`, every part is read by SanitizePart before it is taken. `ends`:
// what the parts are told of the HTML.
Outcome inParts(const Policy& p, std::string_view html, const std::vector<size_t>& cuts, bool ahead,
                Policy::SkippedEnds ends = Policy::SkippedEnds::Maybe) {
  Outcome r;
  const Policy::Write write = [&r](std::string_view s) { r.out += s; };
  Policy::Parts parts(p, write, ends);
  size_t from = 0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const size_t to = k < cuts.size() ? cuts[k] : html.size();
    const std::string_view part = html.substr(from, to - from);
    const Policy::PartPlace at = placeOf(part, k == cuts.size());
    Policy::Part own;
    if (ahead) own = p.SanitizePart(part, at);
    if (!parts.take(ahead ? &own : nullptr, part, at)) {
      r.written = parts.written();
      return r;
    }
    from = to;
  }
  parts.finish();
  r.whole = true;
  return r;
}

void expectOutcome(const Outcome& got, const std::string& want, std::string_view html,
                   const std::vector<size_t>& cuts) {
  std::string where;
  for (size_t c : cuts) where += " " + std::to_string(c);
  if (got.whole) {
    EXPECT_EQ(got.out, want) << html << "\ncut at" << where;
  } else {
    EXPECT_EQ(got.out.size(), got.written) << html << "\ncut at" << where;
    EXPECT_EQ(got.out, want.substr(0, got.written)) << html << "\ncut at" << where;
  }
}

TEST(Parts, WholeBlocksStandOnTheirOwn) {
  const Policy p = UGCPolicy();
  const std::string html = "<p>a <b>b</b></p>\n<ul>\n<li>c</li>\n</ul>\n<p>d &amp; e</p>\n";
  const std::string want = p.SanitizeBytes(html);
  for (size_t cut = html.find('\n'); cut != std::string::npos; cut = html.find('\n', cut + 1)) {
    if (cut + 1 >= html.size()) break;
    const Outcome got = inParts(p, html, {cut + 1}, true);
    EXPECT_TRUE(got.whole) << "cut at " << cut + 1;
    EXPECT_EQ(got.out, want) << "cut at " << cut + 1;
  }
}

// Random HTML of the fragments that leave the pass in each of its states at
// a cut: open, skipped and raw-text elements, their end tags, comments,
// attributes, text and line breaks.
TEST(Parts, RandomHtmlCutAtEveryOffset) {
  const std::string_view kPieces[] = {
      "<p>",      "</p>",          "<b>",      "</b>",       "<a href=\"/x\">",
      "</a>",     "<a>",           "<ul>",     "<li>",       "</ul>",
      "<object>", "</object>",     "<script>", "</script>",  "<style>",
      "</style>", "<title>",       "</title>", "<textarea>", "<!--",
      "-->",      "<div title=\"", "\"",       "text",       "&amp;",
      "\n",       "\n\n",          "<iframe>", "</iframe>",  "<br>",
  };
  const Policy p = UGCPolicy();
  std::mt19937 rng(19);
  size_t whole = 0, cases = 0;
  for (int round = 0; round < 300; ++round) {
    std::string html;
    const int n = 2 + static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) html += kPieces[rng() % std::size(kPieces)];
    if (html.find_first_not_of(" \t\n") == std::string::npos) continue;
    const std::string want = p.SanitizeBytes(html);
    for (size_t cut = 1; cut < html.size(); ++cut) {
      const std::vector<size_t> cuts = {cut};
      const Outcome got = inParts(p, html, cuts, cut % 2 == 0);
      expectOutcome(got, want, html, cuts);
      whole += got.whole;
      ++cases;
    }
    // Three parts, the second cut anywhere after the first.
    const size_t a = 1 + rng() % (html.size() - 1);
    if (a + 1 < html.size()) {
      const std::vector<size_t> cuts = {a, a + 1 + rng() % (html.size() - a - 1)};
      expectOutcome(inParts(p, html, cuts, round % 2 == 0), want, html, cuts);
    }
  }
  // Most cuts of such HTML are read by the parts alone.
  EXPECT_GT(whole, cases / 2);
}

// Which bytes may hold an end tag of an element removed with its content:
// "</" and its name in any case, ended as a tag name ends or by the bytes.
TEST(Parts, BytesThatMayHoldASkippedEnd) {
  const struct {
    std::string_view bytes;
    bool may;
  } kCases[] = {
      {"a </object> b", true}, {"</OBJECT\n>", true},    {"</Script/", true},
      {"x </style", true},     {"</title\t", true},      {"</noscript >", true},
      {"</frameset>", true},   {"</frame>", true},       {"", false},
      {"</objects>", false},   {"</styles.css>", false}, {"</object1>", false},
      {"</obj\0ect>", false},  {"</ object>", false},    {"&lt;/object&gt;", false},
      {"<object></p>", false}, {"</textarea>", false},   {"</b></scripts", false},
  };
  const Policy p = UGCPolicy();
  for (const auto& c : kCases) EXPECT_EQ(p.mayHoldSkippedEnd(c.bytes), c.may) << c.bytes;
  // A policy that allows an element does not remove it.
  Policy titles = UGCPolicy();
  titles.AllowElements("title");
  EXPECT_FALSE(titles.mayHoldSkippedEnd("</title>"));
}

// Told that no such end tag comes, the parts write a guess's output as they
// take it, and the bytes are still those of the pass over the whole.
TEST(Parts, AGuessThatCannotFailGoesOutPartByPart) {
  const Policy p = UGCPolicy();
  const std::string html = "<p>x <object> y</p>\n<p>a</p>\n<ul>\n<li>b</li>\n</ul>\n<p>c</p>\n";
  const std::string want = p.SanitizeBytes(html);
  std::vector<size_t> cuts;
  for (size_t i = html.find('\n'); i + 1 < html.size(); i = html.find('\n', i + 1)) {
    cuts.push_back(i + 1);
  }
  std::string out;
  const Policy::Write write = [&out](std::string_view s) { out += s; };
  Policy::Parts parts(p, write, Policy::SkippedEnds::None);
  size_t from = 0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const size_t to = k < cuts.size() ? cuts[k] : html.size();
    const std::string_view part = std::string_view(html).substr(from, to - from);
    ASSERT_TRUE(parts.take(nullptr, part, placeOf(part, k == cuts.size())));
    EXPECT_EQ(out.size(), parts.written());
    EXPECT_GT(out.size(), 0u);
    EXPECT_EQ(out, want.substr(0, out.size()));
    from = to;
  }
  const size_t before = out.size();
  parts.finish();
  EXPECT_EQ(out.size(), before);
  EXPECT_EQ(out, want);

  // Random HTML without such end tags, cut anywhere: the same outcomes as
  // without the promise.
  const std::string_view kPieces[] = {
      "<p>",      "</p>", "<b>",  "</b>",       "<object>",      "<script>",   "<style>",
      "<title>",  "<!--", "-->",  "\"",         "text",          "\n",         "\n\n",
      "<iframe>", "<br>", "</x>", "</objects>", "<div title=\"", "<textarea>", "</textarea>",
  };
  std::mt19937 rng(23);
  for (int round = 0; round < 200; ++round) {
    std::string h;
    const int n = 2 + static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) h += kPieces[rng() % std::size(kPieces)];
    if (h.find_first_not_of(" \t\n") == std::string::npos || p.mayHoldSkippedEnd(h)) continue;
    const std::string w = p.SanitizeBytes(h);
    for (size_t cut = 1; cut < h.size(); ++cut) {
      const std::vector<size_t> one = {cut};
      expectOutcome(inParts(p, h, one, cut % 2 == 0, Policy::SkippedEnds::None), w, h, one);
    }
  }
}

}  // namespace
}  // namespace sanitizer
