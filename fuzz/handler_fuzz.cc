// SPDX-License-Identifier: MIT
// libFuzzer harness for the whole request path: Markdown through the engine,
// then the engine's HTML through the user-content sanitizer. A run fails on a
// crash, a sanitizer report, a timeout, output that fails the safety check,
// or output that sanitizing again would change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/output_check.h"
#include "markdown/markdown.h"
#include "sanitizer/policies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libFuzzer hands over a heap copy of exactly `size` bytes, so a read past
  // the end of the input is caught by AddressSanitizer.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The policy is only read once built; building it once keeps the
  // executions per second for the parsers.
  static const sanitizer::Policy policy = sanitizer::UGCPolicy();
  std::string html = md::Run(input, {md::WithNoExtensions()});
  fuzzcheck::checkSanitized(policy, policy.SanitizeBytes(html));
  return 0;
}
