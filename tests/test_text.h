// SPDX-License-Identifier: MIT
// Small text helpers shared by the test suites.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace testtext {

// `s` written `n` times.
inline std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; i++) out += s;
  return out;
}

// A link text with its line breaks rebuilt as a reference label has them,
// written apart from the engine as the tests' oracle: a line break becomes
// one space, or nothing after a space. (Lower-casing comes after.)
inline std::string joinLabelLines(std::string_view text) {
  std::string l;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\n') {
      l += text[i];
    } else if (i == 0 || text[i - 1] != ' ') {
      l += ' ';
    }
  }
  return l;
}

// A heap copy of exactly the bytes of `s`, nothing after them, so that
// AddressSanitizer reports any read past the end. (A std::string has a
// terminating NUL and often spare capacity, which hide such reads.)
class ExactCopy {
 public:
  explicit ExactCopy(std::string_view s)
      : bytes_(new char[s.empty() ? 1 : s.size()]), size_(s.size()) {
    std::memcpy(bytes_.get(), s.data(), s.size());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

}  // namespace testtext
