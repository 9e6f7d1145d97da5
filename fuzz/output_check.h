// SPDX-License-Identifier: MIT
// A safety check on sanitized output for the fuzz harnesses, independent of
// the policy tables: the output is tokenized again and must hold no element
// that can run script or load content, no event handler or style attribute,
// no script-bearing URL, and no comment or doctype. It must also be
// contained: every end tag closes the innermost element the output opened,
// nothing is left open, nothing stands where a browser would close an open
// element implicitly, and no list item, definition or table part stands
// outside its container. A violation aborts, so the fuzzer reports the input.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html_tokenizer.h"
#include "sanitizer/policy.h"

namespace fuzzcheck {

inline void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "unsafe output: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline bool isDangerousElement(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "script",   "style",    "iframe",   "object", "embed",    "frame",  "frameset",
      "base",     "meta",     "link",     "form",   "input",    "button", "svg",
      "math",     "template", "applet",   "title",  "textarea", "xmp",    "plaintext",
      "noscript", "noembed",  "noframes", "select", "option",   "video",  "audio",
      "source",   "object",   "param",    "html",   "head",     "body"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

inline bool isUrlAttribute(std::string_view key) {
  return key == "href" || key == "src" || key == "cite" || key == "action" || key == "formaction" ||
         key == "poster" || key == "background" || key == "srcset";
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

template <size_t N>
bool isOneOf(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The elements a browser opens and closes the way the output has them.
class OpenElements {
 public:
  void start(std::string_view name, bool selfClosing) {
    static constexpr std::string_view kVoid[] = {"area", "br", "col", "hr", "img", "wbr"};
    static constexpr std::string_view kClosesP[] = {
        "article", "aside", "blockquote", "details", "div",     "dl",    "figcaption", "figure",
        "h1",      "h2",    "h3",         "h4",      "h5",      "h6",    "hgroup",     "hr",
        "ol",      "p",     "pre",        "section", "summary", "table", "ul"};
    static constexpr std::string_view kPScope[] = {"p", "table", "td", "th", "caption"};
    static constexpr std::string_view kRowParents[] = {"table", "tbody", "thead", "tfoot"};
    static constexpr std::string_view kCells[] = {"td", "th"};
    static constexpr std::string_view kDefs[] = {"dd", "dt"};
    static constexpr std::string_view kTablePart[] = {"caption", "colgroup", "tbody", "thead",
                                                      "tfoot"};
    static constexpr std::string_view kColParents[] = {"table", "colgroup"};
    if (isOneOf(name, kClosesP) && innermostOf(kPScope) == "p") fail("p left open before", name);
    if (name == "li") {
      static constexpr std::string_view kScope[] = {"li", "ul", "ol"};
      const std::string_view list = innermostOf(kScope);
      if (list != "ul" && list != "ol") fail("li outside a list", name);
    }
    if (isOneOf(name, kDefs)) {
      static constexpr std::string_view kScope[] = {"dd", "dt", "dl"};
      if (innermostOf(kScope) != "dl") fail("definition outside dl", name);
    }
    if (isOneOf(name, kCells) && top() != "tr") fail("cell outside a row", name);
    if (name == "tr" && !isOneOf(top(), kRowParents)) fail("row outside a table", name);
    if (isOneOf(name, kTablePart) && top() != "table") fail("table part outside a table", name);
    if (name == "col" && !isOneOf(top(), kColParents)) fail("col outside a table", name);
    if (isOneOf(name, kVoid)) return;
    if (selfClosing) fail("self-closing non-void element", name);
    open_.emplace_back(name);
  }
  void end(std::string_view name) {
    if (open_.empty() || open_.back() != name) fail("end tag closes nothing opened", name);
    open_.pop_back();
  }
  void finish() const {
    if (!open_.empty()) fail("left open", open_.back());
  }

 private:
  std::string_view top() const { return open_.empty() ? std::string_view() : open_.back(); }
  template <size_t N>
  std::string_view innermostOf(const std::string_view (&names)[N]) const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      if (isOneOf(*it, names)) return *it;
    }
    return {};
  }
  std::vector<std::string> open_;
};

inline void checkOutput(std::string_view out) {
  platform::HtmlTokenizer tok(out);
  OpenElements open;
  for (;;) {
    const platform::Token& t = tok.Next();
    if (t.Type == platform::TokenType::StartTag || t.Type == platform::TokenType::SelfClosingTag) {
      open.start(t.Data, t.Type == platform::TokenType::SelfClosingTag);
    } else if (t.Type == platform::TokenType::EndTag) {
      open.end(t.Data);
    }
    switch (t.Type) {
      case platform::TokenType::End:
        open.finish();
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

// The checks above, and sanitizing the output once more gives it back.
inline void checkSanitized(const sanitizer::Policy& policy, std::string_view out) {
  checkOutput(out);
  if (policy.SanitizeBytes(out) != out) fail("a second pass changes the output", out);
}

}  // namespace fuzzcheck
