// SPDX-License-Identifier: MIT
// URI references: what parses, what fails, and the string each one writes
// back; then the property that a written string reads back as itself.
#include "platform/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "test_text.h"

namespace platform {
namespace {

std::optional<Url> parse(std::string_view in) {
  const testtext::ExactCopy heap(in);
  return parseUrl(heap.view());
}

constexpr std::string_view kFails = "<fails>";

struct Case {
  std::string_view in;
  std::string_view want;  // the string form, or kFails
};

constexpr Case kCases[] = {
    // Ordinary references come back as written.
    {"", ""},
    {"/docs/page?x=1#top", "/docs/page?x=1#top"},
    {"/x?a=1&b=2", "/x?a=1&b=2"},
    {"mailto:info", "mailto:info"},
    {"mailto:info?subject=hi#f", "mailto:info?subject=hi#f"},
    {"javascript:alert(1)", "javascript:alert(1)"},
    {"http://user:pw@h.example:8080/a/b;p?q=1#f", "http://user:pw@h.example:8080/a/b;p?q=1#f"},
    {"https://[::1]:443/", "https://[::1]:443/"},
    {"foo://[v7.a:b]/", "foo://[v7.a:b]/"},
    {"foo://[fe80::1%25eth0]/", "foo://[fe80::1%25eth0]/"},
    {"//cdn.example/x.png", "//cdn.example/x.png"},
    {"./a:b", "./a:b"},
    {"a/b:c", "a/b:c"},
    {"?a:b", "?a:b"},
    {"#a:b", "#a:b"},
    {"a:b", "a:b"},
    {"a:b/c", "a:b/c"},
    {"foo:bar/x:y", "foo:bar/x:y"},
    {"/a%2fb%20c", "/a%2fb%20c"},
    {"/[x]@:!$&'()*+,;=~", "/[x]@:!$&'()*+,;=~"},
    {"/x#a/b?c", "/x#a/b?c"},
    {"http://h:/x", "http://h:/x"},
    {"http://!$&'()*+,;=-._~%41/", "http://!$&'()*+,;=-._~%41/"},
    // The scheme is lower-cased; empty parts are dropped.
    {"HTTP://h/x", "http://h/x"},
    {"MailTo:X", "mailto:X"},
    {"foo://", "foo:"},
    {"foo:", "foo:"},
    {"foo:/x", "foo:/x"},
    {"foo:///x", "foo:///x"},
    {"//", kFails},
    {"/x#", "/x"},
    {"/x?", "/x?"},
    {"?", "?"},
    {"#", ""},
    // Paths and fragments with bytes RFC 3986 does not allow are re-encoded.
    {"/\xC3\xA9", "/%C3%A9"},
    {"/a\"b", "/a%22b"},
    {"/a b", "/a%20b"},
    {"/a\\b", "/a%5Cb"},
    {"/a<b>{c}|^`", "/a%3Cb%3E%7Bc%7D%7C%5E%60"},
    {"/%7e%41 !*'()", "/~A%20%21%2A%27%28%29"},  // decoded, then escaped
    {"/a%2Fb c", "/a/b%20c"},
    {"/x#\xC3\xA9", "/x#%C3%A9"},
    {"/x#a b!()*?'", "/x#a%20b!()*?%27"},
    {"/x#a#b", "/x#a%23b"},
    {"http://h/a b", "http://h/a%20b"},
    {"mailto:\xC3\xA9 x", "mailto:\xC3\xA9 x"},  // the opaque part is kept
    {"/x?a b\"\xC3\xA9", "/x?a b\"\xC3\xA9"},    // and the query
    // Re-encoding never lets the path read as a scheme or an authority.
    {"javascript%3Aalert(1)//\"", "./javascript:alert%281%29//%22"},
    {"a%3Ab c", "./a:b%20c"},
    {"/%2Fevil.example/\"", "/.//evil.example/%22"},
    {"foo:/%2Fevil.example/\"", "foo:/.//evil.example/%22"},
    {"foo:///%2Fx\"", "foo:////x%22"},  // has its (empty) authority already
    {"%2F%2Fh{", ".//h%7B"},            // a rootless path stays relative
    {"/%2Fh{", "/.//h%7B"},
    // Special schemes take only what browsers read alike: "//" and a host,
    // a port up to 65535, an IPv6address, a name that ends in a number only
    // as an IPv4address, escapes of name bytes, no "\\" before the host.
    {"https:javascript:alert(1)", kFails},
    {"https:evil.test", kFails},
    {"https:/\\evil.test", kFails},
    {"https:/evil.test", kFails},
    {"http:///evil.test", kFails},
    {"ws://", kFails},
    {"HTTP:x", kFails},
    {"http://good.test\\@evil.test/", kFails},
    {"http://u:p\\w@h/", kFails},
    {"http://evil.test:65536/", kFails},
    {"http://h:99999999999999999999/", kFails},
    {"http://h:65535/", "http://h:65535/"},
    {"http://h:000000080/", "http://h:000000080/"},
    {"http://[v1.x]/", kFails},
    {"http://[fe80::1%25eth0]/", kFails},
    {"http://[fe80::1]/", "http://[fe80::1]/"},
    {"http://[::]/", "http://[::]/"},
    {"http://[1:2:3:4:5:6:7::]/", "http://[1:2:3:4:5:6:7::]/"},
    {"http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8]/"},
    {"http://[::ffff:192.0.2.1]/", "http://[::ffff:192.0.2.1]/"},
    {"http://[1:2:3:4:5:6:7:8:9]/", kFails},
    {"http://[1:2:3:4::5:6:7:8]/", kFails},
    {"http://[1::2::3]/", kFails},
    {"http://[12345::]/", kFails},
    {"http://[1:]/", kFails},
    {"http://[::1.2.3.04]/", kFails},
    {"http://[::1.2.3.4:5]/", kFails},
    {"http://192.0.2.1/", "http://192.0.2.1/"},
    {"http://0/", kFails},  // 0.0.0.0 to a browser
    {"http://1.2.3.4./", kFails},
    {"http://1.2.3.256/", kFails},
    {"http://010.0.0.1/", kFails},  // octal to a browser
    {"http://0x7f.1/", kFails},
    {"http://2130706433/", kFails},
    {"http://a.0x/", kFails},
    {"http://example.1/", kFails},
    {"http://1.example/", "http://1.example/"},
    {"http://a%2e0x/", kFails},  // the decoded name ends in a number
    {"http://%41/", "http://%41/"},
    {"http://a%25b/", kFails},
    {"http://a%2Fb/", kFails},
    {"http://%C3%A9.test/", kFails},
    // A reference that names a host resolves against a web page.
    {"//good.test\\@evil.test/", kFails},
    {"//evil.test:65536/", kFails},
    {"//[v1.x]/", kFails},
    {"//0x7f.1/", kFails},
    {"///evil.test", kFails},
    {"//u@h.test:8080/x", "//u@h.test:8080/x"},
    {"/\\evil.test", "/%5Cevil.test"},
    {"foo://1.2.3.256:99999/", "foo://1.2.3.256:99999/"},  // other schemes as RFC 3986 has them
    // Failures.
    {":x", kFails},
    {"1a:b", kFails},
    {"a b:c", kFails},
    {"/a\tb", kFails},
    {"/a\nb", kFails},
    {"http://h/\x7F", kFails},
    {std::string_view("/a\0b", 4), kFails},
    {"mailto:a\x01", kFails},
    {"/x?a\x1F", kFails},
    {"/%zz", kFails},
    {"/%4", kFails},
    {"/x%", kFails},
    {"/x#%g0", kFails},
    {"/x?%zz", "/x?%zz"},  // the query is not checked
    {"http://h%4/", kFails},
    {"http://u%zz@h/", kFails},  // user information is checked like the rest
    {"http://u%4@h/", kFails},
    {"http://u%41:p@h/", "http://u%41:p@h/"},
    {"http://h:8x/", kFails},
    {"http://h:1:2/", kFails},
    {"http://h:-1/", kFails},
    {"http://[::1/", kFails},
    {"http://::1]/", kFails},
    {"http://[::1]x/", kFails},
    {"http://[::1]]/", kFails},
    {"http://[::1%zz]/", kFails},
    {"http://[::<1]/", kFails},
    {"http://a[b]/", kFails},
    {"http://h\xC3\xA9/", kFails},
    {"http://h\\evil/", kFails},
    {"http://a b/", kFails},
    {"http://a\"b/", kFails},
    {"//h^/", kFails},
};

TEST(Url, ParseAndString) {
  for (auto [in, want] : kCases) {
    std::optional<Url> url = parse(in);
    if (want == kFails) {
      EXPECT_FALSE(url.has_value()) << in << " gave " << url->String();
    } else {
      ASSERT_TRUE(url.has_value()) << in;
      EXPECT_EQ(url->String(), want) << in;
    }
  }
}

TEST(Url, Components) {
  struct {
    std::string_view in, scheme, opaque, user, host, path, query, fragment;
    bool hasAuthority, hasUser, hasQuery;
  } const kParts[] = {
      {"HTTP://u:p@h:80/p?q#f", "http", "", "u:p", "h:80", "/p", "q", "f", true, true, true},
      {"mailto:info?s", "mailto", "info", "", "", "", "s", "", false, false, true},
      {"javascript:alert(1)", "javascript", "alert(1)", "", "", "", "", "", false, false, false},
      {"a@b@c.example", "", "", "", "", "a@b@c.example", "", "", false, false, false},
      {"//a@b@c/x", "", "", "a@b", "c", "/x", "", "", true, true, false},
      {"//@h", "", "", "", "h", "", "", "", true, true, false},
      {"a#b?c", "", "", "", "", "a", "", "b?c", false, false, false},
      {"a?b#c", "", "", "", "", "a", "b", "c", false, false, true},
      {"a?b?c", "", "", "", "", "a", "b?c", "", false, false, true},
      {"x+y-z.1:q", "x+y-z.1", "q", "", "", "", "", "", false, false, false},
  };
  for (const auto& c : kParts) {
    std::optional<Url> url = parse(c.in);
    ASSERT_TRUE(url.has_value()) << c.in;
    EXPECT_EQ(url->scheme, c.scheme) << c.in;
    EXPECT_EQ(url->opaque, c.opaque) << c.in;
    EXPECT_EQ(url->user, c.user) << c.in;
    EXPECT_EQ(url->host, c.host) << c.in;
    EXPECT_EQ(url->path, c.path) << c.in;
    EXPECT_EQ(url->query, c.query) << c.in;
    EXPECT_EQ(url->fragment, c.fragment) << c.in;
    EXPECT_EQ(url->hasAuthority, c.hasAuthority) << c.in;
    EXPECT_EQ(url->hasUser, c.hasUser) << c.in;
    EXPECT_EQ(url->hasQuery, c.hasQuery) << c.in;
  }
}

// Whatever parses writes a string that parses to the same scheme and host
// and writes itself again. Checked over the table above and over every
// joining of a few awkward pieces.
void expectStable(std::string_view in) {
  std::optional<Url> first = parse(in);
  if (std::string_view scheme; isPlainUrl(in, scheme)) {
    ASSERT_TRUE(first.has_value()) << in << " is plain but does not parse";
    EXPECT_EQ(first->String(), in) << in << " is plain";
    EXPECT_EQ(first->scheme, scheme) << in << " is plain";
  }
  if (!first) return;
  const std::string once = first->String();
  std::optional<Url> second = parse(once);
  ASSERT_TRUE(second.has_value()) << in << " wrote " << once;
  EXPECT_EQ(second->String(), once) << in;
  EXPECT_EQ(second->scheme, first->scheme) << in << " wrote " << once;
  EXPECT_EQ(second->host, first->host) << in << " wrote " << once;
  EXPECT_EQ(second->opaque.empty(), first->opaque.empty()) << in << " wrote " << once;
}

TEST(Url, WrittenFormReadsBackTheSame) {
  for (auto [in, want] : kCases) expectStable(in);
  constexpr std::string_view kPieces[] = {
      "",  "a", ":", "/",        "//", "%2F", "%3A", "%3a", "?",       "#",        "@",
      "[", "]", " ", "\xC3\xA9", "h",  "%25", ".",   "1",   "http://", "https://",
  };
  std::string in;
  for (auto a : kPieces) {
    for (auto b : kPieces) {
      for (auto c : kPieces) {
        for (auto d : kPieces) {
          in.assign(a).append(b).append(c).append(d);
          expectStable(in);
        }
      }
    }
  }
}

// The quick test takes the common links and leaves every kind the parse
// would change or refuse to it (the stability test checks what it takes).
TEST(Url, PlainReferences) {
  constexpr std::string_view kPlain[] = {
      "https://nodejs.org/api/fs.html#fs_stat",
      "http://h",
      "https://h?q=<\xC3\xA9>&a",
      "modules.md#require",
      "#v8",
      "?x",
      "/a%20b/@c;d",
      "a#b?c:d",
      "http://192.0.2.1/x",
  };
  constexpr std::string_view kNotPlain[] = {
      "",
      "//h/x",
      "a:b",
      "/a/b:c",
      "x#",
      "HTTP://h",
      "https://",
      "http:x",
      "https://h:80",
      "https://u@h",
      "/%2",
      "/a b",
      "/\xC3\xA9",
      "ftp://h",
      "mailto:x",
      "/x\t",
      "#a#b",
      "https://h\\x",
      "http://1.2.3.256",
      "http://0x7f",
      "http://h.1/x",
  };
  std::string_view scheme;
  for (std::string_view in : kPlain) EXPECT_TRUE(isPlainUrl(in, scheme)) << in;
  EXPECT_TRUE(isPlainUrl("https://h/", scheme));
  EXPECT_EQ(scheme, "https");
  for (std::string_view in : kNotPlain) EXPECT_FALSE(isPlainUrl(in, scheme)) << in;
  for (std::string_view in : kPlain) expectStable(in);
  // Every byte in a path, in a long run and in a short one: taken exactly
  // when the path may hold it as written ("%" begins an escape here, "?" a
  // query and "#" a fragment).
  const std::string_view kPathBytes =
      "!$&'()*+,-./0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ_"
      "abcdefghijklmnopqrstuvwxyz~%?#";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool want = kPathBytes.find(c) != std::string_view::npos;
    const std::string inLong = "/aaaaaaaaaaaaaaa" + std::string(1, c) + "aaaaaaaaaaaaaaaa";
    const std::string inShort = "/a" + std::string(1, c) + "aa";
    EXPECT_EQ(isPlainUrl(inLong, scheme), want) << b;
    EXPECT_EQ(isPlainUrl(inShort, scheme), want) << b;
  }
}

TEST(Url, LongReferences) {
  const size_t n = 1 << 20;
  const std::string path = "/" + std::string(n, 'a');
  ASSERT_TRUE(parse(path).has_value());
  EXPECT_EQ(parse(path)->String(), path);
  const std::string spaces = "/" + std::string(n, ' ');
  ASSERT_TRUE(parse(spaces).has_value());
  EXPECT_EQ(parse(spaces)->String().size(), 1 + 3 * n);
  const std::string escapes = [&] {
    std::string s = "http://h/";
    for (size_t i = 0; i < n / 3; ++i) s += "%41";
    return s + "%4";
  }();
  EXPECT_FALSE(parse(escapes).has_value());
  const std::string brackets = "http://" + std::string(n, '[');
  EXPECT_FALSE(parse(brackets).has_value());
  const std::string colons = "http://h" + std::string(n, ':');
  EXPECT_FALSE(parse(colons).has_value());
  const std::string scheme = std::string(n, 'a') + ":x";
  ASSERT_TRUE(parse(scheme).has_value());
  EXPECT_EQ(parse(scheme)->scheme.size(), n);
}

}  // namespace
}  // namespace platform
