// SPDX-License-Identifier: MIT
// Unicode helpers over UTF-8 byte strings. Only well-formed UTF-8 (the
// Unicode standard's table of well-formed byte sequences) is decoded; every
// other byte is taken as it is, one at a time, so that a label with stray
// bytes always maps to the same bytes.
#include "platform/unicode.h"

#include <utf8proc.h>

#include <array>

namespace platform {
namespace {

// White_Space code points, as inclusive ranges (Unicode PropList.txt).
constexpr std::pair<char32_t, char32_t> kWhiteSpace[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

constexpr auto kAsciiWhiteSpace = [] {
  std::array<bool, 128> t{};
  for (auto [lo, hi] : kWhiteSpace) {
    for (char32_t c = lo; c <= hi && c < 128; ++c) t[c] = true;
  }
  return t;
}();

constexpr bool isContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Length of the White_Space code point that ends `s`, or 0. Every one of
// them takes one, two or three bytes in UTF-8.
size_t whiteSpaceSuffix(std::string_view s) noexcept {
  if (s.empty()) return 0;
  const auto last = static_cast<unsigned char>(s.back());
  if (last < 0x80) return kAsciiWhiteSpace[last] ? 1 : 0;
  for (size_t n = 2; n <= 3 && n <= s.size(); ++n) {
    Utf8Char c = decodeUtf8(s.substr(s.size() - n));
    if (c.len == n) return isWhiteSpace(c.cp) ? n : 0;
  }
  return 0;
}

// Length of the White_Space code point that starts `s`, or 0.
size_t whiteSpacePrefix(std::string_view s) noexcept {
  if (s.empty()) return 0;
  const auto first = static_cast<unsigned char>(s.front());
  if (first < 0x80) return kAsciiWhiteSpace[first] ? 1 : 0;
  Utf8Char c = decodeUtf8(s);
  return c.len != 0 && isWhiteSpace(c.cp) ? c.len : 0;
}

}  // namespace

Utf8Char decodeUtf8(std::string_view s) noexcept {
  if (s.empty()) return {};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  // The lead byte gives the length and the range allowed for the second byte,
  // which is what excludes overlong forms, surrogates and values past U+10FFFF.
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {};
  }
  if (s.size() < len) return {};
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < lo || b1 > hi) return {};
  cp = (cp << 6) | (b1 & 0x3F);
  for (size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!isContinuation(b)) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

bool isWhiteSpace(char32_t cp) noexcept {
  for (auto [lo, hi] : kWhiteSpace) {
    if (cp < lo) return false;
    if (cp <= hi) return true;
  }
  return false;
}

void appendSimpleLower(std::string_view s, std::string& out) {
  out.reserve(out.size() + s.size());
  size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII that lower-casing leaves alone are copied whole.
    size_t run = i;
    while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80 &&
           !(s[run] >= 'A' && s[run] <= 'Z')) {
      ++run;
    }
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {  // an ASCII capital
      out += static_cast<char>(b + ('a' - 'A'));
      ++i;
      continue;
    }
    Utf8Char c = decodeUtf8(s.substr(i));
    if (c.len == 0) {  // not well-formed: this byte as it is
      out += s[i];
      ++i;
      continue;
    }
    const utf8proc_int32_t lower = utf8proc_tolower(static_cast<utf8proc_int32_t>(c.cp));
    if (static_cast<char32_t>(lower) == c.cp) {
      out.append(s.data() + i, c.len);
    } else {
      appendUtf8(static_cast<char32_t>(lower), out);
    }
    i += c.len;
  }
}

std::string simpleLower(std::string_view s) {
  std::string out;
  appendSimpleLower(s, out);
  return out;
}

std::string_view trimWhiteSpace(std::string_view s) {
  while (size_t n = whiteSpacePrefix(s)) s.remove_prefix(n);
  while (size_t n = whiteSpaceSuffix(s)) s.remove_suffix(n);
  return s;
}

void appendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    const char b[] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    const char b[] = {static_cast<char>(0xE0 | (cp >> 12)),
                      static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[] = {
        static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

}  // namespace platform
