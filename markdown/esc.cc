// SPDX-License-Identifier: MIT
// Escaping: one pass over the text, with the bytes between two special
// bytes appended as one slice.
#include "markdown/esc.h"

#include <cstddef>

#include "platform/scan.h"

namespace md {

namespace {

// The bytes that htmlEscaper replaces, as the scan takes them.
size_t nextSpecial(std::string_view text, size_t from) {
  return platform::findFirstOf<'"', '&', '<', '>'>(text, from);
}

constexpr bool scanMatchesTable() {
  for (size_t c = 0; c < 256; c++) {
    const bool scanned = c == '"' || c == '&' || c == '<' || c == '>';
    if (scanned == htmlEscaper[c].empty()) return false;
  }
  return true;
}
static_assert(scanMatchesTable(),
              "nextSpecial must stop at exactly the bytes htmlEscaper replaces");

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
