// SPDX-License-Identifier: MIT
// The block parser on hostile shapes: the nesting limit, large inputs that
// must parse in linear time, and random byte soup that must parse without any
// sanitizer report.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "markdown/block.h"
#include "test_text.h"
#include "timing.h"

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

// Inputs large enough that a quadratic scan would take minutes: `head`,
// `unit` n times, `tail`, and the same with 4n units, whose block tree shape
// is checked; the larger must cost about four times the time.
struct LinearCase {
  const char* name;
  std::string_view head, unit, tail;
  size_t n;  // units in the smaller input
  NodeType type;
  size_t (*count)(size_t n);  // nodes of `type` for n units
};

void PrintTo(const LinearCase& c, std::ostream* os) { *os << c.name; }

size_t perUnit(size_t n) { return n; }
size_t none(size_t) { return 0; }
size_t one(size_t) { return 1; }
size_t sixteen(size_t) { return 16; }

const std::string kDeepQuote = std::string(20, '>') + " x\n";

const LinearCase kLinear[] = {
    {"unclosed div blocks", "", "<div>\n\n", "", 200000, Paragraph, perUnit},
    {"unclosed comments", "", "<!--\n\n", "", 200000, Paragraph, perUnit},
    {"div blocks closed at the end", "", "<div>\n\n", "</div>\n", 100000, HTMLBlock, one},
    {"sibling items", "", "- a\n", "", 200000, Item, perUnit},
    {"loose sibling items", "", "1. a\n\n", "", 100000, Item, perUnit},
    {"blank lines", "", "\n", "", 1000000, Document, one},
    {"one long line", "", "ab ", "", 3000000, Paragraph, one},
    {"lazy quote lines", "> a\n", "b\n", "", 500000, BlockQuote, one},
    {"deep quote lines", "", kDeepQuote, "", 50000, BlockQuote, sixteen},
    {"definitions", "", "[a]: /u 'x'\n", "", 200000, Paragraph, none},
    {"unclosed titles", "", "[a]: /u\n'x\n", "", 200000, Paragraph, perUnit},
    {"underlines", "", "a\n-\n", "", 300000, Heading, perUnit},
    {"code lines", "", "    x\n\n", "", 300000, CodeBlock, one},
};

std::string build(const LinearCase& c, size_t n) {
  return std::string(c.head) + repeat(c.unit, n) + std::string(c.tail);
}

class Linear : public testing::TestWithParam<LinearCase> {};

TEST_P(Linear, LinearTimeAndExpectedShape) {
  const LinearCase& c = GetParam();
  const std::string small = build(c, c.n), large = build(c, 4 * c.n);
  auto p = blockParse(large);
  EXPECT_EQ(shapeOf(p->doc).nodes[c.type], c.count(4 * c.n)) << c.name;
  auto seconds = [](const std::string& in) {
    return testtiming::bestSeconds([&] { blockParse(in); });
  };
  testtiming::expectLinear([&] { return seconds(small); }, [&] { return seconds(large); }, c.name);
}

INSTANTIATE_TEST_SUITE_P(Limits, Linear, testing::ValuesIn(kLinear),
                         [](const testing::TestParamInfo<LinearCase>& param) {
                           std::string name;
                           for (const char* q = param.param.name; *q != 0; q++) {
                             name += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
                           }
                           return name;
                         });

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
