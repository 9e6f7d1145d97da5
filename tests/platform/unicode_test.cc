// SPDX-License-Identifier: MIT
// Simple lower-casing and White_Space trimming over UTF-8, including the
// byte sequences that are not well-formed and must pass through unchanged.
#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
namespace {

struct Case {
  std::string_view in;
  std::string_view want;
};

constexpr Case kLower[] = {
    {"", ""},
    {"Hello, WORLD [1]@Z", "hello, world [1]@z"},
    {"\xC3\x80\xC3\x9E\xC3\x9F", "\xC3\xA0\xC3\xBE\xC3\x9F"},  // À Þ ß
    {"\xC4\xB0", "i"},                                         // İ: simple, not i + U+0307
    {"\xE1\xBA\x9E", "\xC3\x9F"},                              // ẞ
    {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},                  // Σ has no final form here
    {"\xC7\x85", "\xC7\x86"},                                  // title case ǅ
    {"\xE2\x84\xAA", "k"},                                     // KELVIN SIGN, 3 bytes to 1
    {"\xC8\xBA", "\xE2\xB1\xA5"},                              // Ⱥ, 2 bytes to 3
    {"\xE1\x8E\xA0", "\xEA\xAD\xB0"},                          // Cherokee
    {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret, 4 bytes
    {"\xE2\x85\xA0", "\xE2\x85\xB0"},                          // ROMAN NUMERAL ONE
    {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},  // no case
    // Not well-formed: each byte stays, and what follows is still mapped.
    {"\xC0\x80Q", "\xC0\x80q"},                // overlong NUL
    {"\xC1\x81", "\xC1\x81"},                  // overlong "A"
    {"\xE0\x81\x81", "\xE0\x81\x81"},          // overlong
    {"\xED\xA0\x80Z", "\xED\xA0\x80z"},        // surrogate
    {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},  // above U+10FFFF
    {"\xF5\xC3\x80", "\xF5\xC3\xA0"},          // bad lead, then À
    {"\x80\xBF", "\x80\xBF"},                  // stray continuations
    {"\xE2\x82X", "\xE2\x82x"},                // truncated, then ASCII
    {"X\xC3", "x\xC3"},                        // truncated at the end
    {"\xC3\xC3\x80", "\xC3\xC3\xA0"},
};

TEST(SimpleLower, MapsEachCodePoint) {
  for (auto [in, want] : kLower) {
    const std::string heap(in);
    EXPECT_EQ(simpleLower(heap), want) << in;
    std::string out = "pre";
    appendSimpleLower(heap, out);
    EXPECT_EQ(std::string_view(out).substr(3), want) << in;
  }
}

constexpr Case kTrim[] = {
    {"", ""},
    {" \t\n\v\f\r", ""},
    {"  a b  ", "a b"},
    {"\xC2\x85\xC2\xA0x\xC2\xA0\xC2\x85", "x"},
    {"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x"},
    {"\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80x\xE3\x80\x80", "x"},
    {"\x1C\x1D x \x1E\x1F", "\x1C\x1D x \x1E\x1F"},  // information separators are not White_Space
    {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},              // ZERO WIDTH SPACE is not either
    {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
    {"\xA0x\xA0", "\xA0x\xA0"},      // Latin-1 NBSP byte, not UTF-8
    {"\x80\xA0 x", "\x80\xA0 x"},    // stray continuations are no space
    {"x\xE3\x80", "x\xE3\x80"},      // truncated U+3000
    {"x\xF0\xE3\x80\x80", "x\xF0"},  // bad lead, then U+3000
    {"\xC2\xA0", ""},
};

TEST(TrimWhiteSpace, BothEnds) {
  for (auto [in, want] : kTrim) {
    const std::string heap(in);
    EXPECT_EQ(trimWhiteSpace(heap), want) << in;
  }
}

// Every code point: the decoder accepts exactly the scalar values, in their
// shortest form, and White_Space holds exactly for the listed ones.
TEST(Utf8, DecodesEveryScalarValue) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // Encode by hand so that the check does not lean on the decoder's twin.
    unsigned char b[4];
    size_t n = 0;
    if (cp < 0x80) {
      b[n++] = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
      b[n++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      b[n++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      b[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      b[n++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      b[n++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      b[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    }
    if (cp >= 0x80) b[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    const std::string enc(reinterpret_cast<const char*>(b), n);
    Utf8Char c = decodeUtf8(enc);
    ASSERT_EQ(c.len, enc.size()) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(c.cp, cp) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Utf8, RejectsIllFormedSequences) {
  constexpr std::string_view kBad[] = {
      "",
      "\x80",
      "\xBF",
      "\xC0\x80",
      "\xC1\xBF",
      "\xC2",
      "\xC2\x41",
      "\xE0\x9F\xBF",
      "\xED\xA0\x80",
      "\xED\xBF\xBF",
      "\xEF\xBF",
      "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",
      "\xFF",
  };
  for (std::string_view bad : kBad) {
    const std::string heap(bad);
    EXPECT_EQ(decodeUtf8(heap).len, 0u) << bad;
  }
}

TEST(WhiteSpace, Property) {
  size_t count = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) count += isWhiteSpace(cp);
  EXPECT_EQ(count, 25u);  // White_Space has 25 code points
  for (char32_t cp : {0x1C, 0x1D, 0x1E, 0x1F, 0x200B, 0xFEFF, 0x180E}) {
    EXPECT_FALSE(isWhiteSpace(cp)) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Unicode, LongInputs) {
  std::string s(1 << 20, ' ');
  s += "x";
  s += std::string(1 << 20, '\t');
  EXPECT_EQ(trimWhiteSpace(s), "x");
  std::string ill;
  for (int i = 0; i < (1 << 18); ++i) ill += "\xE2\x82Q";
  std::string want;
  for (int i = 0; i < (1 << 18); ++i) want += "\xE2\x82q";
  EXPECT_EQ(simpleLower(ill), want);
}

TEST(Utf8, Encoding) {
  constexpr struct {
    char32_t cp;
    std::string_view utf8;
  } kCases[] = {
      {0x00, std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (auto [cp, utf8] : kCases) {
    std::string out;
    appendUtf8(cp, out);
    EXPECT_EQ(out, utf8) << static_cast<unsigned>(cp);
  }
}

}  // namespace
}  // namespace platform
