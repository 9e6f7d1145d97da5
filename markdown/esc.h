// SPDX-License-Identifier: MIT
// Escaping for the HTML renderer: text is written with the four HTML special
// characters replaced, and link destinations and link text are first decoded
// of character references. Runs of plain bytes are written as whole slices.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/entities.h"

namespace md {

// What each byte becomes in escaped output; an empty entry means the byte is
// written itself. Only the double quote, "&", "<" and ">" are replaced: the
// apostrophe, control bytes and bytes above 127 pass unchanged.
inline constexpr std::array<std::string_view, 256> htmlEscaper = [] {
  std::array<std::string_view, 256> t{};
  t['"'] = "&quot;";
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  return t;
}();

// Appends `text` to `w` with every byte that has an htmlEscaper entry
// replaced by it. An existing reference is escaped like other text:
// "&copy;" becomes "&amp;copy;".
void escapeHTML(std::string& w, std::string_view text);

// Appends `text` to `w` with its character references decoded (by the rules
// of `ctx`) and the result escaped as escapeHTML does. `scratch` holds the
// decoded bytes; it is touched only when `text` contains a "&", and keeping
// it between calls keeps its capacity.
void escLink(std::string& w, std::string_view text, platform::RefContext ctx, std::string& scratch);

}  // namespace md
