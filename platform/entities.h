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

// Appends the UTF-8 encoding of code point `cp` (which must be a scalar value).
void appendUtf8(char32_t cp, std::string& out);

}  // namespace platform
