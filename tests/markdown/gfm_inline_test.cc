// SPDX-License-Identifier: MIT
// The GitHub-style inline constructs: strikethrough and bare-word links,
// each behind its own extension bit, and what they leave to the core rules.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "markdown/markdown.h"

namespace md {
namespace {

std::string html(std::string_view in, Extensions e) {
  return Run(in, {WithNoExtensions(), WithExtensions(e)});
}

struct Case {
  std::string_view in, want;  // `want`: the paragraph's content
};

void expectAll(const Case* begin, const Case* end, Extensions e) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(html(c->in, e), "<p>" + std::string(c->want) + "</p>\n") << c->in;
    // The whole profile gives the same.
    EXPECT_EQ(html(c->in, kGitHub), html(c->in, e)) << c->in;
  }
}

TEST(Strikethrough, Runs) {
  const Case kCases[] = {
      {"~~a~~", "<del>a</del>"},
      {"~a~", "<del>a</del>"},
      {"a~~b~~c", "a<del>b</del>c"},
      {"~~a\nb~~", "<del>a\nb</del>"},
      // Three or more tildes make none; an opener takes only a closer of
      // its own length.
      {"x ~~~a~~~ ~~~~", "x ~~~a~~~ ~~~~"},
      {"~~a~", "~~a~"},
      {"~a~~b~", "<del>a~~b</del>"},
      // Flanking: no space after the opener, none before the closer.
      {"~ a~", "~ a~"},
      {"~a ~", "~a ~"},
      {"\\~a~", "~a~"},
      // Nesting, with itself and with emphasis, links and code.
      {"~~a ~b~ c~~", "<del>a <del>b</del> c</del>"},
      {"~~**a**~~ **~~b~~**", "<del><strong>a</strong></del> <strong><del>b</del></strong>"},
      {"[~a~](u) ~~[b](v)~~", R"(<a href="u"><del>a</del></a> <del><a href="v">b</a></del>)"},
      {"`~a~` ~~a`~~`b~~", "<code>~a~</code> <del>a<code>~~</code>b</del>"},
  };
  expectAll(std::begin(kCases), std::end(kCases), kStrikethrough);
}

