// SPDX-License-Identifier: MIT
// The inline parser, case by case: the nodes it makes under one block for
// text, breaks, escapes, entities, emphasis, code spans, links, images,
// autolinks and inline HTML, the nesting limit, and inputs that end in the
// middle of a construct.
#include "markdown/inline.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "markdown/markdown.h"
#include "test_text.h"

namespace md {
namespace {

using namespace std::string_view_literals;

// One block's children in a compact row: T"x" text, BR hard break, C"x" code,
// H"x" inline HTML, Emph[...], Strong[...], Link(dest)[...] or
// Link(dest,"title")[...], Image(...)[...]; siblings separated by spaces.
void row(const Node* n, std::string& s) {
  for (const Node* c = n->FirstChild; c != nullptr; c = c->Next) {
    if (c != n->FirstChild) s += ' ';
    switch (c->Type) {
      case Text:
        s += "T\"" + std::string(c->literal()) + "\"";
        continue;
      case Hardbreak:
        s += "BR";
        continue;
      case Code:
        s += "C\"" + std::string(c->literal()) + "\"";
        continue;
      case HTMLSpan:
        s += "H\"" + std::string(c->literal()) + "\"";
        continue;
      case Link:
      case Image:
        s += String(c->Type);
        s += "(";
        s += c->LinkData->Destination;
        if (c->LinkData->Title) s += ",\"" + std::string(*c->LinkData->Title) + "\"";
        s += ")";
        break;
      default:
        s += String(c->Type);
        break;
    }
    s += '[';
    row(c, s);
    s += ']';
  }
}

struct Def {
  std::string_view key, link, title;
};

// Parses `text` as the content of one paragraph, with the given reference
// definitions, and returns the row of its children.
std::string parseRow(std::string_view text, std::initializer_list<Def> defs = {}) {
  auto p = New({WithNoExtensions()});
  for (const Def& d : defs)
    p->refs[std::string(d.key)] = reference{d.link, d.title, 0, false, nullptr, {}};
  Node* para = p->NewNode(Paragraph);
  AppendChild(p->doc, para);
  testtext::ExactCopy copy(text);  // a read past the end is caught
  parseInline(*p, para, copy.view());
  EXPECT_EQ(p->nesting, 0) << text;
  EXPECT_FALSE(p->insideLink) << text;
  std::string s;
  row(para, s);
  return s;
}

struct Case {
  std::string_view in;
  std::string_view want;
};

void check(const Case* begin, const Case* end, std::initializer_list<Def> defs = {}) {
  for (const Case* c = begin; c != end; c++)
    EXPECT_EQ(parseRow(c->in, defs), c->want) << "input: " << c->in;
}
template <size_t N>
void check(const Case (&cases)[N], std::initializer_list<Def> defs = {}) {
  check(cases, cases + N, defs);
}

constexpr Case kTextBreaksEscapes[] = {
    {"a  \nb", R"~(T"a" BR T"b")~"},
    {"a    \nb", R"~(T"a" BR T"b")~"},
    // One space: dropped, the line feed stays in the text.
    {"a \nb", "T\"a\" T\"\nb\""},
    {"a\nb", "T\"a\nb\""},
    {"a   b", R"~(T"a   b")~"},
    {"a  ", R"~(T"a  ")~"},
    {"a  \n", R"~(T"a" BR)~"},
    {"x\n", R"~(T"x")~"},
    // Only the final stretch loses one trailing line feed.
    {"x\n\n", "T\"x\n\""},
    {"`a`\n", R"~(T"" C"a" T"")~"},
    {"\\*not emphasis\\*", R"~(T"" T"*" T"not emphasis" T"*")~"},
    {"\\q", R"~(T"\q")~"},
    {"a\\", R"~(T"a")~"},
    {"\\", R"~(T"")~"},
    {"\\\\", R"~(T"" T"\")~"},
    {"\\~\\|\\&", R"~(T"" T"~" T"" T"|" T"" T"&")~"},
    {"&copy; &amp; & &#;", R"~(T"" T"&copy;" T" " T"&" T" & " T"&#;")~"},
    {"&;", R"~(T"" T"&;")~"},
    {"&x y;", R"~(T"&x y;")~"},
    {"&#169;&#x;", R"~(T"" T"&#169;" T"" T"&#x;")~"},
    {"&", R"~(T"&")~"},
    {"&#", R"~(T"&#")~"},
    {"&ab", R"~(T"&ab")~"},
    {"~~x~~", R"~(T"~~x~~")~"},
};

TEST(Inline, TextBreaksEscapesAndEntities) { check(kTextBreaksEscapes); }

constexpr Case kEmphasis[] = {
    {"*a*", R"~(T"" Emph[T"a"])~"},
    {"_a_", R"~(T"" Emph[T"a"])~"},
    {"**a**", R"~(T"" Strong[T"a"])~"},
    {"***a***", R"~(T"" Strong[Emph[T"a"]])~"},
    {"snake_case_name", R"~(T"snake" Emph[T"case"] T"name")~"},
    {"a * b *", R"~(T"a * b *")~"},
    {"* a*", R"~(T"* a*")~"},
    {"*a *b*", R"~(T"*a " Emph[T"b"])~"},
    {"*foo **bar** baz*", R"~(T"*foo " Strong[T"bar"] T" baz*")~"},
    {"**a*b**", R"~(T"" Strong[T"a*b"])~"},
    {"**a **b**", R"~(T"**a " Strong[T"b"])~"},
    {"***a** b*", R"~(T"*" Strong[T"a"] T" b*")~"},
    {"****a****", R"~(T"*" Strong[Emph[T"a"]] T"*")~"},
    {"****", R"~(T"****")~"},
    {"*a\nb*", "T\"\" Emph[T\"a\nb\"]"},
    {"*a\\*", R"~(T"*a" T"*")~"},
    {"*a `*` b*", R"~(T"" Emph[T"a " C"*" T" b"])~"},
    {"*a `b*c", R"~(T"" Emph[T"a `b"] T"c")~"},
    {"*[a](u)*", R"~(T"" Emph[T"" Link(u)[T"a"]])~"},
    {"*[a*b](u)*", R"~(T"" Emph[T"[a"] T"b](u)*")~"},
    // Too short to open: a delimiter needs two more bytes after it.
    {"*a", R"~(T"*a")~"},
    {"**a", R"~(T"**a")~"},
    {"*", R"~(T"*")~"},
    // Mixed delimiters never close each other.
    {"*a_", R"~(T"*a_")~"},
    {"_a*b_", R"~(T"" Emph[T"a*b"])~"},
    // A double closer preceded by whitespace ends the search.
    {"**a *b **c**", R"~(T"**a *b " Strong[T"c"])~"},
    // A triple opener needs a triple closer.
    {"***a*", R"~(T"**" Emph[T"a"])~"},
    {"***a**", R"~(T"*" Strong[T"a"])~"},
    // After "]" a "(" sends the search to the next "(", not to ")".
    {"*[a] (b*", R"~(T"" Emph[T"[a] (b"])~"},
    {"*[a](b*c) d*", R"~(T"" Emph[T"[a](b"] T"c) d*")~"},
};

TEST(Inline, Emphasis) { check(kEmphasis); }

constexpr Case kCodeSpans[] = {
    {"`code`", R"~(T"" C"code")~"},
    {"``a`b``", R"~(T"" C"a`b")~"},
    {"` a `", R"~(T"" C"a")~"},
    {"` `", R"~(T"")~"},
    {"``", R"~(T"``")~"},
    {"```a``", R"~(T"`" C"a")~"},
    {"`a``", R"~(T"" C"a" T"`")~"},
    {"`a\\*b`", R"~(T"" C"a\*b")~"},
    {"`<a>&amp;`", R"~(T"" C"<a>&amp;")~"},
    {"`a", R"~(T"`a")~"},
    {"x`", R"~(T"x`")~"},
};

TEST(Inline, CodeSpans) { check(kCodeSpans); }

constexpr Case kLinks[] = {
    {"[a](/x)", R"~(T"" Link(/x)[T"a"])~"},
    {"[a] (b)", R"~(T"" Link(b)[T"a"])~"},
    {"[a]\n(b)", R"~(T"" Link(b)[T"a"])~"},
    {"[a](<b c> 'T')", R"~(T"" Link(b c,"T")[T"a"])~"},
    {"[a](x \"t\" )", R"~(T"" Link(x,"t")[T"a"])~"},
    {"[a](x \"t)", R"~(T"" Link(x "t)[T"a"])~"},
    {"[a](x \")", R"~(T"" Link(x)[T"a"])~"},
    {"[a](x \"\")", R"~(T"" Link(x)[T"a"])~"},
    {"[a](x 't\")", R"~(T"" Link(x,"t")[T"a"])~"},
    {"[a](b(c)d)", R"~(T"" Link(b(c)[T"a"] T"d)")~"},
    {"[a](x\\)y)", R"~(T"" Link(x)y)[T"a"])~"},
    {"[a](x\\_y \"a\\_b\")", R"~(T"" Link(x_y,"a\_b")[T"a"])~"},
    {"[a]()", R"~(T"[a]()")~"},
    {"[](x)", R"~(T"[](x)")~"},
    {"[a]( \"t\")", R"~(T"[a]( "t")")~"},
    {"[a](\\)", R"~(T"[a](" T")")~"},
    {"[a](<>)", R"~(T"[a](<>)")~"},
    {"![alt *x*](i.png \"T\")", R"~(T"" Image(i.png,"T")[T"alt *x*"])~"},
    {"![](x)", R"~(T"" Image(x)[T""])~"},
    {"[a [b](u) c](v)", R"~(T"" Link(v)[T"a " Link(u)[T"b"] T" c"])~"},
    {"[[a](u)](v)", R"~(T"" Link(v)[T"" Link(u)[T"a"]])~"},
    {"[[a](u)]", R"~(T"[" Link(u)[T"a"] T"]")~"},
    {"[x [[a](u)]](v)", R"~(T"" Link(v)[T"x [[a](u)]"])~"},
    {"[[a]](v)", R"~(T"" Link(v)[T"[a]"])~"},
    {"[![i](s)](h)", R"~(T"" Link(h)[T"" Image(s)[T"i"]])~"},
    {"[<ab:x>](/y)", R"~(T"" Link(/y)[T"" Link(ab:x)[T"ab:x"]])~"},
    {"^[a](u)", R"~(T"^" Link(u)[T"a"])~"},
    {"^[a]](u)", R"~(T"" Link(u)[T"[a]"])~"},
    {"\\[a](u)", R"~(T"" T"[" T"a](u)")~"},
    {"[a\\](u)", R"~(T"[a" T"]" T"(u)")~"},
    // Unclosed at the end of the text.
    {"[a", R"~(T"[a")~"},
    {"[a](", R"~(T"[a](")~"},
    {"[a](b", R"~(T"[a](b")~"},
    {"[a](b \"t", R"~(T"[a](b "t")~"},
    {"[a](b\\", R"~(T"[a](b")~"},  // the final backslash vanishes
    {"![a", R"~(T"![a")~"},
    {"!", R"~(T"!")~"},
    {"^", R"~(T"^")~"},
    // Bytes that are not UTF-8, and NUL, pass through untouched.
    {"[a](\xff\x00\xfe)"sv, "T\"\" Link(\xff\x00\xfe)[T\"a\"]"sv},
};

TEST(Inline, InlineLinksAndImages) { check(kLinks); }

constexpr Case kReferenceLinks[] = {
    {"[foo][]", R"~(T"" Link(/url,"Title")[T"foo"])~"},
    {"[FOO]", R"~(T"" Link(/url,"Title")[T"FOO"])~"},
    {"[text][foo]", R"~(T"" Link(/url,"Title")[T"text"])~"},
    {"[text] [foo]", R"~(T"" Link(/url,"Title")[T"text"])~"},
    {"![x][foo]", R"~(T"" Image(/url,"Title")[T"x"])~"},
    // A definition without a title gives a present, empty one.
    {"![x][bar]", R"~(T"" Image(/b,"")[T"x"])~"},
    {"![x](/b)", R"~(T"" Image(/b)[T"x"])~"},
    {"[text][nope]", R"~(T"[text][nope]")~"},
    {"[foo][nope]", R"~(T"[foo][nope]")~"},
    {"[foo] [nope]", R"~(T"[foo] [nope]")~"},
    {"[foo][bar", R"~(T"[foo][bar")~"},  // no fallback to a shortcut
    {"[foo][^x]", R"~(T"" Link(/url,"Title")[T"foo"] T"[^x]")~"},
    // A shortcut leaves the whitespace after it in the text.
    {"[foo] x", R"~(T"" Link(/url,"Title")[T"foo"] T" x")~"},
    {"[foo\nbar]", "T\"\" Link(/fb,\"\")[T\"foo\nbar\"]"},
    {"[foo \nbar]", "T\"\" Link(/fb,\"\")[T\"foo\" T\"\nbar\"]"},
    {"[x][foo\nbar]", "T\"[x]\" Link(/fb,\"\")[T\"foo\nbar\"]"},
    {"[esc]", R"~(T"" Link(/a_b,"")[T"esc"])~"},
    {"[empty]", R"~(T"[empty]")~"},
    {"[\xc3\x84\xc3\x96]", "T\"\" Link(/ae,\"\")[T\"\xc3\x84\xc3\x96\"]"},
};

TEST(Inline, ReferenceLinks) {
  check(kReferenceLinks, {{"foo", "/url", "Title"},
                          {"bar", "/b", ""},
                          {"foo bar", "/fb", ""},
                          {"esc", "/a\\_b", ""},
                          {"empty", "", ""},
                          {"\xc3\xa4\xc3\xb6", "/ae", ""}});
}

constexpr Case kAngles[] = {
    {"<ab:c/d?e=1&f=2>", R"~(T"" Link(ab:c/d?e=1&f=2)[T"ab:c/d?e=1&f=2"])~"},
    {"<a.b@c.d>", R"~(T"" Link(mailto:a.b@c.d)[T"a.b@c.d"])~"},
    {"<mailto:a.b@c.d>", R"~(T"" Link(mailto:a.b@c.d)[T"a.b@c.d"])~"},
    {"<mailto://x>", R"~(T"" Link(mailto://x)[T"x"])~"},
    {"<ab:c>", R"~(T"" Link(ab:c)[T"ab:c"])~"},
    {"<ab:c\\>d>", R"~(T"" Link(ab:c>d)[T"ab:c>d"])~"},
    {"<a:b>", R"~(T"" H"<a:b>")~"},
    {"<ab:>", R"~(T"" H"<ab:>")~"},
    {"<ab:c d>", R"~(T"" H"<ab:c d>")~"},
    {"<a_b@c.d>", R"~(T"" H"<a_b@c.d>")~"},
    {"<a@b@c>", R"~(T"" H"<a@b@c>")~"},
    {"<span class=\"x\">", R"~(T"" H"<span class="x">")~"},
    {"</em>", R"~(T"" H"</em>")~"},
    {"<br/>", R"~(T"" H"<br/>")~"},
    {"<!-- c -->", R"~(T"" H"<!-- c -->")~"},
    {"<!--->", R"~(T"" H"<!--->")~"},
    {"<!-->", R"~(T"<!-->")~"},
    {"<!-- a <!-- b -->", R"~(T"" H"<!-- a <!-- b -->")~"},
    {"a < b", R"~(T"a < b")~"},
    {"<3 you", R"~(T"<3 you")~"},
    {"x <y z", R"~(T"x <y z")~"},
    {"<ab:c", R"~(T"<ab:c")~"},
    {"<ab:c\\", R"~(T"<ab:c")~"},
    {"<a title=\"x>y\">", R"~(T"" H"<a title="x>" T"y">")~"},
};

TEST(Inline, AutolinksAndInlineHTML) { check(kAngles); }

// n links nested in each other's text around `inner`: "[w [w inner](u)](u)".
std::string nestedLinks(int n, std::string_view inner) {
  std::string s;
  for (int i = 0; i < n; i++) s += "[w ";
  s += inner;
  for (int i = 0; i < n; i++) s += "](u)";
  return s;
}

TEST(Inline, NestingLimitDropsTheInnermostText) {
  // The block's own call is the first level: fifteen links keep all their
  // text, a sixteenth is made without children.
  std::string fifteen = parseRow(nestedLinks(15, "x"));
  EXPECT_NE(fifteen.find(R"(Link(u)[T"w x"])"), std::string::npos) << fifteen;
  std::string sixteen = parseRow(nestedLinks(16, "x"));
  EXPECT_EQ(sixteen.find('x'), std::string::npos) << sixteen;
  EXPECT_NE(sixteen.find("Link(u)[]"), std::string::npos) << sixteen;
  // Emphasis counts against the same limit.
  std::string emph = parseRow(nestedLinks(14, "_x_"));
  EXPECT_NE(emph.find(R"(Emph[T"x"])"), std::string::npos) << emph;
  std::string dropped = parseRow(nestedLinks(15, "_x_"));
  EXPECT_EQ(dropped.find('x'), std::string::npos) << dropped;
  EXPECT_NE(dropped.find("Emph[]"), std::string::npos) << dropped;
}

// Whole documents through the engine, before sanitizing.
constexpr Case kDocuments[] = {
    {"a  \nb", "<p>a<br>\nb</p>\n"},
    {"&copy; &amp; x", "<p>&amp;copy; &amp; x</p>\n"},
    {"*a* **b** ***c***", "<p><em>a</em> <strong>b</strong> <strong><em>c</em></strong></p>\n"},
    {"`a < b`", "<p><code>a &lt; b</code></p>\n"},
    {"[a](/x 'T')", "<p><a href=\"/x\" title=\"T\">a</a></p>\n"},
    {"![i](/s.png)", "<p><img src=\"/s.png\" alt=\"i\" /></p>\n"},
    {"[b]: /u \"T\"\n\n[b]", "<p><a href=\"/u\" title=\"T\">b</a></p>\n"},
    {"<ab:c>", "<p><a href=\"ab:c\">ab:c</a></p>\n"},
    {"x <b>y</b>", "<p>x <b>y</b></p>\n"},
    {"x <y z", "<p>x &lt;y z</p>\n"},
};

TEST(Inline, WholeDocuments) {
  for (const Case& c : kDocuments)
    EXPECT_EQ(md::Run(c.in, {WithNoExtensions()}), c.want) << "input: " << c.in;
}

}  // namespace
}  // namespace md

namespace md {
namespace {

// The rules' triggers are found wherever they fall: after any number of
// plain bytes (the scan takes sixteen bytes a step), at the block's last
// byte, and at the last byte of the text of a link or of emphasis, which
// the parser reads as a view of its own that ends there.
TEST(Inline, TriggersFoundAtEveryOffset) {
  struct Construct {
    std::string_view in, want;
  };
  const Construct kConstructs[] = {
      {"`c`y", "<code>c</code>y"},
      {"*a*", "<em>a</em>"},
      {"[a&amp;](/u)", R"(<a href="/u">a&amp;</a>)"},
      {"[a `](/u)`", R"(<a href="/u">a `</a>`)"},
      {"_a \\_b_", "<em>a _b</em>"},
      {"[a  ](/u)", R"(<a href="/u">a  </a>)"},
      {"a  \nb", "a<br>\nb"},
      {"&amp;", "&amp;"},
  };
  for (const Construct& c : kConstructs) {
    for (size_t n = 0; n <= 70; n++) {
      const std::string plain(n, 'x');
      const std::string in = plain + std::string(c.in);
      EXPECT_EQ(md::Run(in, {WithNoExtensions()}), "<p>" + plain + std::string(c.want) + "</p>\n")
          << "input: " << in;
    }
  }
}

}  // namespace
}  // namespace md
