// SPDX-License-Identifier: MIT
// libFuzzer harness for the URL layer: whatever parses serialises to a
// string that parses to the same URL, and serialising that again changes
// nothing; what the plain test takes parses and serialises to itself; a
// web URL has a host.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace {

void fail(const char* what, std::string_view in, std::string_view out) {
  std::fprintf(stderr, "url: %s: %.*s -> %.*s\n", what, static_cast<int>(in.size()), in.data(),
               static_cast<int>(out.size()), out.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<platform::Url> url = platform::parseUrl(input);
  // A plain URL is one the check may take as it is: it parses, writes back
  // unchanged, with the scheme said.
  if (std::string_view scheme; platform::isPlainUrl(input, scheme)) {
    if (!url) fail("plain URL does not parse", input, {});
    if (url->String() != input) fail("plain URL writes back changed", input, url->String());
    if (url->scheme != scheme) fail("plain URL has another scheme", input, scheme);
  }
  if (!url) return 0;
  // A web URL, or a reference that names a host, has one a browser reads.
  const bool web = url->scheme == "http" || url->scheme == "https" || url->scheme == "ws" ||
                   url->scheme == "wss" || url->scheme == "ftp";
  if ((web || (url->scheme.empty() && url->hasAuthority)) && url->host.empty())
    fail("no host", input, {});
  if (web && !url->hasAuthority) fail("web URL without an authority", input, {});
  const std::string once = url->String();
  const std::optional<platform::Url> again = platform::parseUrl(once);
  if (!again) fail("serialised form does not parse", input, once);
  if (again->scheme != url->scheme || again->user != url->user || again->host != url->host ||
      again->hasQuery != url->hasQuery || again->query != url->query) {
    fail("serialised form parses to another URL", input, once);
  }
  // A relative reference stays relative and one without a host gains none.
  if (url->scheme.empty() != again->scheme.empty() || (url->host.empty() && !again->host.empty())) {
    fail("serialised form changes kind", input, once);
  }
  if (again->String() != once) fail("serialising twice changes it", input, again->String());
  return 0;
}
