// SPDX-License-Identifier: MIT
// Raw HTML blocks: consumed lengths and literals of element, comment and hr
// blocks, and the remembered closing-tag search, which must give exactly what
// a fresh search from every start gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/block.h"
#include "test_text.h"

namespace md {
namespace {

struct HtmlCase {
  std::string_view in;
  size_t consumed;
  std::string_view literal;  // of the one HTMLBlock when consumed > 0
};

constexpr HtmlCase kHtml[] = {
    {"<div>\n*hi*\n</div>\n", 18, "<div>\n*hi*\n</div>"},
    {"<div>\nfoo\n</div>\n\nbar\n", 18, "<div>\nfoo\n</div>"},
    {"<div>\nfoo\n</div>\nbar\n", 0, ""},
    {"<div>foo</div>\n", 15, "<div>foo</div>"},
    {"<div>\n<div>\ninner\n</div>\n</div>\n", 32, "<div>\n<div>\ninner\n</div>\n</div>"},
    {"<div class=\"note\">\nx\n</div>\n", 28, "<div class=\"note\">\nx\n</div>"},
    {"<div>\nfoo\n</div>", 0, ""},
    {"<div>\nfoo\n</div>  ", 18, "<div>\nfoo\n</div>  "},
    {"<div>\n</div>\n   \nrest", 17, "<div>\n</div>\n   "},
    {"<div>\n</div>\t\n\t\n", 16, "<div>\n</div>\t\n\t"},
    {"<div>\nfoo\n</div >\n", 0, ""},
    {"<DIV>\nfoo\n</DIV>\n", 0, ""},
    {"<ins>\nfoo\n</ins>\n\n", 0, ""},
    {"<del>\nfoo\n</del>\n\n", 0, ""},
    {"</div>\n", 0, ""},
    {"<divx>\n</divx>\n", 0, ""},
    {"<p>text</p>\n", 12, "<p>text</p>"},
    {"<p></div></p>\n", 14, "<p></div></p>"},
    // A tag name longer than every block tag, sharing a prefix with one.
    {"<figcaptionx>\n</figcaptionx>\n", 0, ""},
    {"<!-- note -->\n", 14, "<!-- note -->"},
    {"<!--\nmulti\n-->\n", 15, "<!--\nmulti\n-->"},
    {"<!-- a -->  x\n", 0, ""},
    {"<!-- a -->", 0, ""},
    {"<!--->\n", 7, "<!--->"},
    {"<!-->\n", 0, ""},
    {"<!-- a --> \n\nb", 12, "<!-- a --> "},
    {"<hr>\n", 5, "<hr>"},
    {"<HR/>\n", 6, "<HR/>"},
    {"<hr class=\"x\">\n", 15, "<hr class=\"x\">"},
    {"<hr>", 0, ""},
    {"<hr\t>\n", 0, ""},
    {"<hrx>\n", 0, ""},
    {"<hr \nclass=\"x\">\n", 0, ""},
    {"<", 0, ""},
    {"<>\n", 0, ""},
};

TEST(Html, LengthsAndLiterals) {
  for (const HtmlCase& c : kHtml) {
    const testtext::ExactCopy copy(c.in);
    const std::string_view in = copy.view();
    for (bool cached : {false, true}) {
      auto p = New({WithNoExtensions()});
      HtmlScanCache cache;
      EXPECT_EQ(htmlBlockLength(in, cached ? &cache : nullptr), c.consumed) << in;
      EXPECT_EQ(p->doc->FirstChild, nullptr) << "measuring adds nothing: " << in;
      size_t n = html(*p, in, cached ? &cache : nullptr);
      ASSERT_EQ(n, c.consumed) << in;
      Node* b = p->doc->FirstChild;
      if (n == 0) {
        EXPECT_EQ(b, nullptr) << in;
        continue;
      }
      ASSERT_NE(b, nullptr) << in;
      EXPECT_EQ(b->Type, HTMLBlock) << in;
      EXPECT_EQ(b->literal(), c.literal) << in;
      EXPECT_EQ(b->Next, nullptr) << in;
    }
  }
}

// Random texts of HTML-ish pieces; at every "<" the remembered search (one
// cache for the whole text, starts visited in the given order) must return
// what a fresh search returns.
TEST(Html, RememberedSearchEqualsFreshSearch) {
  static constexpr std::string_view kPieces[] = {
      "<div>", "</div>", "<p>", "</p>", "<pre>", "</pre>", "<!--", "-->", "<!-- x -->", "<hr>",
      "<ins>", "</",     "<",   "\n",   "\n",    " ",      "\t",   "x",   "-",
  };
  std::mt19937 rng(12345);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 40);
  size_t blocks = 0;
  for (int round = 0; round < 3000; round++) {
    std::string text;
    for (int n = length(rng); n > 0; n--) text += kPieces[piece(rng)];
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i++) {
      if (text[i] == '<') starts.push_back(i);
    }
    if (round % 3 == 2) std::shuffle(starts.begin(), starts.end(), rng);
    HtmlScanCache cache;
    std::string_view all(text);
    for (size_t s : starts) {
      std::string_view rest = all.substr(s);
      size_t n = htmlBlockLength(rest, &cache);
      ASSERT_EQ(n, htmlBlockLength(rest)) << testing::PrintToString(text) << " at " << s;
      blocks += n > 0;
    }
  }
  EXPECT_GT(blocks, 1000u) << "the pieces should form many blocks";
}

}  // namespace
}  // namespace md
