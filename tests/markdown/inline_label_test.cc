// SPDX-License-Identifier: MIT
// Reference labels long enough to be looked up by hash: they must find
// exactly the definitions that the rule finds (the label rebuilt across line
// breaks, lower-cased, then compared), however they are spelled.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>

#include "markdown/markdown.h"
#include "platform/unicode.h"
#include "test_text.h"

namespace md {
namespace {

std::string html(const std::string& in) { return Run(in, {WithNoExtensions()}); }

// Whether `query`, written as a shortcut link after a definition of `label`,
// links to it. Eight backticks that nothing closes come first: the scans
// from their offsets read the paragraph eight times, more than the parser
// reads by itself (four times), so the label is looked up by its hash.
bool links(const std::string& label, const std::string& query) {
  const std::string spent(8, '`');
  return html("[" + label + "]: /u\n\n" + spent + " [" + query + "]").find("<a href=\"/u\">") !=
         std::string::npos;
}

// The label a link text stands for, by the rule: a line break becomes one
// space, or nothing after a space; then the simple lower-case mapping.
std::string ruleKey(const std::string& text) {
  return platform::simpleLower(testtext::joinLabelLines(text));
}

const std::string kLong = "The Quick Brown Fox Jumps Over The Lazy Dog Again";

TEST(LongLabels, MatchLikeTheRule) {
  const struct {
    std::string label, query;
    bool match;
  } kCases[] = {
      {kLong, kLong, true},
      {kLong, "the quick brown fox jumps over the lazy dog again", true},
      {kLong, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AGAIN", true},
      {kLong, "the quick brown fox jumps over the lazy dog agai", false},
      {kLong, "he quick brown fox jumps over the lazy dog again", false},
      {kLong, "the quick brown fox jumps over the lazy cog again", false},
      {kLong, "the quick brown fox jumps over the  lazy dog again", false},
      // Line breaks in the text become spaces, or vanish after a space.
      {kLong, "the quick brown fox\njumps over the lazy dog again", true},
      {kLong, "the quick brown fox \njumps over the lazy dog again", true},
      {kLong, "the quick brown fox\n jumps over the lazy dog again", false},
      // Non-ASCII capitals map by the Unicode tables.
      {"\xC3\x84\xC3\x96\xC3\x9C " + kLong, "\xC3\xA4\xC3\xB6\xC3\xBC " + kLong, true},
      {"\xC3\xA4\xC3\xB6\xC3\xBC " + kLong, "\xC3\x84\xC3\x96\xC3\x9C " + kLong, true},
      // Bytes that are not UTF-8 match only themselves.
      {"\xFF\xC3 " + kLong, "\xFF\xC3 " + kLong, true},
      {"\xFF\xC3 " + kLong, "\xFE\xC3 " + kLong, false},
  };
  for (const auto& c : kCases) EXPECT_EQ(links(c.label, c.query), c.match) << c.query;
}

TEST(LongLabels, RandomSpellingsAgreeWithTheRule) {
  const std::string kPieces[] = {"a",        "A",        "b",        "B",        " ", "\n",
                                 " \n",      "\xC3\x84", "\xC3\xA4", "\xC4\xB0", "i", "\xFF",
                                 "\xE2\x82", "1",        "Z",        "z"};
  std::mt19937 rng(7);
  auto piece = [&] { return kPieces[rng() % std::size(kPieces)]; };
  int matches = 0, misses = 0;
  for (int round = 0; round < 3000; round++) {
    std::string base;
    size_t n = 30 + rng() % 30;
    for (size_t i = 0; i < n; i++) base += piece();
    // A definition label holds no line break of its own.
    std::string label;
    for (char c : base) label += c == '\n' ? 'q' : c;
    if (label.front() == ' ' || label.back() == ' ') label = "x" + label + "x";
    std::string query = label;
    // Respell: flip the case of ASCII letters, swap line breaks in.
    for (char& c : query) {
      if (rng() % 4 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (rng() % 8 == 0 && c == ' ') c = '\n';
    }
    if (rng() % 3 == 0) query[rng() % query.size()] = 'b';
    // Texts that the link rule cannot take whole are not labels at all.
    if (query.find_first_of("[]\\`<*_&!") != std::string::npos) continue;
    if (query.front() == '\n' || query.back() == '\n') continue;
    // Nor are texts that a blank line cuts into two paragraphs.
    if (RE2::PartialMatch(query, R"(\n *\n)")) continue;
    bool want = ruleKey(query) == platform::simpleLower(label);
    (want ? matches : misses)++;
    EXPECT_EQ(links(label, query), want) << round << ": [" << label << "] [" << query << "]";
  }
  // Both answers must have been exercised often.
  EXPECT_GT(matches, 300);
  EXPECT_GT(misses, 300);
}

}  // namespace
}  // namespace md
