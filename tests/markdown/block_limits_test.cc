// The block parser on hostile shapes: the nesting limit, inputs large enough
// that a quadratic scan would not finish within the test timeout, and random
// byte soup that must parse without any sanitizer report.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "markdown/block.h"
#include "test_text.h"

namespace md {
namespace {

struct Shape {
  size_t nodes[kNodeTypeCount] = {};
  int depth = 0;  // deepest node below the root
};

Shape shapeOf(Node* root) {
  Shape s;
  int depth = 0;
  Walk(root, [&](Node* n, bool entering) {
    if (!entering) {
      depth--;
      return WalkContinue;
    }
    s.nodes[n->Type]++;
    if (depth > s.depth) s.depth = depth;
    if (isContainer(n->Type)) depth++;
    return WalkContinue;
  });
  return s;
}

// Parses with the block phase only; the state is returned so that the node
// text it views stays alive.
std::unique_ptr<Markdown> blockParse(const std::string& input) {
  auto p = New({WithNoExtensions()});
  block(*p, input);
  EXPECT_EQ(p->nesting, 0);
  return p;
}

using testtext::repeat;

TEST(Limits, QuoteNestingStopsAtSixteen) {
  struct Case {
    size_t marks;
    size_t quotes, paragraphs;
  } cases[] = {{15, 15, 1}, {16, 16, 0}, {17, 16, 0}, {10000, 16, 0}};
  for (const Case& c : cases) {
    for (std::string_view sep : {"", " "}) {
      std::string unit = ">";
      unit += sep;
      std::string in = repeat(unit, c.marks);
      in += " x";
      auto p = blockParse(in);
      Shape s = shapeOf(p->doc);
      EXPECT_EQ(s.nodes[BlockQuote], c.quotes) << c.marks << " marks, sep '" << sep << "'";
      EXPECT_EQ(s.nodes[Paragraph], c.paragraphs) << c.marks << " marks, sep '" << sep << "'";
      EXPECT_EQ(s.depth, static_cast<int>(c.quotes + c.paragraphs));
    }
  }
}

TEST(Limits, ListNestingIsBounded) {
  // Each line one level deeper than the one before.
  std::string in;
  for (int d = 0; d < 64; d++) in += std::string(static_cast<size_t>(d) * 2, ' ') + "- x\n";
  auto p = blockParse(in);
  Shape s = shapeOf(p->doc);
  EXPECT_GT(s.nodes[List], 10u);
  EXPECT_LE(s.depth, 3 * 16 + 1) << "every level of nesting goes through the depth guard";
}

TEST(Limits, LargeInputsStayLinear) {
  struct Case {
    const char* name;
    std::string in;
    NodeType type;
    size_t count;
  } cases[] = {
      {"unclosed div blocks", repeat("<div>\n\n", 200000), Paragraph, 200000},
      {"unclosed comments", repeat("<!--\n\n", 200000), Paragraph, 200000},
      {"div blocks closed at the end", repeat("<div>\n\n", 100000) + "</div>\n", HTMLBlock, 1},
      {"sibling items", repeat("- a\n", 200000), Item, 200000},
      {"loose sibling items", repeat("1. a\n\n", 100000), Item, 100000},
      {"blank lines", repeat("\n", 1000000), Document, 1},
      {"one long line", repeat("ab ", 3000000), Paragraph, 1},
      {"lazy quote lines", "> a\n" + repeat("b\n", 500000), BlockQuote, 1},
      {"deep quote lines", repeat(std::string(20, '>') + " x\n", 50000), BlockQuote, 16},
      {"definitions", repeat("[a]: /u 'x'\n", 200000), Paragraph, 0},
      {"unclosed titles", repeat("[a]: /u\n'x\n", 200000), Paragraph, 200000},
      {"underlines", repeat("a\n-\n", 300000), Heading, 300000},
      {"code lines", repeat("    x\n\n", 300000), CodeBlock, 1},
  };
  for (const Case& c : cases) {
    auto p = blockParse(c.in);
    EXPECT_EQ(shapeOf(p->doc).nodes[c.type], c.count) << c.name;
  }
}

TEST(Limits, RandomInputsParse) {
  static constexpr std::string_view kPieces[] = {
      ">",     "> ",
      "-",     "- ",
      "* ",    "1. ",
      ": ",    " ",
      "  ",    "    ",
      "\t",    "\n",
      "\n",    "\r",
      "#",     "=",
      "---",   "***",
      "<div>", "</div>",
      "<!--",  "-->",
      "<hr>",  "[a]:",
      "[",     "]",
      "'",     "\"",
      "(",     ")",
      "<",     "x",
      "\\",    std::string_view("\0", 1),
      "\xff",  "\xc3",
  };
  std::mt19937 rng(2024);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 60);
  for (int round = 0; round < 20000; round++) {
    std::string in;
    for (int n = length(rng); n > 0; n--) in += kPieces[piece(rng)];
    in.shrink_to_fit();
    auto p = blockParse(in);
    // The tip ends on the root's chain; every node hangs under the root.
    for (Node* n = p->tip; n != p->doc; n = n->Parent)
      ASSERT_NE(n, nullptr) << testing::PrintToString(in);
  }
}

}  // namespace
}  // namespace md
