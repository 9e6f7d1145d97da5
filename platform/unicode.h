// SPDX-License-Identifier: MIT
// Unicode helpers over UTF-8 byte strings: simple lower-case mapping and
// White_Space trimming. Bytes that are not valid UTF-8 pass through unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Appends `s` to `out` with every code point replaced by its Unicode simple
// lower-case mapping. Invalid UTF-8 bytes are copied as they are, one by one.
void appendSimpleLower(std::string_view s, std::string& out);
std::string simpleLower(std::string_view s);

// `s` without the Unicode White_Space code points at either end.
std::string_view trimWhiteSpace(std::string_view s);

// Whether `cp` has the Unicode White_Space property (U+001C-U+001F do not).
bool isWhiteSpace(char32_t cp) noexcept;

// The code point that a well-formed UTF-8 sequence at the start of `s`
// encodes, and its length; length 0 when `s` starts with no such sequence
// (an empty text, a stray or truncated byte, an overlong form, a surrogate, or
// a value above U+10FFFF).
struct Utf8Char {
  char32_t cp = 0;
  size_t len = 0;
};
Utf8Char decodeUtf8(std::string_view s) noexcept;

// Appends the UTF-8 encoding of code point `cp` (which must be a scalar value).
void appendUtf8(char32_t cp, std::string& out);

}  // namespace platform
