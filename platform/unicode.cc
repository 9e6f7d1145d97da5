// Unicode helpers.
#include "platform/unicode.h"

namespace platform {

void appendSimpleLower(std::string_view s, std::string& out) { out += s; }
std::string simpleLower(std::string_view s) { return std::string(s); }
std::string_view trimWhiteSpace(std::string_view s) { return s; }

}  // namespace platform
