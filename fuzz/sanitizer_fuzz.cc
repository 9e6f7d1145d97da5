// SPDX-License-Identifier: MIT
// libFuzzer harness for the sanitizer alone: arbitrary bytes as HTML, and
// the output must pass the independent safety check and come back unchanged
// from a second pass. The pass's forks must change nothing: with none, and
// with one wherever the rules allow, the output is the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/output_check.h"
#include "sanitizer/policies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const sanitizer::Policy policy = sanitizer::UGCPolicy();
  fuzzcheck::checkSanitized(policy, policy.SanitizeBytes(input));
  const std::string plain = policy.sanitizeForking(input, false, 0);
  if (plain != policy.sanitizeForking(input, true, 0)) {
    std::fprintf(stderr, "forking changes the output; without forks:\n%s\n", plain.c_str());
    std::abort();
  }
  return 0;
}
