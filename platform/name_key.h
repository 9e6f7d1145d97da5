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
    NameKey k;
#if defined(__SSE2__)
    if (sixteenReadable) {
      // Both words straight from the register: a store of the sixteen
      // bytes, a store of the length byte and a load across the two would
      // wait for the stores to retire.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.data()));
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask + 16 - n));
      const __m128i w = _mm_and_si128(v, m);
      k.lo = static_cast<uint64_t>(_mm_cvtsi128_si64(w));
      k.hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(w, w)));
      // The sixteenth byte, the top one of the little-endian high word, is
      // zero so far (n <= 15): the length goes there.
      k.hi |= static_cast<uint64_t>(n) << 56;
      return k;
    }
#else
    (void)sixteenReadable;
#endif
    copyWords(name, k);
    return k;
  }

  friend bool operator==(const NameKey& a, const NameKey& b) noexcept {
    return ((a.lo ^ b.lo) | (a.hi ^ b.hi)) == 0;
  }

 private:
  // The name's bytes and its length into the two words.
  static void copyWords(std::string_view name, NameKey& k) noexcept {
    unsigned char b[16] = {};
    std::memcpy(b, name.data(), name.size());
    b[15] = static_cast<unsigned char>(name.size());
    std::memcpy(&k.lo, b, 8);
    std::memcpy(&k.hi, b + 8, 8);
  }

  // From kMask + 16 - n: n bytes of 0xFF, then zeros.
  static constexpr unsigned char kMask[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
  };
};

}  // namespace platform
