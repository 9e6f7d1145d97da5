// SPDX-License-Identifier: MIT
// libFuzzer harness for the sanitizer alone: arbitrary bytes as HTML, and
// the output must pass the independent safety check and come back unchanged
// from a second pass.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/output_check.h"
#include "sanitizer/policies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const sanitizer::Policy policy = sanitizer::UGCPolicy();
  fuzzcheck::checkSanitized(policy, policy.SanitizeBytes(input));
  return 0;
}
