// Small text builders shared by the test suites.
#pragma once

#include <cstddef>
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

}  // namespace testtext
