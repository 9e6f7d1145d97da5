// SPDX-License-Identifier: MIT
// The canonical form of a token, the one the sanitizer writes: whatever the
// input's form, a token written so reads back as the same token.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/html_tokenizer.h"

namespace platform {

// Appends `s` with "&", "'", "<", ">", the double quote and CR escaped.
void appendEscaped(std::string_view s, std::string& out);
// The same, and true, for `s` without a CR; with one, false and `out` as
// it was.
bool appendEscapedNoCr(std::string_view s, std::string& out);

// Appends a tag: "<name attrs>", "<name attrs/>" or "</name>"; every
// attribute as ` key="escaped value"`.
void appendTag(TokenType type, std::string_view name, std::span<const Attribute> attrs,
               std::string& out);

// Appends any token in canonical form (the End token appends nothing).
void appendToken(const Token& t, std::string& out);

}  // namespace platform
