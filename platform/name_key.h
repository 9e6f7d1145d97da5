// SPDX-License-Identifier: MIT
// A short name as two machine words: its bytes, zero-padded to fifteen,
// then its length in the sixteenth byte. Tables keyed by tag name compare a
// key in two word compares instead of a byte loop, and the tokenizer makes
// the key of a name it has just read from one load of sixteen bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

struct NameKey {
  static constexpr size_t kMax = 15;  // longer names have no key

  uint64_t lo = 0, hi = 0;  // both 0: no key (a key's length byte is never 0)

  bool empty() const noexcept { return hi == 0; }

  // The key of `name`, or none when it is empty or longer than kMax.
  // `sixteenReadable`: sixteen bytes from name.data() may be read, which
  // takes one load instead of a copy of the name's length.
  static NameKey of(std::string_view name, bool sixteenReadable) noexcept {
    const size_t n = name.size();
    if (n == 0 || n > kMax) return {};
    unsigned char b[16] = {};
#if defined(__SSE2__)
    if (sixteenReadable) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.data()));
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask + 16 - n));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm_and_si128(v, m));
    } else {
      std::memcpy(b, name.data(), n);
    }
#else
    (void)sixteenReadable;
    std::memcpy(b, name.data(), n);
#endif
    b[15] = static_cast<unsigned char>(n);
    NameKey k;
    std::memcpy(&k.lo, b, 8);
    std::memcpy(&k.hi, b + 8, 8);
    return k;
  }

  friend bool operator==(const NameKey& a, const NameKey& b) noexcept {
    return ((a.lo ^ b.lo) | (a.hi ^ b.hi)) == 0;
  }

 private:
  // From kMask + 16 - n: n bytes of 0xFF, then zeros.
  static constexpr unsigned char kMask[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
  };
};

}  // namespace platform
