// SPDX-License-Identifier: MIT
// The block parser's leaf blocks: the dispatcher, paragraphs, underlined and
// "#" headings, horizontal rules and indented code, checked as trees built by
// the block phase alone (paragraph and heading text still raw).
#include "markdown/block.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tree_dump.h"

namespace md {
namespace {

using namespace std::string_view_literals;

// The tree after the block phase only: paragraphs and headings keep their
// raw text in `content`.
std::string blockTree(std::string_view input) {
  // A new parser for each input keeps definitions and nesting depth from one case out of the next.
  // With no extensions set, the expected trees describe the core rules alone.
  auto p = New({WithNoExtensions()});
  block(*p, input);
  // The dump is taken while the parser is still alive and returned as an owning string, so callers
  // can compare it after the parser is gone.
  return dumpTree(p->doc);
}

// Both views point at string literals, which live as long as the program, so the tables can be
// constexpr. A plain literal is measured up to its first NUL byte, so a row containing \0 needs
// the sv suffix on both members. Without it, the input a\0b would shrink to a, and the row would
// no longer test the NUL.
struct Case {
  std::string_view in;
  std::string_view want;
};

// An underline turns just the last line above it into a heading: with p1, p2, p3 and two dashes,
// p1 and p2 stay a paragraph and p3 becomes Heading(2). Three dashes under text are therefore a
// heading, while three stars or spaced dashes end the paragraph and give a rule. A definition also
// splits a paragraph, and the text after it starts a new one. Spaces are trimmed at the two ends
// of the paragraph but kept around inner line feeds. A line holding just a carriage return is not
// blank, so CRLF input with an empty line stays one paragraph.
constexpr Case kParagraphs[] = {
    {"Hello\nworld\n\nNext para\n",
     "Document\n  Paragraph content=\"Hello\nworld\"\n  Paragraph content=\"Next para\"\n"},
    {"Title\n=====\n", "Document\n  Heading(1) content=\"Title\"\n"},
    {"Line one\nLine two\n---\n",
     "Document\n  Paragraph content=\"Line one\"\n  Heading(2) content=\"Line two\"\n"},
    // An underline must end with a line feed, may not be indented or mixed.
    {"Foo\n===", "Document\n  Paragraph content=\"Foo\n===\"\n"},
    {"Foo\n  ===\n", "Document\n  Paragraph content=\"Foo\n  ===\"\n"},
    {"Foo\n= =\n", "Document\n  Paragraph content=\"Foo\n= =\"\n"},
    {"Foo\n==\t\n", "Document\n  Paragraph content=\"Foo\n==\t\"\n"},
    {"Foo\n=-\n", "Document\n  Paragraph content=\"Foo\n=-\"\n"},
    {"Foo\n---\n", "Document\n  Heading(2) content=\"Foo\"\n"},
    {"Foo\n***\n", "Document\n  Paragraph content=\"Foo\"\n  HorizontalRule\n"},
    {"Foo\n- - -\n", "Document\n  Paragraph content=\"Foo\"\n  HorizontalRule\n"},
    // Heading text loses spaces but keeps tabs; the underline line feed is left.
    {"  a \t  \n==  \nb", "Document\n  Heading(1) content=\"a \t\"\n  Paragraph content=\"b\"\n"},
    {"p1\np2\np3\n--\n", "Document\n  Paragraph content=\"p1\np2\"\n  Heading(2) content=\"p3\"\n"},
    // Nothing else interrupts a paragraph.
    {"para\n- item\n> quote\n    code\n<div>\n",
     "Document\n  Paragraph content=\"para\n- item\n> quote\n    code\n<div>\"\n"},
    {"para\n# Head\n", "Document\n  Paragraph content=\"para\"\n  Heading(1) content=\"Head\"\n"},
    {"para\n***\nmore\n",
     "Document\n  Paragraph content=\"para\"\n  HorizontalRule\n  Paragraph content=\"more\"\n"},
    {"  text  \n", "Document\n  Paragraph content=\"text\"\n"},
    {"a  \n  b\t \n", "Document\n  Paragraph content=\"a  \n  b\t\"\n"},
    {"a\r\n\r\nb\r\n", "Document\n  Paragraph content=\"a\r\n\r\nb\r\"\n"},
    {"\n \n\t\n  \t \nx", "Document\n  Paragraph content=\"x\"\n"},
    {"Text\n[id]: /url\nmore\n",
     "Document\n  Paragraph content=\"Text\"\n  Paragraph content=\"more\"\n"},
    {"   \n", "Document\n"},
    {"   ", "Document\n"},
    {"", "Document\n"},
    {"\r", "Document\n  Paragraph content=\"\r\"\n"},
    {"a\0b\n"sv, "Document\n  Paragraph content=\"a\0b\"\n"sv},
    {"\xff\xfe\n\n\xc3",
     "Document\n  Paragraph content=\"\xff\xfe\"\n  Paragraph content=\"\xc3\"\n"},
    {": b\n", "Document\n  Paragraph content=\": b\"\n"},
};

// The level stops at 6, so a seventh hash is left in the text. Closing hashes are removed if they
// are the last bytes of the line, with no space needed before them: C# becomes C, but hashes
// followed by spaces stay, and only the spaces go. An odd number of backslashes before the closing
// hash keeps it; with two, the backslashes escape each other and the hash is dropped. Spaces after
// the marker are skipped, a tab is not. A heading left without text adds no node, and an indented
// marker is plain text.
constexpr Case kHeadings[] = {
    {"# Title\n", "Document\n  Heading(1) content=\"Title\"\n"},
    {"#Title", "Document\n  Heading(1) content=\"Title\"\n"},
    {"###### Six", "Document\n  Heading(6) content=\"Six\"\n"},
    {"####### Seven", "Document\n  Heading(6) content=\"# Seven\"\n"},
    {"## Foo ##\n", "Document\n  Heading(2) content=\"Foo\"\n"},
    {"## Foo ##   \n", "Document\n  Heading(2) content=\"Foo ##\"\n"},
    {"# C#", "Document\n  Heading(1) content=\"C\"\n"},
    {"# C\\#", "Document\n  Heading(1) content=\"C\\#\"\n"},
    {"# C\\\\#", "Document\n  Heading(1) content=\"C\\\\\"\n"},
    {"#\tTab", "Document\n  Heading(1) content=\"\tTab\"\n"},
    {"#\n", "Document\n"},
    {"###\n", "Document\n"},
    {"## ##\n", "Document\n"},
    {"#\nx", "Document\n  Paragraph content=\"x\"\n"},
    {"  # Not a heading", "Document\n  Paragraph content=\"# Not a heading\"\n"},
    {"# a\n# b\n", "Document\n  Heading(1) content=\"a\"\n  Heading(1) content=\"b\"\n"},
};

// A rule needs at least three of one marker character, with spaces allowed between and after them
// but no tab. Unlike a heading underline, it does not need a final line feed. Four leading spaces
// make the line code instead. The last row fixes the order of the checks: spaced dashes also look
// like a list item, so the rule must be tried before the list, and the line after it then opens a
// list of its own.
constexpr Case kRules[] = {
    {"***", "Document\n  HorizontalRule\n"},
    {"* * *", "Document\n  HorizontalRule\n"},
    {" - - -", "Document\n  HorizontalRule\n"},
    {"___", "Document\n  HorizontalRule\n"},
    {"  _ _ _  \n", "Document\n  HorizontalRule\n"},
    {"**", "Document\n  Paragraph content=\"**\"\n"},
    {"*-*", "Document\n  Paragraph content=\"*-*\"\n"},
    {"***\t", "Document\n  Paragraph content=\"***\t\"\n"},
    {"    ***", "Document\n  CodeBlock \"***\n\"\n"},
    {"***\n***\n", "Document\n  HorizontalRule\n  HorizontalRule\n"},
    {"- - -\n- a\n",
     "Document\n  HorizontalRule\n  List(flags=16 tight)\n"
     "    Item(flags=16 bullet=-)\n      Paragraph content=\"a\n\"\n"},
};

// Each code line loses four spaces or one tab, and the rest is kept: six spaces leave two, and two
// tabs leave one. Blank lines between code lines stay in the text, those after the last one are
// dropped, and the literal ends in a line feed even if the input does not. In the CRLF row the
// second line still holds a carriage return after its indent is removed, so it counts as code and
// is not trimmed away.
constexpr Case kCode[] = {
    {"    code line\n\tsecond\n", "Document\n  CodeBlock \"code line\nsecond\n\"\n"},
    {"    a\n\n\n    b\n\n\nc\n",
     "Document\n  CodeBlock \"a\n\n\nb\n\"\n  Paragraph content=\"c\"\n"},
    {"      deep\n", "Document\n  CodeBlock \"  deep\n\"\n"},
    {"\t\tx", "Document\n  CodeBlock \"\tx\n\"\n"},
    {"    a\n  b\n", "Document\n  CodeBlock \"a\n\"\n  Paragraph content=\"b\"\n"},
    // A blank line inside keeps no spaces; spaces before a tab end the block.
    {"    a\n      \t\n    b\n  \tc\n",
     "Document\n  CodeBlock \"a\n\nb\n\"\n  Paragraph content=\"\tc\"\n"},
    {"    a\r\n    \r\n", "Document\n  CodeBlock \"a\r\n\r\n\"\n"},
};

// A marker takes one following space with it but not a tab, so the tab in the \ta row is left to
// indent a code block. Lines without a marker still belong to the quote until a blank line, and
// they are parsed as blocks there: the heading after a lands inside the quote. One blank line
// followed by another marker continues the same quote. Up to three spaces may precede the marker;
// with four, the line is taken as continuation text with its marker intact. A quote does not
// interrupt a paragraph.
constexpr Case kQuotes[] = {
    {"> quoted\n> text\n\nafter\n",
     "Document\n  BlockQuote\n    Paragraph content=\"quoted\ntext\"\n  Paragraph "
     "content=\"after\"\n"},
    {"> a\nb\n", "Document\n  BlockQuote\n    Paragraph content=\"a\nb\"\n"},
    {"> a\n# b\n",
     "Document\n  BlockQuote\n    Paragraph content=\"a\"\n    Heading(1) content=\"b\"\n"},
    {"> a\n>\n> b\n",
     "Document\n  BlockQuote\n    Paragraph content=\"a\"\n    Paragraph content=\"b\"\n"},
    {"> a\n\n> b\n",
     "Document\n  BlockQuote\n    Paragraph content=\"a\"\n    Paragraph content=\"b\"\n"},
    {"> a\n\n\nb\n",
     "Document\n  BlockQuote\n    Paragraph content=\"a\"\n  Paragraph content=\"b\"\n"},
    {"> a\n\n", "Document\n  BlockQuote\n    Paragraph content=\"a\"\n"},
    {">> a", "Document\n  BlockQuote\n    BlockQuote\n      Paragraph content=\"a\"\n"},
    {"> > a", "Document\n  BlockQuote\n    BlockQuote\n      Paragraph content=\"a\"\n"},
    {">\ta", "Document\n  BlockQuote\n    CodeBlock \"a\n\"\n"},
    {">", "Document\n  BlockQuote\n"},
    {">\n>\n", "Document\n  BlockQuote\n"},
    {"   > a\n    > b\n", "Document\n  BlockQuote\n    Paragraph content=\"a\n    > b\"\n"},
    {"> - a\n> - b\n",
     "Document\n  BlockQuote\n    List(flags=16 tight)\n      Item(flags=16 bullet=-)\n"
     "        Paragraph content=\"a\n\"\n      Item(flags=0 bullet=-)\n        Paragraph "
     "content=\"b\n\"\n"},
    {"x\n> a\n", "Document\n  Paragraph content=\"x\n> a\"\n"},
};

// The first marker fixes the list's kind; a later marker of another kind adds an item to the same
// list. An item's text is either kept raw or parsed as blocks. Raw text keeps its line feed and
// any marker, as in the # Title row; a blank line before further item content makes it parsed, so
// # A becomes a heading and trailing line feeds go. After a blank line, plain text needs four
// spaces to stay in the item: two or three end the list, and eight leave four, which make code. A
// rule inside raw text stays text, but after a blank line it ends the list.
constexpr Case kLists[] = {
    {"- one\n- two\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"one\n\"\n"
     "    Item(flags=0 bullet=-)\n      Paragraph content=\"two\n\"\n"},
    {"- one\n\n- two\n",
     "Document\n  List(flags=16 loose)\n    Item(flags=24 bullet=-)\n      Paragraph "
     "content=\"one\"\n"
     "    Item(flags=8 bullet=-)\n      Paragraph content=\"two\"\n"},
    {"1. a\n2. b\n",
     "Document\n  List(flags=17 tight)\n    Item(flags=17 bullet=*)\n      Paragraph "
     "content=\"a\n\"\n"
     "    Item(flags=1 bullet=*)\n      Paragraph content=\"b\n\"\n"},
    {"7. a",
     "Document\n  List(flags=17 tight)\n    Item(flags=17 bullet=*)\n      Paragraph "
     "content=\"a\"\n"},
    {"- a\n  - b\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\n\"\n"
     "      List(flags=16 tight)\n        Item(flags=16 bullet=-)\n          Paragraph "
     "content=\"b\n\"\n"},
    {"- a\n: b\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\n\"\n"
     "    Item(flags=0 bullet=*)\n      Paragraph content=\"b\n\"\n"},
    {"- a\n1. b\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\n\"\n"
     "    Item(flags=0 bullet=*)\n      Paragraph content=\"b\n\"\n"},
    {"- a\nb\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\nb\n\"\n"},
    {"- a\n- - -\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\n- - -\n\"\n"},
    {"- a\n\n- - -\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=48 bullet=-)\n      Paragraph "
     "content=\"a\n\"\n"
     "  HorizontalRule\n"},
    {"- a\n# b\n",
     "Document\n  List(flags=16 loose)\n    Item(flags=24 bullet=-)\n      Paragraph "
     "content=\"a\"\n"
     "      Heading(1) content=\"b\"\n"},
    {"- a\n\n# b\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=48 bullet=-)\n      Paragraph "
     "content=\"a\n\"\n"
     "  Heading(1) content=\"b\"\n"},
    {"- a\n\n  b\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=48 bullet=-)\n      Paragraph "
     "content=\"a\n\"\n"
     "  Paragraph content=\"b\"\n"},
    {"- a\n\n    b\n",
     "Document\n  List(flags=16 loose)\n    Item(flags=24 bullet=-)\n      Paragraph "
     "content=\"a\"\n"
     "      Paragraph content=\"b\"\n"},
    {"- a\n\n        code\n",
     "Document\n  List(flags=16 loose)\n    Item(flags=24 bullet=-)\n      Paragraph "
     "content=\"a\"\n"
     "      CodeBlock \"code\n\"\n"},
    {"1. a\n\n   b\n",
     "Document\n  List(flags=17 tight)\n    Item(flags=49 bullet=*)\n      Paragraph "
     "content=\"a\n\"\n"
     "  Paragraph content=\"b\"\n"},
    {"* a\n+ b\n- c\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=*)\n      Paragraph "
     "content=\"a\n\"\n"
     "    Item(flags=0 bullet=+)\n      Paragraph content=\"b\n\"\n"
     "    Item(flags=0 bullet=-)\n      Paragraph content=\"c\n\"\n"},
    {"- ", "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph\n"},
    {"- # Title\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph content=\"# "
     "Title\n\"\n"},
    {"- > a\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph content=\"> "
     "a\n\"\n"},
    {"- # A\n\n- b\n",
     "Document\n  List(flags=16 loose)\n    Item(flags=24 bullet=-)\n      Heading(1) "
     "content=\"A\"\n"
     "    Item(flags=8 bullet=-)\n      Paragraph content=\"b\"\n"},
    {"  - a\n : b\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\n\"\n"
     "  Paragraph content=\": b\"\n"},
    {"-\n", "Document\n  Paragraph content=\"-\"\n"},
    {"-x", "Document\n  Paragraph content=\"-x\"\n"},
    {"1.5 apples", "Document\n  Paragraph content=\"1.5 apples\"\n"},
    {"2) x", "Document\n  Paragraph content=\"2) x\"\n"},
    {"   - a",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\"\n"},
    {"    - a", "Document\n  CodeBlock \"- a\n\"\n"},
    // The marker's tab is part of it; later spaces are skipped, tabs kept.
    {"-\t  a\n-  \tb\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\n\"\n"
     "    Item(flags=0 bullet=-)\n      Paragraph content=\"\tb\n\"\n"},
    // A blank line before a four-space line is re-inserted twice; tabs strip one byte.
    {"- a\n\n\tb\n\n\t\tc\n",
     "Document\n  List(flags=16 loose)\n    Item(flags=24 bullet=-)\n      Paragraph "
     "content=\"a\"\n"
     "      Paragraph content=\"b\"\n      CodeBlock \"c\n\"\n"},
    // Earlier items keep their direct paragraphs once a later one sets blocks.
    {"- a\n- b\n\n- c\n",
     "Document\n  List(flags=16 loose)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\n\"\n"
     "    Item(flags=8 bullet=-)\n      Paragraph content=\"b\"\n"
     "    Item(flags=8 bullet=-)\n      Paragraph content=\"c\"\n"},
    // A nested list after the item's text, and text after the nested list.
    {"- a\n  - b\n  c\n- d\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\n\"\n"
     "      List(flags=16 tight)\n        Item(flags=16 bullet=-)\n          Paragraph "
     "content=\"b\nc\n\"\n"
     "    Item(flags=0 bullet=-)\n      Paragraph content=\"d\n\"\n"},
    {"- a\n\n  - b\n",
     "Document\n  List(flags=16 loose)\n    Item(flags=24 bullet=-)\n      Paragraph "
     "content=\"a\"\n"
     "      List(flags=16 tight)\n        Item(flags=16 bullet=-)\n          Paragraph "
     "content=\"b\n\"\n"},
    {"- a\r\n- b\r\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n      Paragraph "
     "content=\"a\r\n\"\n"
     "    Item(flags=0 bullet=-)\n      Paragraph content=\"b\r\n\"\n"},
};

// The opening tag must start its line, and a block does not interrupt a paragraph. After a closing
// tag the rest must be blank or absent: with bar on the next line the element falls back to a
// paragraph, while in the quote row the end of the quoted text is enough. The comment and the hr
// need no blank line after them, so the row with three constructs yields three separate blocks.
constexpr Case kHtmlBlocks[] = {
    {"  <div>\nfoo\n</div>\n\n", "Document\n  Paragraph content=\"<div>\nfoo\n</div>\"\n"},
    {"<div>\nfoo\n</div>\nbar\n", "Document\n  Paragraph content=\"<div>\nfoo\n</div>\nbar\"\n"},
    {"x\n<div>\n</div>\n\n", "Document\n  Paragraph content=\"x\n<div>\n</div>\"\n"},
    {"<div>\n</div>\n\n# h\n",
     "Document\n  HTMLBlock \"<div>\n</div>\"\n  Heading(1) content=\"h\"\n"},
    {"> <div>\n> </div>\n", "Document\n  BlockQuote\n    HTMLBlock \"<div>\n</div>\"\n"},
    {"<!-- a -->\n<hr>\n<p>x</p>\n",
     "Document\n  HTMLBlock \"<!-- a -->\"\n  HTMLBlock \"<hr>\"\n  HTMLBlock \"<p>x</p>\"\n"},
    // An unclosed element never swallows the rest.
    {"<div>\n\n<div>\ntext\n",
     "Document\n  Paragraph content=\"<div>\"\n  Paragraph content=\"<div>\ntext\"\n"},
};

// These rows show where parsing resumes after a definition. The rejected title in the first row is
// not lost but becomes a paragraph, and in the second the definition ends with an empty
// destination at the blank line, leaving /u as text. In the CRLF row, no stray carriage return may
// reach the paragraph holding y. A quote that held just a definition remains as an empty node.
constexpr Case kDefinitionsInTree[] = {
    {"[a]: /u\n\"unclosed\n", "Document\n  Paragraph content=\"\"unclosed\"\n"},
    {"[a]:\n\n/u", "Document\n  Paragraph content=\"/u\"\n"},
    {"x\n[a]: /u 'T'\r\ny\n", "Document\n  Paragraph content=\"x\"\n  Paragraph content=\"y\"\n"},
    {"[a]: /u\n[b]: /v\n", "Document\n"},
    {"[a]: /u", "Document\n"},
    {"> [a]: /u\n", "Document\n  BlockQuote\n"},
    // An item whose text is not parsed as blocks keeps a definition as text.
    {"- [a]: /u\n",
     "Document\n  List(flags=16 tight)\n    Item(flags=16 bullet=-)\n"
     "      Paragraph content=\"[a]: /u\n\"\n"},
};

// The tables reach this function as pointers, which carry no length, so callers pass std::size of
// the array. EXPECT lets the remaining rows run after a mismatch, and PrintToString shows control
// bytes of the failing input as escapes.
void runCases(const char* group, const Case* cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    EXPECT_EQ(blockTree(cases[i].in), cases[i].want)
        << group << " input: " << testing::PrintToString(std::string(cases[i].in));
  }
}

TEST(Block, Paragraphs) { runCases("paragraph", kParagraphs, std::size(kParagraphs)); }
TEST(Block, PrefixedHeadings) { runCases("heading", kHeadings, std::size(kHeadings)); }
TEST(Block, HorizontalRules) { runCases("rule", kRules, std::size(kRules)); }
TEST(Block, IndentedCode) { runCases("code", kCode, std::size(kCode)); }

TEST(Block, BlockQuotes) { runCases("quote", kQuotes, std::size(kQuotes)); }
TEST(Block, Lists) { runCases("list", kLists, std::size(kLists)); }

TEST(Block, HtmlBlocks) { runCases("html", kHtmlBlocks, std::size(kHtmlBlocks)); }
TEST(Block, DefinitionsLeaveNoNode) {
  runCases("definition", kDefinitionsInTree, std::size(kDefinitionsInTree));
}

// Removing the indent from two lines gives text that is not contiguous in the input, so the node
// cannot simply point into it. Overwriting the string with the same number of bytes reuses its
// storage, so a literal that still referred to the input would read as x characters.
TEST(Block, CodeTextLivesInAWorkBuffer) {
  std::string input = "    a\n    b\n";
  auto p = New({WithNoExtensions()});
  block(*p, input);
  Node* c = p->doc->FirstChild;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Type, CodeBlock);
  EXPECT_FALSE(c->CodeBlockData.IsFenced);
  // The literal is a copy: the input may go away.
  input.assign(input.size(), 'x');
  EXPECT_EQ(c->literal(), "a\nb\n");
}

// Starting at the limit makes the first call hit the guard at once, without building deeply nested
// input. The parser must add no node, and the counter must come back unchanged: a call that gave
// up but left it raised or lowered would shift the limit for later calls on the same parser.
TEST(Block, DepthGuardParsesNothing) {
  auto p = New({WithNoExtensions()});
  p->nesting = p->maxNesting;
  block(*p, "text\n");
  EXPECT_EQ(p->doc->FirstChild, nullptr);
  EXPECT_EQ(p->nesting, p->maxNesting);
}

}  // namespace
}  // namespace md
