// SPDX-License-Identifier: MIT
// RFC 3986 URI references: a parser written production by production after
// the RFC's collected ABNF (appendix A), and the recomposition of section 5.3.
// A reference parses only when every component is well-formed by the rules
// below; what parses serialises to a string that parses to the same parts.
//
// What the serialiser normalises (everything else is written as the input
// spelled it):
//  - The scheme is lower-cased ("HTTP://h/x" gives "http://h/x").
//  - An authority with nothing in it is dropped ("http://" gives "http:").
//  - A path holding a byte that RFC 3986 does not allow there (a space, a
//    quote, "\", a non-ASCII byte, ...) is percent-decoded and re-encoded:
//    every byte other than the unreserved ones and "$&+,/:;=@" becomes "%"
//    and two upper-case hex digits ("/é" gives "/%C3%A9", "/a b" "/a%20b").
//    Should that make the path read as a scheme or an authority, it is
//    prefixed with "./", "." or "/." (RFC 3986 sections 3.3 and 4.2).
//  - A fragment likewise, with "!", "(", ")", "*" and "?" also kept; an
//    empty fragment is dropped ("/x#" gives "/x").
//  - The opaque part of "mailto:info", the user information, the host (and
//    port) and the query are always written exactly as given.
#include "platform/url.h"

#include <algorithm>
#include <array>

#include "platform/ascii.h"

