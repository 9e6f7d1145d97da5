// SPDX-License-Identifier: MIT
// Escaping: one pass over the text, with the bytes between two special
// bytes appended as one slice. Short texts, the most common (the words
// between two inline constructs), are looked at a byte a step through a
// table; longer ones sixteen bytes a step to the last byte.
#include "markdown/esc.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace md {

namespace {

// The bytes that htmlEscaper replaces.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (size_t c = 0; c < 256; c++) t[c] = !htmlEscaper[c].empty();
  return t;
}();

constexpr bool scanMatchesTable() {
  for (size_t c = 0; c < 256; c++) {
    const bool scanned = c == '"' || c == '&' || c == '<' || c == '>';
    if (scanned != kSpecial[c]) return false;
  }
  return true;
}
static_assert(scanMatchesTable(), "the scans must stop at exactly the bytes htmlEscaper replaces");

// Appends the run [start, i) and the replacement of the special byte at i.
void appendUpTo(std::string& w, const char* d, size_t start, size_t i) {
  if (i > start) w.append(d + start, i - start);
  w.append(htmlEscaper[static_cast<unsigned char>(d[i])]);
}

#if defined(__SSE2__)
// Text of sixteen bytes or more, sixteen bytes a step; the last step reads
// the final sixteen bytes, overlapping the step before, so no byte is looked
// at one by one.
void escapeWide(std::string& w, const char* d, size_t n) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  size_t start = 0;
  size_t i = 0;
  while (i < n) {
    const size_t at = i + 16 <= n ? i : n - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, amp)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
    // Bytes before i, read again by an overlapping step, are done.
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) & (~0U << (i - at));
    if (mask == 0) {
      i = at + 16;
      continue;
    }
    const size_t j = at + static_cast<size_t>(__builtin_ctz(mask));
    appendUpTo(w, d, start, j);
    start = i = j + 1;
  }
  if (n > start) w.append(d + start, n - start);
}
#endif

}  // namespace

void escapeHTML(std::string& w, std::string_view text) {
  const char* d = text.data();
  const size_t n = text.size();
#if defined(__SSE2__)
  if (n >= 16) {
    escapeWide(w, d, n);
    return;
  }
#endif
  size_t start = 0;
  for (size_t i = 0; i < n; i++) {
    if (!kSpecial[static_cast<unsigned char>(d[i])]) continue;
    appendUpTo(w, d, start, i);
    start = i + 1;
  }
  if (n > start) w.append(d + start, n - start);
}

void escLink(std::string& w, std::string_view text, platform::RefContext ctx,
             std::string& scratch) {
  if (text.find('&') == std::string_view::npos) {
    escapeHTML(w, text);
    return;
  }
  scratch.clear();
  platform::decodeCharRefs(text, ctx, scratch);
  escapeHTML(w, scratch);
}

}  // namespace md