TEST(BareLinks, WhatIsLinked) {
  const Case kCases[] = {
      {"www.x.com", R"(<a href="http://www.x.com">www.x.com</a>)"},
      {"http://a.b/c_d_e and HTTPS://A.B", R"(<a href="http://a.b/c_d_e">http://a.b/c_d_e</a> and )"
                                           R"(<a href="HTTPS://A.B">HTTPS://A.B</a>)"},
      {"mail first_last+x@a-b.example.org.",
       R"(mail <a href="mailto:first_last+x@a-b.example.org">first_last+x@a-b.example.org</a>.)"},
      // Domains: two segments at least, no "_" in the last two of a URL's;
      // an address may not end in "-" or "_".
      {"www.a_b.c", "www.a_b.c"},
      {"www.a_b.c.d", R"(<a href="http://www.a_b.c.d">www.a_b.c.d</a>)"},
      {"http://localhost http://_ a@b a@b.c_ a@b.c-",
       "http://localhost http://_ a@b a@b.c_ a@b.c-"},
      {"ftp://x.com javascript:alert(1)", "ftp://x.com javascript:alert(1)"},
      // Only at the start, after white space or one of * _ ~ (.
      {"xwww.x.com see:http://x.com x/a@b.com", "xwww.x.com see:http://x.com x/a@b.com"},
      {"(www.x.com) *www.y.com*", R"((<a href="http://www.x.com">www.x.com</a>) <em>)"
                                  R"(<a href="http://www.y.com">www.y.com</a></em>)"},
      // The text before an address that another rule took is not its own.
      {"\\_a@b.com `c`d@e.com", R"(_<a href="mailto:a@b.com">a@b.com</a> <code>c</code>d@e.com)"},
  };
  expectAll(std::begin(kCases), std::end(kCases), kAutolinks);
}

TEST(BareLinks, WhereTheyEnd) {
  const Case kCases[] = {
      {"www.x.com/a?b!.", R"(<a href="http://www.x.com/a?b">www.x.com/a?b</a>!.)"},
      {"www.x.com/a*_~:,", R"(<a href="http://www.x.com/a">www.x.com/a</a>*_~:,)"},
      {"www.x.com/(a)b)) (www.x.com/a_(b))",
       R"(<a href="http://www.x.com/(a)b">www.x.com/(a)b</a>)) )"
       R"~((<a href="http://www.x.com/a_(b)">www.x.com/a_(b)</a>))~"},
      // An entity-like tail goes, then the punctuation before it.
      {"www.x.com/a&b; www.x.com/a.&b;. www.x.com/a&b;c",
       R"(<a href="http://www.x.com/a">www.x.com/a</a>&amp;b; )"
       R"(<a href="http://www.x.com/a">www.x.com/a</a>.&amp;b;. )"
       R"(<a href="http://www.x.com/a&amp;b;c">www.x.com/a&amp;b;c</a>)"},
      {"www.x.com<b>", R"(<a href="http://www.x.com">www.x.com</a><b>)"},
      {"www.x.com/a\nb", "<a href=\"http://www.x.com/a\">www.x.com/a</a>\nb"},
      {"https://a.b/~c~d", R"(<a href="https://a.b/~c~d">https://a.b/~c~d</a>)"},
      {"www.x.com/\"onmouseover=x",
       R"(<a href="http://www.x.com/&quot;onmouseover=x">www.x.com/&quot;onmouseover=x</a>)"},
  };
  expectAll(std::begin(kCases), std::end(kCases), kAutolinks);
}

// The inline scan takes sixteen bytes a step (a byte a step in a short
// text) and stops at "w" and ":" only before "w" and "/": a trigger whose
// next byte is in the next step, in the last, overlapping step, or in a
// short text is still found.
TEST(BareLinks, FoundWhereverTheScanMeetsTheTrigger) {
  const Case kCases[] = {
      {"aaaaaaaaaaaaaa www.x.com", R"(aaaaaaaaaaaaaa <a href="http://www.x.com">www.x.com</a>)"},
      {"aaaaaaaaaa http://x.com", R"(aaaaaaaaaa <a href="http://x.com">http://x.com</a>)"},
      {"aaaaaaaaaaaaaaaaaaaaa www.x.c w",
       R"(aaaaaaaaaaaaaaaaaaaaa <a href="http://www.x.c">www.x.c</a> w)"},
      {"aaaaaaaaaaaaaaaaaa http://x.c:",
       R"(aaaaaaaaaaaaaaaaaa <a href="http://x.c">http://x.c</a>:)"},
      {"a http://a.b", R"(a <a href="http://a.b">http://a.b</a>)"},
      {"ww www.a.b w", R"(ww <a href="http://www.a.b">www.a.b</a> w)"},
  };
  expectAll(std::begin(kCases), std::end(kCases), kAutolinks);
}

TEST(BareLinks, NoneInsideLinksCodeOrHTML) {
  const Case kCases[] = {
      {"[www.a.com](/u)", R"(<a href="/u">www.a.com</a>)"},
      {"[see http://a.b and c@d.e](/u)", R"(<a href="/u">see http://a.b and c@d.e</a>)"},
      {"`www.a.com`", "<code>www.a.com</code>"},
      {"<a href=\"http://x.com\">www.y.com</a> <span title=\"a@b.com\">",
       "<a href=\"http://x.com\">www.y.com</a> <span title=\"a@b.com\">"},
      {"<http://a.b> <c@d.e>",
       R"(<a href="http://a.b">http://a.b</a> <a href="mailto:c@d.e">c@d.e</a>)"},
  };
  expectAll(std::begin(kCases), std::end(kCases), kAutolinks);
}

// Run writes each block's inline nodes as they are made, the text before a
// link that began behind its trigger included; rendering the whole tree
// after parsing gives the same bytes.
TEST(GitHubInline, StreamedAsTheWholeTree) {
  const std::string doc =
      "# see me@example.com\n\n"
      "a http://x.example/(y)). b ~~c www.d.example~~ e_f@g.example, \\_h@i.example\n"
      "*j@k.example* [l](m) `n` <o> ~p~ https://q.example/r&amp;s; t\n\n"
      "- u@v.example\n- ~~w~~ x http://y.example\n";
  auto p = New({WithNoExtensions(), WithExtensions(kGitHub)});
  Node* root = p->Parse(doc);
  std::string whole;
  Renderer& r = *p->renderer;
  r.RenderHeader(whole, root);
  Walk(root, [&](Node* n, bool entering) { return r.RenderNode(whole, n, entering); });
  r.RenderFooter(whole, root);
  EXPECT_EQ(html(doc, kGitHub), whole);
  EXPECT_NE(whole.find("<a href=\"mailto:me@example.com\">"), std::string::npos) << whole;
}

// Each construct is its own switch, and the empty set is the core dialect.
TEST(GitHubInline, EachBitAlone) {
  constexpr std::string_view kIn = "~~a~~ www.x.com a@b.com";
  EXPECT_EQ(html(kIn, 0), "<p>~~a~~ www.x.com a@b.com</p>\n");
  EXPECT_EQ(html(kIn, kStrikethrough), "<p><del>a</del> www.x.com a@b.com</p>\n");
  EXPECT_EQ(html(kIn, kAutolinks),
            "<p>~~a~~ <a href=\"http://www.x.com\">www.x.com</a> "
            "<a href=\"mailto:a@b.com\">a@b.com</a></p>\n");
  EXPECT_EQ(html(kIn, kGitHub & ~(kStrikethrough | kAutolinks)), html(kIn, 0));
  // Together: a link may begin after a tilde.
  EXPECT_EQ(html("~www.z.com~", kGitHub),
            "<p><del><a href=\"http://www.z.com\">www.z.com</a></del></p>\n");
}

}  // namespace
}  // namespace md
