// SPDX-License-Identifier: MIT
// ASCII byte classes shared by the parsers: byte sets built from strings, the
// letter, digit and case tests and hex digit values. No byte above 0x7F is
// in any of them.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

namespace platform {

inline constexpr std::string_view kAsciiAlpha =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kAsciiDigit = "0123456789";

// A table of 256 flags, one per byte value.
using ByteSet = std::array<bool, 256>;

// The set of every byte in any of `parts`.
constexpr ByteSet byteSet(std::initializer_list<std::string_view> parts) {
  ByteSet t{};
  for (std::string_view part : parts) {
    for (char c : part) t[static_cast<unsigned char>(c)] = true;
  }
  return t;
}

inline constexpr ByteSet kAsciiAlnum = byteSet({kAsciiAlpha, kAsciiDigit});

constexpr bool isAsciiAlnum(char c) noexcept { return kAsciiAlnum[static_cast<unsigned char>(c)]; }
constexpr bool isAsciiAlpha(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool isAsciiUpper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
// The letter's lower case; any other byte as it is.
constexpr char asciiLower(char c) noexcept {
  return isAsciiUpper(c) ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The value of a hex digit, or -1 for any other byte.
constexpr int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace platform
