// SPDX-License-Identifier: MIT
// The sanitizing pass under the user-content policy and under small
// policies with the switches it leaves off; the attribute filter, link
// marking and URL check on their own; big and hostile input.
#include "sanitizer/sanitize.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sanitizer/helpers.h"
#include "sanitizer/policies.h"
#include "sanitizer/policy.h"
#include "test_text.h"

namespace sanitizer {
namespace {

struct Case {
  std::string_view in, want;
};

// Runs on an exact-size heap copy, so that AddressSanitizer sees over-reads.
std::string sanitizeCopy(const Policy& p, std::string_view in) {
  testtext::ExactCopy copy(in);
  return p.SanitizeBytes(copy.view());
}

TEST(SanitizePass, UserContent) {
  const Policy p = UGCPolicy();
  const Case kCases[] = {
      {"<p>Hello <script>alert(1)</script>world</p>", "<p>Hello world</p>"},
      {"<p>a<kbd>k</kbd>b</p>", "<p>akb</p>"},
      {"<object><object>x</object>y</object>z", "z"},  // skipping nests
      {"<object><p title=\"x\">a</p><b>b</b></object>c", "c"},
      {"<noscript><p>x</p></noscript>y", "y"},
      {"<a>x<a href=\"/y\">z</a>w</a>", "x<a href=\"/y\" rel=\"nofollow\">zw</a>"},
      // An img whose attributes all go stays on the stack and shadows the a;
      // the end tag that gets through closes nothing and is dropped.
      {"<a href=\"javascript:x\"><img src=\"javascript:y\">t</a>", "t"},
      {"<a><bdo><a>x</a>y</bdo>z</a>w", "xyzw"},
      {"<a><bdo>x</a>y</bdo>", "xy"},  // only the top entry is matched
      // A self-closing tag that loses its attributes pushes nothing.
      {"<img src=\"javascript:x\"/>t</img>", "t"},
      {"<p>a<br>\nb</p><hr><br/>", "<p>a<br>\nb</p><hr><br/>"},
      {"<P TITLE='x' CLASS=y>t</P>", "<p title=\"x\">t</p>"},
      {"a'b\"c>d&amp;e", "a&#39;b&#34;c&gt;d&amp;e"},
      {"<p>a&#13;b\r\nc</p>", "<p>a&#13;b\nc</p>"},
      {"<!DOCTYPE html><p>x</p><!-- y -->", "<p>x</p>"},
      {"a <b", "a "},
      {"<textarea><b>&amp;</b></textarea>", "&lt;b&gt;&amp;&lt;/b&gt;"},
      {"<plaintext><b>x", "&lt;b&gt;x"},
      {"", ""},
      {" \r\n\t", " \r\n\t"},
      {"\xE2\x80\x83\n", "\xE2\x80\x83\n"},  // Unicode white space only: unchanged
  };
  for (const Case& c : kCases) EXPECT_EQ(sanitizeCopy(p, c.in), c.want) << c.in;
}

// An end tag of a content-skipping element that was never opened leaves the
// skip count at 0, so a later such element hides only its own content.
TEST(SanitizePass, StrayEndTagOfSkippedElementKeepsCountAtZero) {
  const Policy p = UGCPolicy();
  const Case kCases[] = {
      {"<script/>x</script><script>y</script>z", "xz"},
      {"</title><p>a</p><style>p{}</style><p>b</p>", "<p>a</p><p>b</p>"},
      {"</object></object><object>x</object>y</object>z", "yz"},
      {"<object>a</object></object><iframe>b</iframe>c", "c"},
  };
  for (const Case& c : kCases) EXPECT_EQ(sanitizeCopy(p, c.in), c.want) << c.in;
}

TEST(SanitizePass, SwitchesTheUserContentPolicyLeavesOff) {
  Policy p = NewPolicy();
  p.AllowElements("p");
  p.AddSpaceWhenStrippingTag(true);
  p.AllowDocType(true);
  const Case kCases[] = {
      {"<p>a<font>b</font><x/>c</p>", "<p>a b  c</p>"},
      {"<!DOCTYPE html><script><!DOCTYPE x></script>", "<!DOCTYPE html>  "},
      {"<object><!doctype  y>z</object>", " <!DOCTYPE y> "},
  };
  for (const Case& c : kCases) EXPECT_EQ(sanitizeCopy(p, c.in), c.want) << c.in;
}

// Attribute lists written as `key="value"` joined by ", ".
std::string filter(const Policy& p, std::string_view element,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> attrs) {
  std::vector<platform::Attribute> in;
  for (auto [k, v] : attrs) in.push_back({{}, k, v});
  const AttrTable* aps = p.elementAttrs(element);
  if (aps == nullptr) return "(not allowed)";
  AttrList out;
  p.sanitizeAttrs(element, in, *aps, out);
  std::string s;
  for (const platform::Attribute& a : out.items) {
    if (!s.empty()) s += ", ";
    s.append(a.Key).append("=\"").append(a.Val).append("\"");
  }
  return s;
}

TEST(SanitizeAttrs, UserContent) {
  const Policy p = UGCPolicy();
  EXPECT_EQ(filter(p, "p", {{"onclick", "alert(1)"}, {"title", "Note"}}), R"(title="Note")");
  EXPECT_EQ(filter(p, "a", {{"href", "javascript:alert(1)"}}), "");
  EXPECT_EQ(filter(p, "a", {{"href", "JaVaScRiPt:alert(1)"}}), "");
  EXPECT_EQ(filter(p, "a", {{"href", "/docs/page?x=1#top"}, {"title", "Docs"}}),
            R"(href="/docs/page?x=1#top", title="Docs", rel="nofollow")");
  EXPECT_EQ(filter(p, "a", {{"href", "HTTP://h/x"}}), R"(href="http://h/x", rel="nofollow")");
  EXPECT_EQ(filter(p, "a", {{"href", " /x"}}), "");
  EXPECT_EQ(filter(p, "a", {{"href", "/x\ty"}}), "");
  EXPECT_EQ(filter(p, "a", {{"href", "/x\ny"}}), "");
  EXPECT_EQ(filter(p, "img", {{"src", "javascript:x"}, {"alt", "y"}}), R"(alt="y")");
  EXPECT_EQ(filter(p, "img", {{"src", "ftp://x/y.png"}, {"alt", "z"}}), R"(alt="z")");
  EXPECT_EQ(filter(p, "img", {{"src", "/i.png"}, {"alt", "A cat"}, {"title", "Cat"}}),
            R"(src="/i.png", alt="A cat", title="Cat")");
  EXPECT_EQ(filter(p, "span", {{"title", "a \"b\""}}), "");
  EXPECT_EQ(filter(p, "a", {{"href", "/x"}, {"rel", "noopener"}}), R"(href="/x", rel="nofollow")");
  EXPECT_EQ(filter(p, "area", {{"href", "/m"}, {"rel", "next"}, {"alt", "Map"}}),
            R"(href="/m", rel="next nofollow", alt="Map")");
  EXPECT_EQ(filter(p, "area", {{"href", "/m"}, {"rel", "nofollow next"}}),
            R"(href="/m", rel="nofollow next")");
  EXPECT_EQ(filter(p, "area", {{"alt", "m"}}), R"(alt="m")");  // no href: no rel
  EXPECT_EQ(filter(p, "a", {{"href", "/a"}, {"href", "/b"}}),
            R"(href="/a", href="/b", rel="nofollow")");
  EXPECT_EQ(filter(p, "a", {{"href", ""}}), "");
  EXPECT_EQ(filter(p, "a", {{"href", "javascript:x"}, {"title", "T"}}), R"(title="T")");
  EXPECT_EQ(filter(p, "a", {{"href", "mailto:info"}}), R"(href="mailto:info", rel="nofollow")");
  EXPECT_EQ(filter(p, "q", {{"cite", "javascript:x"}}), "");
  EXPECT_EQ(filter(p, "q", {{"cite", "/src"}}), R"(cite="/src")");
  EXPECT_EQ(filter(p, "blockquote", {{"cite", "/p\xC3\xA9"}}), R"(cite="/p%C3%A9")");
  EXPECT_EQ(filter(p, "td", {{"nowrap", ""}}), R"(nowrap="")");
}

TEST(SanitizeAttrs, LinkMarkingSwitches) {
  Policy blank = NewPolicy();
  blank.AllowAttrs("href", "rel", "target").OnElements("a", "area");
  blank.AllowURLSchemes("http").AllowRelativeURLs(true).AddTargetBlankToFullyQualifiedLinks(true);
  EXPECT_EQ(filter(blank, "a", {{"href", "http://h/"}}),
            R"(href="http://h/", target="_blank", rel="noopener")");
  EXPECT_EQ(filter(blank, "a", {{"href", "/x"}}), R"(href="/x")");
  EXPECT_EQ(filter(blank, "a", {{"href", "http://h/"}, {"target", "_self"}, {"rel", "x"}}),
            R"(href="http://h/", target="_blank", rel="x noopener")");
  EXPECT_EQ(filter(blank, "a", {{"href", "/x"}, {"target", "_blank"}, {"rel", "a noopener"}}),
            R"(href="/x", target="_blank", rel="a noopener")");
  EXPECT_EQ(filter(blank, "area", {{"href", "http://h/"}}), R"(href="http://h/")");

  Policy noFollow = NewPolicy();
  noFollow.AllowAttrs("href").OnElements("a");
  noFollow.AllowURLSchemes("http").AllowRelativeURLs(true).RequireNoFollowOnFullyQualifiedLinks(
      true);
  EXPECT_EQ(filter(noFollow, "a", {{"href", "http://h/"}}), R"(href="http://h/", rel="nofollow")");
  EXPECT_EQ(filter(noFollow, "a", {{"href", "/x"}}), R"(href="/x")");

  // Both switches: every rel gets each token once, a non-"a" only nofollow.
  Policy both = NewPolicy();
  both.AllowAttrs("href", "rel", "target").OnElements("a", "area");
  both.AllowURLSchemes("http").AllowRelativeURLs(true).AddTargetBlankToFullyQualifiedLinks(true);
  both.RequireNoFollowOnFullyQualifiedLinks(true);
  EXPECT_EQ(filter(both, "a", {{"href", "http://h/"}, {"rel", "x"}, {"rel", "nofollow"}}),
            R"(href="http://h/", rel="x nofollow noopener", rel="nofollow noopener", )"
            R"(target="_blank")");
  EXPECT_EQ(filter(both, "area", {{"href", "http://h/"}, {"rel", "x"}}),
            R"(href="http://h/", rel="x nofollow")");
  EXPECT_EQ(filter(both, "a", {{"href", "/x"}, {"rel", "x"}}), R"(href="/x", rel="x")");

  Policy plain = NewPolicy();  // URLs not checked: values pass as written
  plain.AllowAttrs("href").OnElements("a");
  EXPECT_EQ(filter(plain, "a", {{"href", "javascript: x"}}), R"(href="javascript: x")");
}

TEST(ValidURL, UserContent) {
  const Policy p = UGCPolicy();
  struct UrlCase {
    std::string_view raw, want;  // want "" means refused
  } kCases[] = {
      {"HTTP://h/x", "http://h/x"},
      {"https://h/a?b=c#d", "https://h/a?b=c#d"},
      {"mailto:info", "mailto:info"},
      {"/x", "/x"},
      {"?q", "?q"},
      {"#f", "#f"},
      {"", ""},
      {" /x", ""},
      {"/x ", ""},
      {"/x\ty", ""},
      {"/x\ny", ""},
      {"javascript:x", ""},
      {"ftp://x/y", ""},
      {"data:image/png,x", ""},
      {"/a%zz", ""},
      {"a:b/c", ""},
  };
  for (const UrlCase& c : kCases) {
    auto [url, ok] = p.validURL(c.raw);
    EXPECT_EQ(ok, !c.want.empty()) << c.raw;
    if (ok) {
      EXPECT_EQ(url, c.want) << c.raw;
    }
  }
}

TEST(SanitizePass, BigAndHostileInput) {
  const Policy p = UGCPolicy();
  // 100,000 attributes on one allowed tag: duplicates kept, one rel added.
  std::string many = "<a href=\"/x\"";
  for (int i = 0; i < 100000; ++i) many += " title=\"t\" onclick=\"x\"";
  many += ">y</a>";
  std::string out = sanitizeCopy(p, many);
  EXPECT_EQ(out.size(), std::string_view("<a href=\"/x\" rel=\"nofollow\">y</a>").size() +
                            100000 * std::string_view(" title=\"t\"").size());
  EXPECT_TRUE(out.ends_with(" title=\"t\" rel=\"nofollow\">y</a>"));

  const std::string longName(1 << 20, 'x');
  EXPECT_EQ(sanitizeCopy(p, "a<" + longName + " b=c>b</" + longName + ">c"), "abc");
  EXPECT_EQ(sanitizeCopy(p, "a<p title=\"" + longName), "a");
  EXPECT_EQ(sanitizeCopy(p, "<p title=\"\xC0\xAF\">\xFF</p>"), "<p>\xFF</p>");
  EXPECT_EQ(sanitizeCopy(p, std::string("<p>\xFF\0</p>", 9)), std::string("<p>\xFF\0</p>", 9));
  EXPECT_EQ(sanitizeCopy(p, "&#0;&#xD800;&#x110000;&#9999999999;&amp"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD&amp;");
  EXPECT_EQ(sanitizeCopy(p, "</"), "&lt;/");
  EXPECT_EQ(sanitizeCopy(p, "<script>" + longName), longName);  // never closed: kept
}

// Output in pieces: joined, they are the whole output, also where a piece
// would end inside a skipped stretch that the pass later goes back over,
// and where containment closes what was left open at the end.
TEST(SanitizePass, OutputInPiecesJoinsToTheWhole) {
  const Policy ugc = UGCPolicy();
  // A policy under which a skipped stretch writes too: a space per tag.
  Policy spaces = NewPolicy();
  spaces.AllowElements("p").AddSpaceWhenStrippingTag(true);
  const std::string para = testtext::repeat("<p>a &amp; b</p>", 20000);
  const std::string tags = testtext::repeat("<x>", 100000);
  const struct {
    const Policy& p;
    std::string in;
  } kCases[] = {
      {ugc, para},
      {ugc, para + "<script>" + para + "<b>x</b>"},                // never closed
      {ugc, para + "<style>" + para + "</style><ul><li>" + para},  // closed; left open
      {ugc, "<object>" + para + "<object>" + para},
      {ugc, para + R"(<a href="/x">)" + testtext::repeat("t", 300000)},
      {ugc, " \n\t"},
      {ugc, ""},
      {spaces, "<p>a</p><object>" + tags},
      {spaces, tags + "<object>" + tags + "<style>" + para},
  };
  for (const auto& [p, in] : kCases) {
    std::string joined;
    size_t pieces = 0;
    p.SanitizeTo(in, [&](std::string_view piece) {
      joined += piece;
      ++pieces;
    });
    EXPECT_EQ(joined, sanitizeCopy(p, in)) << in.substr(0, 40);
    EXPECT_LE(pieces, in.size() / 60000 + 1) << in.substr(0, 40);
  }
}

}  // namespace
}  // namespace sanitizer
