// SPDX-License-Identifier: MIT
// The one-thread route that hands the renderer's own tags and text straight
// to the sanitizer gives the bytes of the route that reads the renderer's
// HTML back: on random Markdown made of blocks, inline markup and raw HTML
// that leaves the sanitizer inside a tag, raw text, a skipped element or a
// removed tag's content, with CR, NUL, references and bytes that are not
// UTF-8 among the text.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/direct_events.h"
#include "driver/filter.h"
#include "markdown/markdown.h"
#include "sanitizer/policies.h"
#include "sanitizer/policy.h"

namespace {

std::string serial(std::string_view markdown, bool direct, uint32_t extensions = 0) {
  std::string out;
  driver::filterSerialTo(
      markdown, direct, [&out](std::string_view s) { out += s; }, extensions);
  return out;
}

constexpr std::array<std::string_view, 44> kBits = {
    "# h\n",
    "\n\n",
    "- a\n",
    "1. b\n",
    "> q\n",
    "    code\n",
    "```x\ny\n```\n",
    "---\n",
    "text ",
    "*em* ",
    "**strong** ",
    "`co<de>` ",
    "[l](/u \"t\") ",
    "![i](/s 'a')",
    "<https://a.b/c> ",
    "&amp; &copy; ",
    "&#13; &#0; ",
    "a\r\nb\rc ",
    "x\0y ",
    "\xff\xfe\xc3 ",
    "\"q' <> ",
    "<b>",
    "</b>",
    "<a>",
    "</a>",
    "<a href=\"x\">",
    "<script>s",
    "</script>",
    "<style>",
    "</style>",
    "<object>",
    "</object>",
    "<textarea>",
    "</textarea>",
    "<div title=\"",
    "\">",
    "<!-- c ",
    "-->",
    "<p>",
    "</li>",
    "<img src=x>",
    "<br/>",
    "<![CDATA[x]]>",
    "<x y=\"&amp;\">",
};

std::string randomMarkdown(std::mt19937_64& rng, size_t bits) {
  std::string s;
  for (size_t i = 0; i < bits; ++i) s += kBits[rng() % kBits.size()];
  return s;
}

TEST(Direct, GivesTheBytesOfTheHTMLReadBack) {
  const std::string kDocs[] = {
      "",
      " \n\t ",
      "plain",
      "# T\n\n- a *b* `c`\n- [d](/e \"f\") <b>g</b>\n\n> q &amp; <!-- c -->\n\n    code\n",
      "x <object> y\n\n# h\n\n- a\n",                 // guessed over to the end
      "x <object> y\n\n- a\n\n</object> z\n\n*e*\n",  // the guess fails
      "<script>\n\n# h\n\n*e*\n",                     // raw text to the end
      "<div title=\"\n\n# h\n\n*e*\n",                // inside a tag to the end
      "<a>x</a> *e* <a>\n\n- b\n",                    // a removed tag's end tag
      "a\r\nb\r\n\r\n# h\rc\n",                       // line ends of text
  };
  for (const std::string& doc : kDocs) {
    EXPECT_EQ(serial(doc, true), serial(doc, false)) << doc;
    EXPECT_EQ(serial(doc, true), driver::filter(doc)) << doc;
  }
  std::mt19937_64 rng(20261221);
  for (int i = 0; i < 3000; ++i) {
    const std::string doc = randomMarkdown(rng, 1 + rng() % 40);
    ASSERT_EQ(serial(doc, true), driver::filter(doc)) << doc;
  }
}

// The output; `held`: whether a check let it go out early, which must
// never be followed by a guess that fails (the output would then be
// wrong where more than a piece of it went out).
std::string checked(std::string_view markdown, size_t rangeWeight, bool& held,
                    uint32_t extensions = 0) {
  std::string out;
  const driver::Checked c = driver::filterCheckedTo(
      markdown, rangeWeight, [&out](std::string_view s) { out += s; }, extensions);
  EXPECT_FALSE(c.held && c.fellBack) << markdown;
  held = c.held;
  return out;
}

// A guess over a content-skipping element left open, checked ahead against
// the blocks to come (which the check leaves out where they cannot matter),
// lets the output go out early only where the guess cannot fail, and the
// bytes stay those of the whole route.
TEST(Direct, AGuessCheckedAheadGivesTheSameBytes) {
  const struct {
    std::string_view doc;
    bool held;
    uint32_t extensions = 0;
  } kCases[] = {
      // Closed by an earlier start tag, in one block or across blocks.
      {"x <object> y\n\n# h\n\n<script>s</script>\n\n*e*\n", true},
      {"x <object> y\n\n- a\n\n<script>\n\n- b\n\n</script>\n", true},
      {"x <object> y\n\n# h\n\n</script>\n\n*e*\n", false},  // a stray end tag
      // Raw HTML leaves the tokenizer in an attribute value that a quote
      // of a later block without raw HTML ends, before the end tag.
      {"x <object> y\n\n# a <!-- b --!> <i title=\"-->\n\n[l](/u)\n\n# </object>\n", false},
      {"x <object> y\n\n<div title=\"\n\n[l](/u)\n\n</object>\n", false},
      // Raw text left open to the end: read again as markup from its start
      // tag, where the end tag is stray.
      {"x <object> y\n\n# h\n\n<style>\n\n# t\n\n</script>\n", false},
      // The footnote section comes after the last block, with every note
      // referred to before the check as well; the check reads it ahead and
      // leaves the notes to be rendered again.
      {"x <object> y[^n]\n\n# h\n\n<script>s</script>\n\n[^n]: a </object> *b*\n", false,
       md::kGitHub},
      {"x <object> y[^n]\n\n# h\n\n<script>s</script>\n\n[^n]: a <b>*b*</b>\n", true, md::kGitHub},
  };
  for (const auto& c : kCases) {
    for (const size_t weight : {size_t{1}, size_t{8}}) {
      bool held = false;
      EXPECT_EQ(checked(c.doc, weight, held, c.extensions), driver::filter(c.doc, c.extensions))
          << c.doc;
      EXPECT_EQ(held, c.held) << weight << c.doc;
    }
  }
  std::mt19937_64 rng(20261223);
  size_t held = 0;
  size_t failed = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string doc = "a <object> b\n\n" + randomMarkdown(rng, 1 + rng() % 40);
    const uint32_t extensions = i % 4 == 0 ? md::kGitHub : 0;
    bool h = false;
    ASSERT_EQ(checked(doc, 1 + rng() % 32, h, extensions), driver::filter(doc, extensions)) << doc;
    (h ? held : failed)++;
  }
  EXPECT_GT(held, 150u);
  EXPECT_GT(failed, 300u);
}

