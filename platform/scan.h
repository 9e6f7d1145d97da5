// SPDX-License-Identifier: MIT
// Finding the next byte of a small set in a run of text, sixteen bytes a
// step where SSE2 is there (every x86-64 machine), one byte a step
// elsewhere. Escaping and the tokenizer's text scans spend most of their
// time passing over bytes that need nothing.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// Which bytes are in `Set`: one load a byte for the short loops below,
// instead of a compare for each byte of the set.
template <char... Set>
inline constexpr std::array<bool, 256> kInSet = [] {
  std::array<bool, 256> t{};
  ((t[static_cast<unsigned char>(Set)] = true), ...);
  return t;
}();

// The index of the first byte at or after `from` that is one of `Set`, or
// text.size() when there is none.
template <char... Set>
size_t findFirstOf(std::string_view text, size_t from) noexcept {
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Set)))), ...);
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
  // Fewer than sixteen bytes left of a text that has sixteen: one step over
  // its last sixteen, less the bytes before `i`, which were passed over.
  if (i < n && n >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Set)))), ...);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) >> (i - (n - 16));
    return mask != 0 ? i + static_cast<size_t>(__builtin_ctz(mask)) : n;
  }
#endif
  for (; i < n; ++i) {
    if (kInSet<Set...>[static_cast<unsigned char>(p[i])]) return i;
  }
  return n;
}

// Calls f(i) for the index i of each byte of `Set` in `text`, in order,
// until one call returns false; returns whether none did. A text with many
// such bytes is scanned once, not once from each of them.
template <char... Set, class F>
bool forEachOf(std::string_view text, F&& f) {
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  const auto hits = [p](size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Set)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  for (; i + 16 <= n; i += 16) {
    for (unsigned m = hits(i); m != 0; m &= m - 1) {
      if (!f(i + static_cast<size_t>(__builtin_ctz(m)))) return false;
    }
  }
  if (i < n && n >= 16) {  // the last bytes, as findFirstOf reads them
    for (unsigned m = hits(n - 16) >> (i - (n - 16)); m != 0; m &= m - 1) {
      if (!f(i + static_cast<size_t>(__builtin_ctz(m)))) return false;
    }
    return true;
  }
#endif
  for (; i < n; ++i) {
    if (kInSet<Set...>[static_cast<unsigned char>(p[i])] && !f(i)) return false;
  }
  return true;
}

}  // namespace platform
