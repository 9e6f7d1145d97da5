// SPDX-License-Identifier: MIT
#include "driver/filter.h"

#include "markdown/markdown.h"
#include "sanitizer/policies.h"

namespace driver {

std::string filter(std::string_view markdown) {
  std::string html = md::Run(markdown, {md::WithNoExtensions()});
  return sanitizer::UGCPolicy().SanitizeBytes(html);
}

}  // namespace driver
