// SPDX-License-Identifier: MIT
// RFC 3986 URI references: parsing into components and serialising back.
// Parsing never throws; a malformed reference yields std::nullopt.
//
// The schemes browsers parse by rules of their own (http, https, ws, wss,
// ftp) parse only as browsers read them too: with "//" and a host, which is
// an IPv6address (no zone, no IPvFuture) or a name whose escapes stand for
// name bytes and which, should it end in a number, is an IPv4address; a
// port up to 65535; no "\" in the user information. So do relative
// references that name a host ("//h/x"), which resolve against a web page;
// and one that starts with "///", which browsers read as "//", fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Url {
  std::string scheme;  // lower-cased; empty for a relative reference
  std::string opaque;  // "mailto:info" -> "info"; empty otherwise
  std::string user;    // user information, without "@"
  std::string host;    // as written (with port, if any)
  std::string path;
  std::string query;     // without "?"
  std::string fragment;  // without "#"
  bool hasAuthority = false;
  bool hasUser = false;
  bool hasQuery = false;  // the input had a "?"

  // The serialised form (see url.cc for what is normalised).
  std::string String() const;
  // The same, appended to `out`.
  void AppendTo(std::string& out) const;
};

std::optional<Url> parseUrl(std::string_view s);

// Whether `s` is a reference of the plainest kind, which parses and writes
// back exactly as `s`: relative and not starting with "//", or "http://" or
// "https://" and a host of unreserved bytes that parseUrl takes; a path of unreserved bytes,
// sub-delims, "@", "/" and escapes (no ":"); a query of printable bytes; a
// fragment, when there is one, not empty. `scheme` becomes the lower-case
// scheme parseUrl gives, "" for a relative reference. A quick test that
// lets the common links skip the parse.
bool isPlainUrl(std::string_view s, std::string_view& scheme) noexcept;

}  // namespace platform
