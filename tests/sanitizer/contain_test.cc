// SPDX-License-Identifier: MIT
// Output that stays inside its host element, and content-skipping elements
// that are never closed: the pass against a plain restarting version of the
// rule, and in linear time on the shapes that make the plain version
// quadratic.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "platform/html_tokenizer.h"
#include "sanitizer/policies.h"
#include "sanitizer/policy.h"
#include "test_text.h"
#include "timing.h"

namespace sanitizer {
namespace {

struct Case {
  std::string_view in, want;
};

TEST(Containment, BalancesWhatThePassWrites) {
  const Policy p = UGCPolicy();
  const Case kCases[] = {
      // End tags close only what the fragment opened, inner elements first.
      {"</div></div><p>x</p>", "<p>x</p>"},
      {"<div><em><strong>x</div>y</em>", "<div><em><strong>x</strong></em></div>y"},
      {"<em><a href=\"/\">x</em>y</a>", "<em><a href=\"/\" rel=\"nofollow\">x</a></em>y"},
      {"</br></img><br>", "<br>"},
      // What is left open is closed at the end; non-void self-closing opens.
      {"<a href=\"/\">x", "<a href=\"/\" rel=\"nofollow\">x</a>"},
      {"<b/>x<small>y", "<b>x<small>y</small></b>"},
      {"<p>a<br/><img src=\"/i\"/><hr/>b", "<p>a<br/><img src=\"/i\"/></p><hr/>b"},
      // Implicit closing of paragraphs, stopped by a table cell.
      {"<p>a<ul><li>b</ul>", "<p>a</p><ul><li>b</li></ul>"},
      {"<p>a<p>b", "<p>a</p><p>b</p>"},
      {"<td>x", "x"},
      {"<table><tr><td><p>a<table>", "<table><tr><td><p>a</p><table></table></td></tr></table>"},
      {"<p><table><caption><p>a<div>b",
       "<p></p><table><caption><p>a</p><div>b</div></caption></table>"},
      // List items and definitions need their list.
      {"<li>a<ol><li>b<li>c<ul><li>d</ol>e", "a<ol><li>b</li><li>c<ul><li>d</li></ul></li></ol>e"},
      {"<dt>a<dl><dt>b<dd>c<dt>d</dl>", "a<dl><dt>b</dt><dd>c</dd><dt>d</dt></dl>"},
      // Table parts stand only in their parent.
      {"<table><td>a<tr>b<td>c", "<table>a<tr>b<td>c</td></tr></table>"},
      {"<table><thead><tr><th>h<tbody><tr><td>d<tfoot><tr><td>f",
       "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>d</td></tr></tbody>"
       "<tfoot><tr><td>f</td></tr></tfoot></table>"},
      {"<tr><caption><colgroup><col><tbody>x", "x"},
      {"<table><colgroup><col><col></colgroup><caption>c</caption></table>",
       "<table><colgroup><col><col></colgroup><caption>c</caption></table>"},
  };
  for (const Case& c : kCases) EXPECT_EQ(p.SanitizeBytes(c.in), c.want) << c.in;
}

// Shapes that a browser reads differently from their nesting: there an end
// tag written for an element it already closed would close the page's own.
TEST(Containment, NestsAsBrowsersDo) {
  const Policy p = UGCPolicy();
  const Case kCases[] = {
      // A heading ends the heading that is the current element; the end tag
      // of any heading closes the innermost open one.
      {"<h3><div><h1><h2></h1></div>x", "<h3><div><h1></h1><h2></h2></div>x</h3>"},
      {"<h1>a<h2>b</h2>c", "<h1>a</h1><h2>b</h2>c"},
      {"<h1>a</h2>b<h4>c</h6>d", "<h1>a</h1>b<h4>c</h4>d"},
      {"<h1><b><h2>x</h1>y</h2>z", "<h1><b><h2>x</h2>y</b></h1>z"},
      {"<h2><div><h1>x</h2>y", "<h2><div><h1>x</h1>y</div></h2>"},
      {"</h1>x<h2>", "x<h2></h2>"},
      // A table ends the table whose content it would be, also through its
      // sections and rows, a column group and elements placed before it; in
      // a cell or a caption it nests.
      {"<table><table>x", "<table></table><table>x</table>"},
      {"<table><div><table></div>x", "<table><div></div></table><table>x</table>"},
      {"<table><tbody><tr><table>x", "<table><tbody><tr></tr></tbody></table><table>x</table>"},
      {"<table><colgroup><table>x", "<table><colgroup></colgroup></table><table>x</table>"},
      {"<table><caption>a</caption><table>x",
       "<table><caption>a</caption></table><table>x</table>"},
      {"<table><ul><li>a<table>x", "<table><ul><li>a</li></ul></table><table>x</table>"},
      {"<table><p>a<table>x", "<table><p>a</p></table><table>x</table>"},
      {"<table><caption><table>x", "<table><caption><table>x</table></caption></table>"},
      {"<table><tr><td><table><table>x",
       "<table><tr><td><table></table><table>x</table></td></tr></table>"},
      // With a ruby in scope, rt and rp first end the current element when
      // its end tag may be implied; a definition ended so would otherwise
      // have its end tag close an outer one.
      {"<dl><ruby><dt><dl><ul><dt><rp>",
       "<dl><ruby><dt><dl><ul><dt></dt><rp></rp></ul></dl></dt></ruby></dl>"},
      {"<ruby>a<rt>b<rp>c", "<ruby>a<rt>b</rt><rp>c</rp></ruby>"},
      {"<ruby><table><tr><td><p>a<rt>b",
       "<ruby><table><tr><td><p>a<rt>b</rt></p></td></tr></table></ruby>"},
      {"<dl><dt><rt>x", "<dl><dt><rt>x</rt></dt></dl>"},
  };
  for (const Case& c : kCases) EXPECT_EQ(p.SanitizeBytes(c.in), c.want) << c.in;
}

TEST(Containment, DeepNestingIsLinear) {
  const Policy p = UGCPolicy();
  constexpr size_t kN = 200000;
  const std::string out =
      p.SanitizeBytes(testtext::repeat("<b><i>", kN) + testtext::repeat("</p>", kN));
  EXPECT_EQ(out, testtext::repeat("<b><i>", kN) + testtext::repeat("</i></b>", kN));
}

TEST(UnclosedSkip, KeepsWhatFollows) {
  const Policy p = UGCPolicy();
  const Case kCases[] = {
      {"a<object>b<p>c</p>", "ab<p>c</p>"},
      {"a<script>b<em>c</em>", "ab<em>c</em>"},
      {"<object>a<style>b</style>c", "ac"},
      {"<style>b</style>c<title>d</title>e", "ce"},
      {"<object>a<object>b</object>c", "ac"},
      {"<object>a<object>b<object>c</object>d", "abd"},
      {"<title>a<script>b", "ab"},
      {"<object><script>a</script><script>b", "b"},
      {"x<script><!--<script></script>y", "x"},  // then a comment to the end
      {"<noscript><a href=\"/\">x", "<a href=\"/\" rel=\"nofollow\">x</a>"},
      // The removed-start-tag stack is as it was before the stretch.
      {"<a href=\"/x\"><a>x<object></a>y", "<a href=\"/x\" rel=\"nofollow\">xy</a>"},
      {"<a href=\"/x\">x<object><a>y</a>z</a>", "<a href=\"/x\" rel=\"nofollow\">xyz</a>"},
  };
  for (const Case& c : kCases) EXPECT_EQ(p.SanitizeBytes(c.in), c.want) << c.in;
}

// The rule as written: while the input ends inside a skipped stretch, the
// start tag that began it is taken out and the whole pass runs again. Taking
// a tag out is done here by writing an empty comment over it, which the pass
// drops and after which the tokenizer reads on as it would after the tag
// without switching to raw text.
std::string plainRestarts(const Policy& p, std::string in) {
  for (;;) {
    platform::HtmlTokenizer z(in);
    long count = 0;
    size_t start = 0, end = 0;
    for (const platform::Token* t = &z.Next(); t->Type != platform::TokenType::End; t = &z.Next()) {
      if (p.elementAttrs(t->Data) != nullptr || !p.skipsContent(t->Data)) continue;
      if (t->Type == platform::TokenType::StartTag) {
        if (count++ == 0) start = z.TokenStart(), end = z.Offset();
      } else if (t->Type == platform::TokenType::EndTag && count > 0) {
        --count;
      }
    }
    if (count == 0) return p.SanitizeBytes(in);
    in.replace(start, end - start, "<!---->");
  }
}

TEST(UnclosedSkip, SameAsRestartingThePass) {
  const Policy p = UGCPolicy();
  const std::string_view kPieces[] = {
      "<object>", "</object>",  "<script>",  "</script>",   "<style>",   "</style>", "<title>",
      "</title>", "<noscript>", "<script/>", "<SCRIPT >",   "</script ", "<!--",     "-->",
      "--!>",     "<p>",        "</p>",      "<a href=/x>", "</a>",      "<a>",      "<em>",
      "</em>",    "<",          ">",         "a",           " ",         "&amp;",    "<td>",
      "<table>",  "<li>",       "<ul>",      "</ul>",       "<iframe>",  "</iframe>"};
  std::mt19937 rng(8);
  for (int doc = 0; doc < 4000; ++doc) {
    std::string in;
    const size_t n = rng() % 24;
    for (size_t i = 0; i < n; ++i) in += kPieces[rng() % std::size(kPieces)];
    const std::string want = plainRestarts(p, in);
    ASSERT_EQ(p.SanitizeBytes(in), want) << in;
    // A fork wherever the rules allow one, and none.
    ASSERT_EQ(p.sanitizeForking(in, true, 0), want) << in;
    ASSERT_EQ(p.sanitizeForking(in, false, 0), want) << in;
    // Fed in pieces cut anywhere; where the pass gives up, what it wrote is
    // the start of the output.
    size_t at = 0;
    size_t written = 0;
    std::string pieces;
    const bool whole = p.SanitizePieces(
        [&](std::string& piece) {
          if (at == in.size()) return false;
          const size_t len = std::min<size_t>(in.size() - at, 1 + rng() % 7);
          piece.assign(in, at, len);
          at += len;
          return true;
        },
        [&pieces](std::string_view s) { pieces += s; }, &written);
    if (!whole) {
      ASSERT_EQ(pieces.size(), written) << in;
      pieces += want.substr(std::min(written, want.size()));
    }
    ASSERT_EQ(pieces, want) << in;
  }
}

// A guess over an unclosed stretch holds its output in pieces until the
// end; one that fails after many pieces hands over to the reader that
// waited at the tag, and one that holds writes them all.
TEST(UnclosedSkip, LongGuesses) {
  const Policy p = UGCPolicy();
  const std::string body = testtext::repeat("<p>x</p>", 40000);
  const struct {
    std::string in, want;
  } kCases[] = {
      {"a<object>" + body, "a" + body},
      {"a<object>" + body + "</object>b", "ab"},
      {"a<object>" + body + "</script>b" + body, "ab" + body},
      {"a<object>" + body + "<object>" + body + "</object>c", "a" + body + "c"},
      {"a<object>" + body + "<script>s</script>" + body, "a" + body + body},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(p.SanitizeBytes(c.in), c.want) << c.in.substr(0, 40);
    std::string pieces;
    p.SanitizeTo(c.in, [&pieces](std::string_view s) { pieces += s; });
    EXPECT_EQ(pieces, c.want) << c.in.substr(0, 40);
    EXPECT_EQ(p.sanitizeForking(c.in, true, 0), c.want) << c.in.substr(0, 40);
  }
}

// Every tag begins a stretch that the input never closes; restarting the
// pass for each would be quadratic.
TEST(UnclosedSkip, LinearTime) {
  const Policy p = UGCPolicy();
  const std::string_view kShapes[] = {"<object>",           "<script>",        "<title>",
                                      "<object>a<script>b", "<style>x<title>", "<script><!-- --!>"};
  for (std::string_view shape : kShapes) {
    const std::string small = testtext::repeat(shape, 10000),
                      large = testtext::repeat(shape, 40000);
    const auto seconds = [&p](const std::string& in) {
      return testtiming::bestSeconds([&] { p.SanitizeBytes(in); });
    };
    testtiming::expectLinear([&] { return seconds(small); }, [&] { return seconds(large); }, shape);
  }
}

}  // namespace
}  // namespace sanitizer