// The parts of a document, each read as it is rendered (or from its HTML
// where that reading does not stand), give the one-thread bytes: random
// Markdown cut into parts of a block or a few, on two threads.
TEST(Direct, PartsReadAsRenderedGiveTheOneThreadBytes) {
  std::mt19937_64 rng(20261222);
  for (int i = 0; i < 1500; ++i) {
    const std::string doc = randomMarkdown(rng, 1 + rng() % 60);
    const uint32_t extensions = i % 3 == 0 ? md::kGitHub : 0;
    std::string out;
    driver::filterPartsTo(
        doc, 2, 1 + rng() % 64, [&out](std::string_view s) { out += s; }, extensions);
    ASSERT_EQ(out, driver::filter(doc, extensions)) << doc;
  }
}

TEST(Direct, GivesTheBytesOfTheHTMLReadBackInTheGitHubProfile) {
  constexpr std::string_view kGitHubBits[] = {
      "| a | b |\n",
      "|:-|-:|\n",
      "| c | *d* |\n",
      "- [ ] t\n",
      "- [x] u\n",
      "~~s~~ ",
      "www.a.b ",
      "x[^n] ",
      "[^n]: note\n",
      "```go\nf\n```\n",
      // A note that refers to one listed before it adds a back link there.
      "y[^m] ",
      "[^m]: m[^n] *e*\n",
  };
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::string doc;
    const size_t bits = 1 + rng() % 30;
    for (size_t b = 0; b < bits; ++b) {
      doc += rng() % 2 == 0 ? kGitHubBits[rng() % std::size(kGitHubBits)]
                            : kBits[rng() % kBits.size()];
    }
    ASSERT_EQ(serial(doc, true, md::kGitHub), driver::filter(doc, md::kGitHub)) << doc;
  }
}

