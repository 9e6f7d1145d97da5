// SPDX-License-Identifier: MIT
// Decoding of HTML character references by the HTML standard's
// "character reference state" and the states after it. A reference is read
// in one forward step, never longer than the longest name in the table, so
// decoding a text costs time linear in its length.
#include "platform/entities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/ascii.h"
#include "platform/unicode.h"

namespace platform {
namespace {

// The HTML standard's replacements for numeric references to C1 controls
// (the code points windows-1252 puts printable characters at); 0 leaves the
// code point as it is.
constexpr auto kC1Replacements = [] {
  constexpr std::pair<char32_t, char32_t> kPairs[] = {
      {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
      {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160},
      {0x8B, 0x2039}, {0x8C, 0x0152}, {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019},
      {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
      {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153},
      {0x9E, 0x017E}, {0x9F, 0x0178},
  };
  std::array<char32_t, 0x20> t{};
  for (auto [from, to] : kPairs) t[from - 0x80] = to;
  return t;
}();

// Anything above this is out of range; accumulation stops growing there, so
// "&#9999999999;" cannot overflow.
constexpr char32_t kBeyondUnicode = 0x110000;

// The HTML standard's "numeric character reference end state": the code
// point a reference to `value` stands for.
char32_t numericValue(char32_t value) noexcept {
  if (value == 0 || value >= kBeyondUnicode || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0xFFFD;
  }
  if (value >= 0x80 && value <= 0x9F && kC1Replacements[value - 0x80] != 0) {
    return kC1Replacements[value - 0x80];
  }
  return value;
}

// "&#" decimal or "&#x"/"&#X" hex digits, ended by the first byte that is not
// a digit of the base; a ";" there belongs to the reference. s[0..1] is "&#".
size_t numericReference(std::string_view s, std::string& out) {
  size_t i = 2;
  const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
  if (hex) ++i;
  const size_t digits = i;
  char32_t value = 0;
  for (; i < s.size(); ++i) {
    int d = hex ? hexValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
    if (value > kBeyondUnicode) value = kBeyondUnicode;
  }
  if (i == digits) return 0;  // "&#;", "&#x;": no digits, no reference
  if (i < s.size() && s[i] == ';') ++i;
  appendUtf8(numericValue(value), out);
  return i;
}

// "&" and a name from the table: the whole alphanumeric run with its ";" when
// the table has it, otherwise the longest legacy name that prefixes the run.
size_t namedReference(std::string_view s, RefContext ctx, std::string& out) {
  size_t run = 0;
  while (run < kMaxCharRefName && 1 + run < s.size() && isAsciiAlnum(s[1 + run])) ++run;
  if (run == 0) return 0;
  if (1 + run < s.size() && s[1 + run] == ';') {
    if (std::string_view v = namedCharRef(s.substr(1, run + 1)); !v.empty()) {
      out += v;
      return run + 2;
    }
  }
  for (size_t len = std::min(run, kMaxLegacyCharRefName); len > 0; --len) {
    std::string_view v = namedCharRef(s.substr(1, len));
    if (v.empty()) continue;
    // In attribute values the standard keeps a legacy name as written when
    // it runs on into "=" or an alphanumeric, as in "?a=1&copy=2".
    if (ctx == RefContext::kAttribute && 1 + len < s.size() &&
        (s[1 + len] == '=' || isAsciiAlnum(s[1 + len]))) {
      return 0;
    }
    out += v;
    return 1 + len;
  }
  return 0;
}

}  // namespace

size_t decodeCharRef(std::string_view s, RefContext ctx, std::string& out) {
  if (s.size() < 2 || s[0] != '&') return 0;
  if (s[1] == '#') return numericReference(s, out);
  return namedReference(s, ctx, out);
}

void decodeCharRefs(std::string_view s, RefContext ctx, std::string& out) {
  size_t i = 0;
  while (i < s.size()) {
    const void* amp = std::memchr(s.data() + i, '&', s.size() - i);
    if (amp == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(amp) - s.data());
    out.append(s.data() + i, at - i);
    const size_t n = decodeCharRef(s.substr(at), ctx, out);
    if (n == 0) {
      out += '&';
      i = at + 1;
    } else {
      i = at + n;
    }
  }
  out.append(s.data() + i, s.size() - i);
}

}  // namespace platform
