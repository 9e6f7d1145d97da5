// A safety check on sanitized output for the fuzz harnesses, independent of
// the policy tables: the output is tokenized again and must hold no element
// that can run script or load content, no event handler or style attribute,
// no script-bearing URL, and no comment or doctype. A violation aborts, so
// the fuzzer reports the input.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/html_tokenizer.h"

namespace fuzzcheck {

inline void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "unsafe output: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline bool isDangerousElement(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "script", "style",  "iframe", "object",   "embed",  "frame",    "frameset", "base",
      "meta",   "link",   "form",   "input",    "button", "svg",      "math",     "template",
      "applet", "title",  "textarea", "xmp",    "plaintext", "noscript", "noembed", "noframes",
      "select", "option", "video",  "audio",    "source", "object",   "param",    "html",
      "head",   "body"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

inline bool isUrlAttribute(std::string_view key) {
  return key == "href" || key == "src" || key == "cite" || key == "action" ||
         key == "formaction" || key == "poster" || key == "background" || key == "srcset";
}

inline void checkUrl(std::string_view v) {
  std::string s;
  for (char c : v) {
    // Browsers skip leading blanks and drop tabs and newlines anywhere.
    if (static_cast<unsigned char>(c) <= 0x20 && s.empty()) continue;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (std::string_view bad : {"javascript:", "vbscript:", "data:", "file:"}) {
    if (s.starts_with(bad)) fail("script URL", v);
  }
}

inline void checkOutput(std::string_view out) {
  platform::HtmlTokenizer tok(out);
  for (;;) {
    const platform::Token& t = tok.Next();
    switch (t.Type) {
      case platform::TokenType::End:
        return;
      case platform::TokenType::Comment:
        fail("comment", t.Data);
        break;
      case platform::TokenType::Doctype:
        fail("doctype", t.Data);
        break;
      case platform::TokenType::StartTag:
      case platform::TokenType::SelfClosingTag:
        if (isDangerousElement(t.Data)) fail("element", t.Data);
        for (const platform::Attribute& a : t.Attr) {
          if (a.Key.starts_with("on")) fail("event handler", a.Key);
          if (a.Key == "style" || a.Key == "srcdoc") fail("attribute", a.Key);
          if (isUrlAttribute(a.Key)) checkUrl(a.Val);
        }
        break;
      case platform::TokenType::EndTag:
      case platform::TokenType::Text:
        break;
    }
  }
}

}  // namespace fuzzcheck
