// SPDX-License-Identifier: MIT
// The canonical form of tokens: text escaped so that it reads back as the
// same text, tags with every attribute value double-quoted.
#include "platform/html_canonical.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/scan.h"

namespace platform {

namespace {

// Writes tokens back out as HTML, appending to a string the caller owns. appendToken picks the
// form by token type, handing text to appendEscaped and tags to appendTag, which escapes attribute
// values the same way. Both escaping functions share escapeInto, which copies unchanged runs whole
// and takes replacements from a table indexed by byte.
constexpr auto kEscapes = [] {
  std::array<std::string_view, 256> t{};
  t['&'] = "&amp;";
  t['\''] = "&#39;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['"'] = "&#34;";
  t['\r'] = "&#13;";
  return t;
}();

constexpr bool escapeScanMatchesTable() {
  for (size_t c = 0; c < 256; c++) {
    const bool scanned = c == '&' || c == '\'' || c == '<' || c == '>' || c == '"' || c == '\r';
    // An empty entry means no replacement, so equality here is a mismatch between scan and table.
    if (scanned == kEscapes[c].empty()) return false;
  }
  return true;
}
static_assert(escapeScanMatchesTable(),
              "appendEscaped must stop at exactly the bytes kEscapes replaces");

}  // namespace

namespace {

// appendEscaped; with kNoCr, false at a CR instead, `out` then holding
// part of `s`.
template <bool kNoCr>
bool escapeInto(std::string_view s, std::string& out) {
  // Start of the bytes not yet copied: for "a<b", index 1 appends "a" and "&lt;" and sets run to
  // 2, and the final append adds "b".
  size_t run = 0;
  const bool whole = forEachOf<'&', '\'', '<', '>', '"', '\r'>(s, [&](size_t i) {
    if (kNoCr && s[i] == '\r') return false;
    out.append(s.data() + run, i - run);
    out += kEscapes[static_cast<unsigned char>(s[i])];
    run = i + 1;
    return true;
  });
  if (whole) out.append(s.data() + run, s.size() - run);
  return whole;
}

}  // namespace

void appendEscaped(std::string_view s, std::string& out) { (void)escapeInto<false>(s, out); }

bool appendEscapedNoCr(std::string_view s, std::string& out) {
  const size_t size = out.size();
  if (escapeInto<true>(s, out)) return true;
  // Drops what was appended before the CR was met.
  out.resize(size);
  return false;
}

void appendTag(TokenType type, std::string_view name, std::span<const Attribute> attrs,
               std::string& out) {
  out.push_back('<');
  if (type == TokenType::EndTag) out.push_back('/');
  out.append(name);
  // Attributes passed with an end tag are ignored.
  if (type != TokenType::EndTag) {
    for (const Attribute& a : attrs) {
      out.push_back(' ');
      out.append(a.Key);
      out.append("=\"", 2);
      appendEscaped(a.Val, out);
      out.push_back('"');
    }
  }
  if (type == TokenType::SelfClosingTag) out.push_back('/');
  out.push_back('>');
}

void appendToken(const Token& t, std::string& out) {
  switch (t.Type) {
    case TokenType::Text:
      appendEscaped(t.Data, out);
      break;
    case TokenType::StartTag:
    case TokenType::EndTag:
    case TokenType::SelfClosingTag:
      appendTag(t.Type, t.Data, t.Attr, out);
      break;
    case TokenType::Comment:
      // Comment data stays unescaped because the tokenizer does not decode references there: an
      // escaped "&" would read back as "&amp;".
      out += "<!--";
      out += t.Data;
      out += "-->";
      break;
    case TokenType::Doctype:
      out += "<!DOCTYPE ";
      out += t.Data;
      out += ">";
      break;
    case TokenType::End:
      break;
  }
}

}  // namespace platform
