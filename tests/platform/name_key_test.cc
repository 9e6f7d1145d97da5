// SPDX-License-Identifier: MIT
// Name keys: equal exactly when the names are, whichever way they were
// made, and none for names too long or empty.
#include "platform/name_key.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace platform {
namespace {

using namespace std::string_literals;

// The key made by the one load from a buffer with other bytes after the
// name, and by the copy of the name alone.
NameKey loaded(std::string_view name) {
  const std::string buf = std::string(name) + "zzzzzzzzzzzzzzzz";
  return NameKey::of(std::string_view(buf).substr(0, name.size()), true);
}

TEST(NameKey, EqualExactlyForEqualNames) {
  const std::string kNames[] = {
      "a",
      "b",
      "a\0"s,
      "\0"s,
      "ab",
      "ba",
      "abcdefg",
      "abcdefgh",
      "abcdefgh\0"s,
      "abcdefghi",
      "abcdefghijklmno",
      "abcdefghijklmnp",
      "blockquote",
  };
  for (const std::string& x : kNames) {
    EXPECT_FALSE(NameKey::of(x, false).empty()) << x;
    EXPECT_EQ(loaded(x), NameKey::of(x, false)) << x;
    for (const std::string& y : kNames) {
      EXPECT_EQ(NameKey::of(x, false) == NameKey::of(y, false), x == y) << x << " / " << y;
    }
  }
  EXPECT_TRUE(NameKey::of("", false).empty());
  EXPECT_TRUE(NameKey::of("abcdefghijklmnop", false).empty());  // sixteen bytes
  EXPECT_TRUE(loaded("abcdefghijklmnop").empty());
}

}  // namespace
}  // namespace platform
