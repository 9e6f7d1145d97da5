// Unicode helpers over UTF-8 byte strings: simple lower-case mapping and
// White_Space trimming. Bytes that are not valid UTF-8 pass through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Appends `s` to `out` with every code point replaced by its Unicode simple
// lower-case mapping. Invalid UTF-8 bytes are copied as they are, one by one.
void appendSimpleLower(std::string_view s, std::string& out);
std::string simpleLower(std::string_view s);

// `s` without the Unicode White_Space code points at either end.
std::string_view trimWhiteSpace(std::string_view s);

}  // namespace platform