namespace platform {
namespace {

constexpr std::string_view kAlpha = kAsciiAlpha;
constexpr std::string_view kDigit = kAsciiDigit;
// RFC 3986 section 2.3: unreserved = ALPHA / DIGIT / "-" / "." / "_" / "~"
constexpr std::string_view kUnreservedMarks = "-._~";
// RFC 3986 section 2.2: sub-delims = "!" / "$" / "&" / "'" / "(" / ")"
//                                  / "*" / "+" / "," / ";" / "="
constexpr std::string_view kSubDelims = "!$&'()*+,;=";

constexpr ByteSet kAlphaBytes = byteSet({kAlpha});
constexpr ByteSet kSchemeBytes = byteSet({kAlpha, kDigit, "+-."});
// reg-name, without pct-encoded (checked on its own).
constexpr ByteSet kRegNameBytes = byteSet({kAlpha, kDigit, kUnreservedMarks, kSubDelims});
// What may stand between the brackets of an IPv6address or IPvFuture.
constexpr ByteSet kIpLiteralBytes = byteSet({kAlpha, kDigit, kUnreservedMarks, kSubDelims, ":"});
// pchar and "/", plus "[" and "]", which are kept as written in a path.
constexpr ByteSet kPathBytes = byteSet({kAlpha, kDigit, kUnreservedMarks, kSubDelims, ":@/[]"});
// RFC 3986 section 3.5: fragment = *( pchar / "/" / "?" )
constexpr ByteSet kFragmentBytes =
    byteSet({kAlpha, kDigit, kUnreservedMarks, kSubDelims, ":@/[]?"});
// Bytes a re-encoded path or fragment keeps; all others are escaped.
constexpr ByteSet kPathKeep = byteSet({kAlpha, kDigit, kUnreservedMarks, "$&+,/:;=@"});
constexpr ByteSet kFragmentKeep = byteSet({kAlpha, kDigit, kUnreservedMarks, "$&+,/:;=@", "!()*?"});

constexpr bool in(const ByteSet& set, char c) noexcept {
  return set[static_cast<unsigned char>(c)];
}

// Controls (C0 and DEL) are refused anywhere in a reference: RFC 3986 has
// no place for them, and browsers strip some of them, which would let a
// reference mean one thing here and another there.
bool hasControlByte(std::string_view s) noexcept {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// RFC 3986 section 2.1: pct-encoded = "%" HEXDIG HEXDIG
size_t pctEncodedLength(std::string_view s) noexcept {
  if (s.size() < 3 || s[0] != '%' || hexValue(s[1]) < 0 || hexValue(s[2]) < 0) return 0;
  return 3;
}

// Whether every "%" in `s` begins a pct-encoded triplet.
bool hasValidEscapes(std::string_view s) noexcept {
  for (size_t i = s.find('%'); i != std::string_view::npos; i = s.find('%', i + 1)) {
    if (pctEncodedLength(s.substr(i)) == 0) return false;
  }
  return true;
}

// Whether every byte of `s` is in `set` or begins a pct-encoded triplet.
bool onlyBytesOrEscapes(std::string_view s, const ByteSet& set) noexcept {
  for (size_t i = 0; i < s.size(); ++i) {
    if (in(set, s[i])) continue;
    if (pctEncodedLength(s.substr(i)) == 0) return false;
    i += 2;
  }
  return true;
}

// RFC 3986 section 3.1: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
// Returns the length of the scheme that `s` starts with, when a ":" follows
// it, or 0.
size_t schemeLength(std::string_view s) noexcept {
  if (s.empty() || !in(kAlphaBytes, s[0])) return 0;
  size_t n = 1;
  while (n < s.size() && in(kSchemeBytes, s[n])) ++n;
  return n < s.size() && s[n] == ':' ? n : 0;
}

// RFC 3986 section 3.2.3: port = *DIGIT
bool isPort(std::string_view s) noexcept {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// RFC 3986 section 3.2.2: reg-name = *( unreserved / pct-encoded / sub-delims )
// (IPv4address is a reg-name by its bytes, so it needs no rule of its own.)
bool isRegName(std::string_view s) noexcept { return onlyBytesOrEscapes(s, kRegNameBytes); }

// RFC 3986 section 3.2.2: IP-literal = "[" ( IPv6address / IPvFuture ) "]"
// RFC 6874:               IPv6addrz  = IPv6address "%25" ZoneID
// Returns the length up to and including "]", or 0. Only the bytes are
// checked: hex digits, ":", "." and, for IPvFuture and zones, unreserved
// and sub-delims bytes and escapes.
size_t ipLiteralLength(std::string_view s) noexcept {
  if (s.empty() || s[0] != '[') return 0;
  const size_t close = s.find(']');
  if (close == std::string_view::npos) return 0;
  return onlyBytesOrEscapes(s.substr(1, close - 1), kIpLiteralBytes) ? close + 1 : 0;
}

// RFC 3986 section 3.2.2: host = IP-literal / IPv4address / reg-name,
// followed by [ ":" port ] as the authority has it.
bool isHostAndPort(std::string_view s) noexcept {
  size_t hostEnd;
  if (!s.empty() && s[0] == '[') {
    hostEnd = ipLiteralLength(s);
    if (hostEnd == 0) return false;
  } else {
    hostEnd = std::min(s.find(':'), s.size());
    if (!isRegName(s.substr(0, hostEnd))) return false;
  }
  if (hostEnd == s.size()) return true;
  return s[hostEnd] == ':' && isPort(s.substr(hostEnd + 1));
}

// The schemes browsers parse by rules of their own, which differ from RFC
// 3986 in what they take and in how they read it ("file" has yet other
// rules and is read here as RFC 3986 has it).
bool isSpecialScheme(std::string_view scheme) noexcept {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

// RFC 3986 section 3.2.2: IPv4address = dec-octet "." dec-octet "." dec-octet "." dec-octet
// with dec-octet a number up to 255 written without leading zeros.
bool isIpv4Address(std::string_view s) noexcept {
  size_t i = 0;
  for (int part = 1;; ++part) {
    size_t j = i;
    int value = 0;
    while (j < s.size() && j - i < 3 && s[j] >= '0' && s[j] <= '9')
      value = value * 10 + (s[j++] - '0');
    if (j == i || value > 255 || (j - i > 1 && s[i] == '0')) return false;
    if (part == 4) return j == s.size();
    if (j == s.size() || s[j] != '.') return false;
    i = j + 1;
  }
}

// RFC 3986 section 3.2.2: IPv6address, eight groups of one to four hex
// digits (the last two may be written as an IPv4address), one "::" standing
// for one or more groups of zeros. No zone, no IPvFuture: browsers read
// neither.
bool isIpv6Address(std::string_view s) noexcept {
  int groups = 0;
  bool compressed = s.starts_with("::");
  size_t i = compressed ? 2 : 0;
  while (i < s.size() && groups <= 8) {
    size_t j = i;
    while (j < s.size() && hexValue(s[j]) >= 0) ++j;
    if (j < s.size() && s[j] == '.') {
      if (!isIpv4Address(s.substr(i))) return false;
      groups += 2;
      break;
    }
    if (j == i || j - i > 4) return false;
    ++groups;
    if (j == s.size()) break;
    if (s[j] != ':') return false;
    if (j + 1 < s.size() && s[j + 1] == ':') {
      if (compressed) return false;
      compressed = true;
      i = j + 2;
    } else if ((i = j + 1) == s.size()) {
      return false;
    }
  }
  return compressed ? groups <= 7 : groups == 8;
}

// Whether a browser would read a host as an IPv4 address: its last label
// (a final "." aside) is a decimal number or "0x" and hex digits.
bool endsInNumber(std::string_view host) noexcept {
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string_view last = host.substr(host.rfind('.') + 1);
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    return std::all_of(last.begin() + 2, last.end(), [](char c) { return hexValue(c) >= 0; });
  }
  return !last.empty() &&
         std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A reg-name as the host of a special scheme. Browsers decode its escapes
// and read the bytes as a domain name, refusing some; a name that ends in a
// number they read as an IPv4 address in forms of their own (octal, hex,
// fewer parts). So every escape must stand for a reg-name byte ("%41" for
// "a"; not "%25", "%2F" or a non-ASCII byte, whose reading as a domain
// label is theirs alone), and a name that ends in a number must be an
// IPv4address as written here, which both read as the same address.
bool isSpecialRegName(std::string_view s) {
  if (s.empty()) return false;
  std::string decoded;
  if (s.find('%') != std::string_view::npos) {
    decoded.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c == '%') {
        c = static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
        if (!in(kRegNameBytes, c)) return false;
        i += 2;
      }
      decoded += c;
    }
    s = decoded;
  }
  return !endsInNumber(s) || isIpv4Address(s);
}

// RFC 3986 section 3.2.3: port = *DIGIT, here also a number browsers take
// (up to 65535; leading zeros are theirs to drop).
bool isPortNumber(std::string_view s) noexcept {
  s.remove_prefix(std::min(s.find_first_not_of('0'), s.size()));
  return s.size() < 5 || (s.size() == 5 && s <= "65535");
}

// Whether a browser reads the authority of a special-scheme URL as parsed:
// a host it takes and reads alike, a port it takes, and no "\" in the user
// information, where a browser ends the authority (and so the host it reads
// is the user information's start).
bool isSpecialAuthority(const Url& url) {
  if (url.user.find('\\') != std::string::npos) return false;
  std::string_view host = url.host;
  size_t portAt;
  if (host.starts_with('[')) {
    portAt = host.find(']') + 1;
    if (!isIpv6Address(host.substr(1, portAt - 2))) return false;
  } else {
    portAt = std::min(host.find(':'), host.size());
    if (!isSpecialRegName(host.substr(0, portAt))) return false;
  }
  return portAt == host.size() || isPortNumber(host.substr(portAt + 1));
}

// RFC 3986 section 3.2: authority = [ userinfo "@" ] host [ ":" port ]
// The user information ends at the last "@", so that no "@" is left for a
// browser to read a different host from.
bool parseAuthority(std::string_view s, Url& url) {
  std::string_view host = s;
  if (const size_t at = s.rfind('@'); at != std::string_view::npos) {
    // RFC 3986 section 3.2.1: userinfo = *( unreserved / pct-encoded / sub-delims / ":" )
    if (!hasValidEscapes(s.substr(0, at))) return false;
    url.hasUser = true;
    url.user = s.substr(0, at);
    host = s.substr(at + 1);
  }
  if (!isHostAndPort(host)) return false;
  url.hasAuthority = true;
  url.host = host;
  return true;
}

// RFC 3986 section 3.3: path-abempty, path-absolute, path-rootless,
// path-noscheme and path-empty, here as one check of the escapes; the bytes
// themselves are sorted out when the path is written.
bool parsePath(std::string_view s, Url& url) {
  if (!hasValidEscapes(s)) return false;
  url.path = s;
  return true;
}

// RFC 3986 section 4.2: path-noscheme = segment-nz-nc *( "/" segment )
// A relative reference whose first segment holds ":" would read as a scheme.
bool firstSegmentHasColon(std::string_view path) noexcept {
  return path.substr(0, path.find('/')).find(':') != std::string_view::npos;
}

// RFC 3986 section 3:   hier-part     = "//" authority path-abempty
//                                     / path-absolute / path-rootless / path-empty
// RFC 3986 section 4.2: relative-part = "//" authority path-abempty
//                                     / path-absolute / path-noscheme / path-empty
// A relative reference that starts with "///" is taken as a path.
bool parseHierPart(std::string_view s, bool relative, Url& url) {
  const bool authority = s.starts_with("//") && !(relative && s.starts_with("///"));
  if (authority) {
    const size_t end = std::min(s.find('/', 2), s.size());
    return parseAuthority(s.substr(2, end - 2), url) && parsePath(s.substr(end), url);
  }
  if (relative && firstSegmentHasColon(s)) return false;
  return parsePath(s, url);
}

// RFC 3986 section 3.5: fragment = *( pchar / "/" / "?" )
bool parseFragment(std::string_view s, Url& url) {
  if (!hasValidEscapes(s)) return false;
  url.fragment = s;
  return true;
}

// Appends `s`, already known to hold only valid escapes, as written when
// every byte is in `asWritten`; otherwise percent-decoded, then with every
// byte outside `keep` escaped. Returns whether it was re-encoded.
bool appendEncoded(std::string_view s, const ByteSet& asWritten, const ByteSet& keep,
                   std::string& out) {
  if (onlyBytesOrEscapes(s, asWritten)) {
    out += s;
    return false;
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == '%' && pctEncodedLength(s.substr(i)) != 0) {
      b = static_cast<unsigned char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    }
    if (keep[b]) {
      out += static_cast<char>(b);
    } else {
      const char esc[] = {'%', kHex[b >> 4], kHex[b & 0xF]};
      out.append(esc, 3);
    }
  }
  return true;
}

// What isPlainUrl takes in a host and in a path: the first a reg-name
// without escapes, the second the path bytes that need no re-encoding, bar
// ":" (which a relative first segment may not hold) and the brackets.
constexpr ByteSet kPlainHostBytes = byteSet({kAlpha, kDigit, kUnreservedMarks});
constexpr ByteSet kPlainPathBytes = byteSet({kAlpha, kDigit, kUnreservedMarks, kSubDelims, "@/"});

// The end of the run from `i` of bytes in `set` and pct-encoded triplets.
size_t runOf(std::string_view s, size_t i, const ByteSet& set) noexcept {
  while (i < s.size()) {
    if (in(set, s[i])) {
      ++i;
    } else if (pctEncodedLength(s.substr(i)) != 0) {
      i += 3;
    } else {
      break;
    }
  }
  return i;
}

// A query byte that parseUrl and the URL check take as it is: no control,
// no white space, and no "#", which starts the fragment.
constexpr bool isPlainQueryByte(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return b > 0x20 && b != 0x7F && b != '#';
}

}  // namespace

// Each part as parseUrl reads it: no "#" or "?" before the fragment or the
// query, no ":" before them to read as a scheme, an authority only after
// "http://" or "https://" and up to the first "/", a host that
// isSpecialRegName takes, a path and fragment that appendEncoded writes as they are, and
// nothing that AppendTo drops (an empty fragment, an empty authority).
bool isPlainUrl(std::string_view s, std::string_view& scheme) noexcept {
  size_t i = 0;
  scheme = {};
  if (s.starts_with("https://")) {
    scheme = "https";
    i = 8;
  } else if (s.starts_with("http://")) {
    scheme = "http";
    i = 7;
  }
  if (!scheme.empty()) {
    const size_t host = i;
    while (i < s.size() && in(kPlainHostBytes, s[i])) ++i;
    if (i == host) return false;
    const std::string_view name = s.substr(host, i - host);
    if (endsInNumber(name) && !isIpv4Address(name)) return false;
    if (i < s.size() && s[i] != '/' && s[i] != '?' && s[i] != '#') return false;
  } else if (s.empty() || s.starts_with("//")) {
    return false;
  }
  i = runOf(s, i, kPlainPathBytes);
  if (i < s.size() && s[i] == '?') {
    ++i;
    while (i < s.size() && isPlainQueryByte(s[i])) ++i;
  }
  if (i < s.size() && s[i] == '#') {
    if (++i == s.size()) return false;
    i = runOf(s, i, kFragmentBytes);
  }
  return i == s.size();
}

// RFC 3986 section 4.1: URI-reference = URI / relative-ref
// RFC 3986 section 3:   URI           = scheme ":" hier-part [ "?" query ] [ "#" fragment ]
// RFC 3986 section 4.2: relative-ref  = relative-part [ "?" query ] [ "#" fragment ]
std::optional<Url> parseUrl(std::string_view s) {
  Url url;
  if (hasControlByte(s)) return std::nullopt;
  if (const size_t hash = s.find('#'); hash != std::string_view::npos) {
    if (!parseFragment(s.substr(hash + 1), url)) return std::nullopt;
    s = s.substr(0, hash);
  }
  // RFC 3986 section 3.4: query = *( pchar / "/" / "?" ), kept as written.
  if (const size_t question = s.find('?'); question != std::string_view::npos) {
    url.hasQuery = true;
    url.query = s.substr(question + 1);
    s = s.substr(0, question);
  }
  const size_t scheme = schemeLength(s);
  if (scheme == 0) {
    // A page's links resolve against a web URL, so a reference that names a
    // host is read as a web URL's authority is, and "///h", which browsers
    // read as "//h", is no path.
    if (s.starts_with("///") || !parseHierPart(s, /*relative=*/true, url) ||
        (url.hasAuthority && !isSpecialAuthority(url))) {
      return std::nullopt;
    }
    return url;
  }
  url.scheme = s.substr(0, scheme);
  for (char& c : url.scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  s = s.substr(scheme + 1);
  // A special scheme has an authority, which must read alike: browsers take
  // "http:h", "http:/h" and "http:///h" all for "http://h".
  if (isSpecialScheme(url.scheme)) {
    if (!s.starts_with("//") || !parseHierPart(s, /*relative=*/false, url) ||
        !isSpecialAuthority(url)) {
      return std::nullopt;
    }
    return url;
  }
  // A scheme followed by anything but "/" (path-rootless, as in
  // "mailto:info") is kept whole as the opaque part.
  if (!s.starts_with('/')) {
    url.opaque = s;
    return url;
  }
  if (!parseHierPart(s, /*relative=*/false, url)) return std::nullopt;
  return url;
}

// RFC 3986 section 5.3: Component Recomposition.
std::string Url::String() const {
  std::string out;
  AppendTo(out);
  return out;
}

void Url::AppendTo(std::string& out) const {
  out.reserve(out.size() + scheme.size() + opaque.size() + user.size() + host.size() + path.size() +
              query.size() + fragment.size() + 8);
  if (!scheme.empty()) {
    out += scheme;
    out += ':';
  }
  if (!opaque.empty()) {
    out += opaque;
  } else {
    const bool writeAuthority = hasAuthority && (!host.empty() || !path.empty() || !user.empty());
    if (writeAuthority) {
      out += "//";
      if (hasUser) {
        out += user;
        out += '@';
      }
      out += host;
    }
    const size_t at = out.size();
    if (appendEncoded(path, kPathBytes, kPathKeep, out) && !writeAuthority) {
      // Decoding may have made "%2F%2Fh" into "//h" or "a%3Ab" into "a:b",
      // which would read back as an authority or a scheme. A rootless path
      // stays rootless (".//h"), an absolute one absolute ("/.//h").
      std::string_view written = std::string_view(out).substr(at);
      if (written.starts_with("//") && !path.starts_with("//")) {
        out.insert(at, path.starts_with('/') ? "/." : ".");
      } else if (scheme.empty() && firstSegmentHasColon(written)) {
        out.insert(at, "./");
      }
    }
  }
  if (hasQuery) {
    out += '?';
    out += query;
  }
  if (!fragment.empty()) {
    out += '#';
    appendEncoded(fragment, kFragmentBytes, kFragmentKeep, out);
  }
}

}  // namespace platform
