// SPDX-License-Identifier: MIT
// The public C++ and C interfaces over the Markdown engine and the
// sanitizer. The user-content policy is built once, on first use, and is only
// read afterwards, so conversions on any number of threads share it.
#include "mdsafe/mdsafe.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "markdown/markdown.h"
#include "mdsafe/mdsafe_c.h"
#include "sanitizer/policies.h"

namespace mdsafe {
namespace {

const sanitizer::Policy& policy() {
  static const sanitizer::Policy p = sanitizer::UGCPolicy();
  return p;
}

// `text` with CR LF and lone CR turned into LF.
std::string normalizedNewlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') i++;
  }
  return out;
}

}  // namespace

std::string markdownToHTML(std::string_view markdown, const Options& options) {
  if (options.normalizeNewlines && markdown.find('\r') != std::string_view::npos) {
    return md::Run(normalizedNewlines(markdown), {md::WithNoExtensions()});
  }
  return md::Run(markdown, {md::WithNoExtensions()});
}

std::string sanitizeHTML(std::string_view html) { return policy().SanitizeBytes(html); }

std::string render(std::string_view markdown, const Options& options) {
  return sanitizeHTML(markdownToHTML(markdown, options));
}

const char* version() noexcept { return MDSAFE_VERSION_STRING; }

}  // namespace mdsafe

extern "C" {

char* mdsafe_render(const char* in, size_t len, unsigned options, size_t* out_len) {
  if (out_len != nullptr) *out_len = 0;
  try {
    mdsafe::Options opts;
    opts.normalizeNewlines = (options & MDSAFE_NORMALIZE_NEWLINES) != 0;
    std::string html =
        mdsafe::render(len == 0 ? std::string_view() : std::string_view(in, len), opts);
    auto* buffer = static_cast<char*>(std::malloc(html.size() + 1));
    if (buffer == nullptr) return nullptr;
    std::memcpy(buffer, html.data(), html.size());
    buffer[html.size()] = '\0';
    if (out_len != nullptr) *out_len = html.size();
    return buffer;
  } catch (...) {
    // Only std::bad_alloc can come this far; C callers see it as NULL.
    return nullptr;
  }
}

void mdsafe_free(char* buffer) { std::free(buffer); }

const char* mdsafe_version(void) { return MDSAFE_VERSION_STRING; }

}  // extern "C"
