// SPDX-License-Identifier: MIT
// The name memo gives every name its own answer, also names that share a
// slot, names that differ only in a NUL byte, and names too long to keep,
// and asks again only for what it does not hold.
#include "sanitizer/name_memo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sanitizer {
namespace {

using namespace std::string_literals;

TEST(NameMemo, EveryNameItsOwnAnswer) {
  NameMemo<int> memo;
  std::map<std::string, int> asked;
  const auto answer = [&](std::string_view n) {
    ++asked[std::string(n)];
    return static_cast<int>(n.size() * 1000 + static_cast<unsigned char>(n.back()));
  };
  // More names than slots, so that many share one.
  std::vector<std::string> names = {"a\0"s, "a", "h6", "hr", "abcdefghijklmnop"};
  for (int i = 0; i < 600; ++i) names.push_back("n" + std::to_string(i));
  for (int round = 0; round < 2; ++round) {
    for (const std::string& n : names) EXPECT_EQ(memo.get(n, answer), answer(n)) << n;
  }
  // A name asked for twice in a row is found the second time.
  asked.clear();
  memo.get("strong", answer);
  memo.get("strong", platform::NameKey::of("strong", false), answer);
  EXPECT_EQ(asked["strong"], 1);
}

}  // namespace
}  // namespace sanitizer
