// SPDX-License-Identifier: MIT
// The handler's two-thread route for large documents: the engine renders
// on one thread and hands its HTML in pieces to the sanitizer on the other.
// Whatever the pieces, the bytes are those of the one-thread route; that
// includes the rare documents where the sanitizer has to start over.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "driver/filter.h"
#include "test_text.h"

namespace {

std::string piped(std::string_view markdown, size_t pieceSize) {
  std::string out;
  driver::filterPipedTo(markdown, pieceSize, [&out](std::string_view s) { out += s; });
  return out;
}

TEST(Threads, PipedFilterGivesTheBytesOfOneThread) {
  const std::string mixed = testtext::repeat(
      "# T\n\n- a *b* `c`\n- [d](/e \"f\") <b>g</b>\n\n> q &amp; <!-- c -->\n\n    code\n\n", 300);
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

}  // namespace