// A part's HTML kept as the renderer's pieces (text unescaped, most of it
// as a place in the Markdown) is made whole into the renderer's HTML, and
// says how it begins and ends as that HTML does: for text of the Markdown
// and text the renderer made (references, entities), pieces short and past
// the one-byte length, and an empty document.
TEST(Direct, APartsPiecesMakeItsHTML) {
  class Keep final : public md::HTMLEvents {
   public:
    explicit Keep(driver::PartHTML& html) : html_(html) {}
    void markup(std::string& w) override {
      html_.bytes(w);
      w.clear();
    }
    void tag(std::string_view bytes) override { html_.bytes(bytes); }
    bool text(std::string_view raw) override {
      html_.text(raw);
      return true;
    }

   private:
    driver::PartHTML& html_;
  };
  const std::string kLong(200, 'x');
  const std::string kDocs[] = {
      "",
      "plain\n",
      "# T &amp; &copy; \\* \"q\" <b>x</b>\n\n- a *b* `c<d>`\n",
      kLong + " &lt;" + kLong + "\n\n<div>\n" + kLong + "\n</div>\n",
      "<div>\n\n" + kLong + "\n",
      "x <object> y\n\n> q\r\n",
      std::string(62, 'y') + "\n\n" + std::string(63, 'y') + "\n\n" + std::string(64, 'y'),
  };
  std::mt19937_64 rng(20261223);
  std::vector<std::string> docs(std::begin(kDocs), std::end(kDocs));
  // Pieces long enough that the rest of the HTML is made as it comes.
  std::string& huge = docs.emplace_back();
  while (huge.size() < (size_t{5} << 20)) huge += "a *b* &amp; <i>c</i> `d`\n\n> e\n";
  for (int i = 0; i < 300; ++i) docs.push_back(randomMarkdown(rng, 1 + rng() % 40));
  for (const std::string& doc : docs) {
    for (uint32_t extensions : {uint32_t{0}, md::kGitHub}) {
      const md::BlockRanges blocks(doc, nullptr, extensions);
      driver::PartHTML html(doc);
      Keep keep(html);
      std::string rest;
      blocks.render(blocks.whole(), rest, keep);
      keep.markup(rest);
      const bool opens = html.opens();
      const bool closes = html.closes();
      const std::string want = driver::engine(doc, extensions);
      ASSERT_EQ(html.html(), want) << doc;
      EXPECT_EQ(opens, md::BlockRanges::opensAtBlock(want)) << doc;
      EXPECT_EQ(closes, md::BlockRanges::closesAtBlock(want)) << doc;
    }
  }
}

// The routes write a guess's output as they go when the Markdown holds no
// end tag of an element that the sanitizer removes with its content, taking
// it that the engine's HTML then holds none either: its own tags name no
// such element, and it writes every "<" of text, code, titles and URLs
// escaped. Markdown made of pieces of such end tags, with the escapes,
// references, containers and code that could make one, never makes one.
TEST(Direct, TheEngineMakesNoSkippedEndTheMarkdownLacks) {
  // Almost an end tag: "<" and "/" apart or written another way, a name,
  // and what may end it.
  constexpr std::string_view kOpen[] = {"&lt;/", "&#60;/", "&#x3C;/", "\\</", "<\\/", "`</`",
                                        "<",     "/",      "<\n/",    "</",   "[</]", "<</"};
  constexpr std::string_view kName[] = {"object", "SCRIPT", "Style", "title", "obj", "ſcript"};
  constexpr std::string_view kEnd[] = {">", " ", "\n", "/", "", "`", "&gt;", "\\>"};
  // And around it: containers, code, links, raw HTML, references, line
  // ends, NUL and the profile's constructs.
  constexpr std::string_view kAround[] = {
      " ",   "\n",    "\n\n",   "> ",     "- ",    "1. ",       "    ",  "\t",  "`",
      "```", "~~~",   "\\",     "[",      "](",    ")",         "![",    "]: ", "<!--",
      "-->", "<div>", "<a b='", "'",      "\"",    "\0",        "\r",    "*",   "~~",
      "|",   "|-|\n", "[^n]",   "[^n]: ", "www.x", "http://x/", "a@b.c", "<x ", "&",
  };
  const sanitizer::Policy ugc = sanitizer::UGCPolicy();
  std::mt19937_64 rng(2026);
  size_t read = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string doc;
    const size_t n = 1 + rng() % 30;
    for (size_t k = 0; k < n; ++k) {
      if (rng() % 3 == 0) {
        doc += kOpen[rng() % std::size(kOpen)];
        doc += kName[rng() % std::size(kName)];
        doc += kEnd[rng() % std::size(kEnd)];
      } else {
        doc += kAround[rng() % std::size(kAround)];
      }
    }
    if (ugc.mayHoldSkippedEnd(doc)) continue;
    ++read;
    for (uint32_t extensions : {uint32_t{0}, md::kGitHub}) {
      ASSERT_FALSE(ugc.mayHoldSkippedEnd(driver::engine(doc, extensions))) << extensions << doc;
    }
  }
  EXPECT_GT(read, 5000u);
}

}  // namespace
