// SPDX-License-Identifier: MIT
// Decoding of HTML character references (named and numeric) by the HTML
// standard's rules, in its two contexts: text content and attribute values.
// The named-reference table is generated into entities_table.cc.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Where a reference stands decides how a legacy name (one the standard
// accepts without ";") is treated when no ";" follows it.
enum class RefContext {
  kText,       // decoded by the longest legacy name that prefixes it
  kAttribute,  // kept as written when followed by "=" or an ASCII alphanumeric
};

// Decodes the one character reference that starts at s[0] (which must be
// '&'). On a match appends the decoded UTF-8 bytes to `out` and returns the
// number of bytes consumed; returns 0 and appends nothing when no reference
// starts there.
size_t decodeCharRef(std::string_view s, RefContext ctx, std::string& out);

// Appends `s` to `out` with every character reference decoded; a "&" that
// starts no reference is copied as it is.
void decodeCharRefs(std::string_view s, RefContext ctx, std::string& out);

// One row of the standard's table of named character references: the name
// as written after "&" ("amp;", or the legacy "amp") and its UTF-8 value.
struct Entity {
  std::string_view name;
  std::string_view value;
};

// Longest name in the table, ";" included ("CounterClockwiseContourIntegral;"),
// and longest legacy name; the decoder never looks further than these.
inline constexpr size_t kMaxCharRefName = 32;
inline constexpr size_t kMaxLegacyCharRefName = 6;

// The UTF-8 value of the named reference `name` (without "&"), or an empty
// view when the table has no such name. Every value in the table is non-empty.
std::string_view namedCharRef(std::string_view name) noexcept;

}  // namespace platform
