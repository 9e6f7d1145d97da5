// SPDX-License-Identifier: MIT
// The handler's routes for large documents: the engine renders on one
// thread and hands its HTML in pieces to the sanitizer on the other, or
// several threads each render and sanitize parts of the document. Whatever
// the pieces or parts, the bytes are those of the one-thread route; that
// includes the rare documents where the sanitizer has to start over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "driver/filter.h"
#include "markdown/markdown.h"
#include "test_text.h"

namespace {

std::string piped(std::string_view markdown, size_t pieceSize) {
  std::string out;
  driver::filterPipedTo(markdown, pieceSize, [&out](std::string_view s) { out += s; });
  return out;
}

std::string inParts(std::string_view markdown, size_t threads, size_t partWeight) {
  std::string out;
  driver::filterPartsTo(markdown, threads, partWeight, [&out](std::string_view s) { out += s; });
  return out;
}

const std::string mixed = testtext::repeat(
    "# T\n\n- a *b* `c`\n- [d](/e \"f\") <b>g</b>\n\n> q &amp; <!-- c -->\n\n    code\n\n", 300);

TEST(Threads, PipedFilterGivesTheBytesOfOneThread) {
  const std::string kDocs[] = {
      "",
      " \n\t ",
      mixed,
      testtext::repeat("- a\n", 5000),
      // Unclosed: the sanitizer guesses and holds its output to the end.
      "x <object> y\n\n" + mixed,
      // Closed after all: the guess fails and the one-thread route gives
      // the rest.
      "x <object> y\n\n" + mixed + "\n\n</object> z\n\n" + mixed,
      "<div title=\"\n\n" + mixed,  // HTML that swallows what follows
      "<script>\n\n" + mixed,
  };
  for (const std::string& doc : kDocs) {
    const std::string want = driver::filter(doc);
    for (size_t piece : {size_t{1}, size_t{100}, size_t{1} << 16}) {
      EXPECT_EQ(piped(doc, piece), want) << doc.substr(0, 30) << " in pieces of " << piece;
    }
  }
}

// Parts of a few blocks each, so that every kind of block boundary is a
// cut, and raw HTML that leaves the sanitizer's pass in each of its states
// at one.
TEST(Threads, FilterInPartsGivesTheBytesOfOneThread) {
  const std::string kDocs[] = {
      "",
      mixed,
      testtext::repeat("- a\n", 2000),
      // Lists cut between items: loose, ordered, nested, and with raw HTML
      // left open in an item.
      testtext::repeat("3. a\n\n   b\n\n", 300),
      testtext::repeat("- a\n  - b\n    * c\n", 300),
      testtext::repeat("- <div>x\n- <script>y\n- z\n", 200) + "\n\n# end\n",
      // A definition at the end serves a link at the start.
      "[a]\n\n" + mixed + "\n[a]: /u \"t\"\n",
      // Unclosed skipping elements: one early, then one in each part.
      "x <object> y\n\n" + mixed,
      testtext::repeat("p <object> q\n\n# h\n\n", 200),
      // Closed after all, in a later part: everything from it is redone.
      "x <object> y\n\n" + mixed + "\n\n</object> z\n\n" + mixed,
      "x <object> y\n\n" + mixed + "\n\n<script>s</script></object> z\n\n" + mixed,
      // Stray end tags with nothing open: dropped, whatever the part.
      testtext::repeat("a </object> b\n\n- c\n\n", 200),
      // Elements left open, and raw text and attributes that run on.
      testtext::repeat("<b>x\n\n", 300),
      "<div title=\"\n\n" + mixed,
      "<script>\n\n" + mixed,
      // Raw text left open in one part, and bytes that would end it in a
      // later one where a new pass reads no end tag.
      "x <script> y\n\n" + mixed + "\n\n<!-- </script> -->\n\n" + mixed,
      "<textarea>\n\n" + mixed + "\n\n</textarea>\n\n" + mixed,
      testtext::repeat("<style>s\n\n</style>\n\n# h\n\n", 200),
      "<a href=\"x\">\n\n" + mixed,
  };
  for (const std::string& doc : kDocs) {
    const std::string want = driver::filter(doc);
    for (size_t threads : {size_t{1}, size_t{2}, size_t{4}}) {
      for (size_t weight : {size_t{1}, size_t{200}, size_t{1} << 12}) {
        EXPECT_EQ(inParts(doc, threads, weight), want)
            << doc.substr(0, 30) << " on " << threads << " threads in parts of " << weight;
      }
    }
  }
}

// A content-skipping element left open and never closed, which the
// sanitizer guesses over. With no end tag of such an element in the
// Markdown, the guess cannot fail: every route writes its output as it goes
// instead of holding it to the end, in the same bytes. With one, whether it
// closes the element far on, or closes raw text, or only stands in code, or
// with bytes that only look like one, the bytes are still the same.
TEST(Threads, AGuessThatCannotFailStreams) {
  const std::string big = testtext::repeat(mixed, 8);
  const std::string open = "x <object> y\n\n" + big;
  const struct {
    std::string doc;
    bool streams;
  } kCases[] = {
      {open, true},
      {open + "\n\n</objects> &lt;/object&gt; </ object>\n\n" + big, true},
      {"<script>s</script>\n\n" + open, false},
      {open + "\n\n</object> z\n\n" + big, false},
      {open + "\n\n<p></OBJECT\n>z\n\n" + big, false},
      {open + "\n\n</script> z\n\n" + big, false},
      {open + "\n\n<script>s</script> `</object>`\n\n" + big, false},
      {open + "\n\n> <b>\n> </object\n\n" + big, false},
  };
  struct Got {
    std::string out;
    size_t largest = 0;  // the largest piece written
  };
  const auto sink = [](Got& g) {
    return [&g](std::string_view s) {
      g.out += s;
      g.largest = std::max(g.largest, s.size());
    };
  };
  for (const auto& c : kCases) {
    const std::string want = driver::filter(c.doc);
    Got direct, pieces, pipe, parts;
    driver::filterSerialTo(c.doc, true, sink(direct));
    driver::filterSerialTo(c.doc, false, sink(pieces));
    driver::filterPipedTo(c.doc, size_t{1} << 16, sink(pipe));
    driver::filterPartsTo(c.doc, 4, size_t{1} << 12, sink(parts));
    const std::string_view head = std::string_view(c.doc).substr(0, 40);
    for (const Got* g : {&direct, &pieces, &pipe, &parts}) EXPECT_EQ(g->out, want) << head;
    if (c.streams) {
      // Held, the output after the guess would come in one piece.
      for (const Got* g : {&direct, &pieces, &pipe}) EXPECT_LT(4 * g->largest, want.size()) << head;
    }
  }
}

// The two routes with the GitHub-style profile on.
std::string pipedWithProfile(std::string_view markdown, size_t pieceSize) {
  std::string out;
  driver::filterPipedTo(
      markdown, pieceSize, [&out](std::string_view s) { out += s; }, md::kGitHub);
  return out;
}

std::string inPartsWithProfile(std::string_view markdown, size_t threads, size_t partWeight) {
  std::string out;
  driver::filterPartsTo(
      markdown, threads, partWeight, [&out](std::string_view s) { out += s; }, md::kGitHub);
  return out;
}

// The same routes with the GitHub-style profile on and its policy: its
// constructs on both sides of every cut, raw HTML inside them, and a
// document with footnotes, whose notes come at the end and whose numbers
// follow first use.
TEST(Threads, ProfileRoutesGiveTheBytesOfOneThread) {
  const std::string gfm = testtext::repeat(
      "~~a~~ www.x.example b@c.example\n\n```js\nx <b>\n```\n\n| a | b |\n|---|:-:|\n"
      "| <i>c</i> | `d\\|` |\n\n- [x] e\n- [ ] f <input type=text>\n\n",
      100);
  const std::string kDocs[] = {
      gfm,
      "x[^1]\n\n" + gfm + "[^1]: a note <object>\n\n    more\n",
      "x <object> y\n\n" + gfm,
      "```\n" + gfm,  // a fence that runs to the end
      // References all through, a note written before it is first used.
      testtext::repeat(gfm.substr(0, 300) + "a[^2] `[^1]` b[^1]\n\n", 30) + "[^1]: one[^2]\n" +
          "[^2]: two <b>b</b>\n",
  };
  for (const std::string& doc : kDocs) {
    const std::string want = driver::filter(doc, md::kGitHub);
    for (size_t piece : {size_t{1}, size_t{100}, size_t{1} << 16}) {
      EXPECT_EQ(pipedWithProfile(doc, piece), want)
          << doc.substr(0, 30) << " in pieces of " << piece;
    }
    for (size_t threads : {size_t{1}, size_t{2}, size_t{4}}) {
      for (size_t weight : {size_t{1}, size_t{200}, size_t{1} << 12}) {
        EXPECT_EQ(inPartsWithProfile(doc, threads, weight), want)
            << doc.substr(0, 30) << " on " << threads << " threads in parts of " << weight;
      }
    }
  }
}

}  // namespace
