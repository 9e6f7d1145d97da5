// SPDX-License-Identifier: MIT
// The set scans find what a byte-by-byte loop finds, from every start, in
// texts of every length around the sixteen-byte steps, with a byte of the
// set at every place, at none, or at two; and escaping that refuses a CR
// escapes as the plain escaping does, or leaves the output as it was.
#include "platform/scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/html_canonical.h"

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
      // Every index in order, and none after a call says stop.
      std::string seen;
      for (size_t i = plainFind(s, 0); i < n; i = plainFind(s, i + 1))
        seen += std::to_string(i) + ",";
      std::string got;
      EXPECT_TRUE((forEachOf<'<', '&', '\r'>(s, [&](size_t i) {
        got += std::to_string(i) + ",";
        return true;
      })));
      ASSERT_EQ(got, seen) << "n=" << n << " a=" << a;
      got.clear();
      EXPECT_EQ((forEachOf<'<', '&', '\r'>(s,
                                           [&](size_t i) {
                                             got += std::to_string(i) + ",";
                                             return false;
                                           })),
                a >= n);
      ASSERT_EQ(got, seen.substr(0, seen.find(',') + 1)) << "n=" << n << " a=" << a;
    }
  }
}

TEST(AppendEscapedNoCr, EscapesAsAppendEscapedOrRefusesACr) {
  const std::string kTexts[] = {
      "",     "a",  "<&>\"'", std::string(20, 'x') + "&",
      "a\nb", "\r", "a&b\rc", std::string(30, 'y') + "\r",
  };
  for (const std::string& text : kTexts) {
    std::string plain = "pre";
    appendEscaped(text, plain);
    std::string got = "pre";
    const bool taken = appendEscapedNoCr(text, got);
    EXPECT_EQ(taken, text.find('\r') == std::string::npos) << text;
    EXPECT_EQ(got, taken ? plain : "pre") << text;
  }
}

}  // namespace
}  // namespace platform
