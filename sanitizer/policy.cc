// Policy model and builder.
#include "sanitizer/policy.h"

namespace sanitizer {

std::string Policy::SanitizeBytes(std::string_view b) const { return std::string(b); }

}  // namespace sanitizer
