// SPDX-License-Identifier: MIT
// Reads one URL a line and writes, for each, what the user-content policy
// makes of it: "-" when it is refused, else the written form, the scheme
// and the host and port that the written form has to this project's parser
// (tab-separated). The browser test compares these with a browser's reading.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"
#include "sanitizer/policies.h"

int main() {
  const sanitizer::Policy policy = sanitizer::UGCPolicy();
  std::string line;
  std::string out;
  for (int c = std::getchar();; c = std::getchar()) {
    if (c != '\n' && c != EOF) {
      line += static_cast<char>(c);
      continue;
    }
    if (c == EOF && line.empty()) break;
    out.clear();
    const auto [written, ok] = policy.validURL(line);
    const std::optional<platform::Url> url = ok ? platform::parseUrl(written) : std::nullopt;
    if (!url) {
      out += '-';
    } else {
      // The host field holds the port; an IPv6 literal holds colons.
      std::string_view host = url->host;
      std::string_view port;
      const size_t close = host.starts_with('[') ? host.find(']') + 1 : 0;
      if (const size_t colon = host.find(':', close); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
      }
      for (std::string_view field :
           {std::string_view(written), std::string_view(url->scheme), host}) {
        out += field;
        out += '\t';
      }
      out += port;
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    line.clear();
    if (c == EOF) break;
  }
  return 0;
}
