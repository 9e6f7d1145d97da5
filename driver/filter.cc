// SPDX-License-Identifier: MIT
#include "driver/filter.h"

#include "markdown/markdown.h"
#include "sanitizer/policies.h"

namespace driver {

std::string filter(std::string_view markdown) {
  std::string html = md::Run(markdown, {md::WithNoExtensions()});
  return sanitizer::UGCPolicy().SanitizeBytes(html);
}

void filterTo(std::string_view markdown, const std::function<void(std::string_view)>& write) {
  std::string html = md::Run(markdown, {md::WithNoExtensions()});
  sanitizer::UGCPolicy().SanitizeTo(html, write);
}

void filterTo(std::string&& markdown, const std::function<void(std::string_view)>& write) {
  std::string html = md::Run(markdown, {md::WithNoExtensions()});
  std::string().swap(markdown);
  sanitizer::UGCPolicy().SanitizeTo(html, write);
}

}  // namespace driver
