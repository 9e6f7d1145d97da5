// Escaping: one pass over the text, with the bytes between two special
// bytes appended as one slice.
#include "markdown/esc.h"

#include <cstddef>

namespace md {

namespace {

constexpr auto kNeedsEscape = [] {
  std::array<bool, 256> t{};
  for (size_t c = 0; c < t.size(); c++) t[c] = !htmlEscaper[c].empty();
  return t;
}();

// The index of the first byte at or after `from` that needs escaping, or
// text.size() when there is none.
size_t nextSpecial(std::string_view text, size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = from;
  const size_t n = text.size();
  while (i < n && !kNeedsEscape[p[i]]) i++;
  return i;
}

}  // namespace

void escapeHTML(std::string& w, std::string_view text) {
  size_t start = 0;
  for (;;) {
    size_t i = nextSpecial(text, start);
    if (i > start) w.append(text.data() + start, i - start);
    if (i == text.size()) return;
    w.append(htmlEscaper[static_cast<unsigned char>(text[i])]);
    start = i + 1;
  }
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
