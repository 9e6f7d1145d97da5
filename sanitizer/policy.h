// The sanitizer's rule set: which elements and attributes are allowed, with
// which value patterns and URL schemes. Built by a chain of builder calls,
// then only read.
#pragma once

#include <string>
#include <string_view>

namespace sanitizer {

class Policy {
 public:
  // The HTML in `b` reduced to what the policy allows, in canonical form.
  std::string SanitizeBytes(std::string_view b) const;
};

}  // namespace sanitizer
