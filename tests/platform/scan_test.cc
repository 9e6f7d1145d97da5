// SPDX-License-Identifier: MIT
// The set scan finds what a byte-by-byte loop finds, from every start, in
// texts of every length around the sixteen-byte steps, with a byte of the
// set at every place, at none, or at two.
#include "platform/scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
namespace {

size_t plainFind(std::string_view s, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == '<' || s[i] == '&' || s[i] == '\r') return i;
  }
  return s.size();
}

TEST(FindFirstOf, FindsWhatAByteLoopFinds) {
  for (size_t n = 0; n <= 50; ++n) {
    // npos: no byte of the set; else one at `a`, and one at `a + 5`.
    for (size_t a = 0; a <= n; ++a) {
      std::string s(n, 'x');
      if (a < n) s[a] = "<&\r"[a % 3];
      if (a + 5 < n) s[a + 5] = '&';
      for (size_t from = 0; from <= n; ++from) {
        ASSERT_EQ((findFirstOf<'<', '&', '\r'>(s, from)), plainFind(s, from))
            << "n=" << n << " a=" << a << " from=" << from;
      }
    }
  }
}

}  // namespace
}  // namespace platform
