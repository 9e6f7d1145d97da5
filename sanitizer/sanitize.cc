// The sanitizing pass: the HTML is read as a flat stream of tokens and each
// token is dropped, kept or rewritten on its own, with a little state to
// remove the content of content-skipping elements and the end tags of start
// tags that were removed. Nothing is balanced and no tree is built; every
// byte written comes from the canonical token form (platform/html_tokenizer.h)
// or from raw style/script text. Also the attribute filter and URL check.
#include "sanitizer/sanitize.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/html_tokenizer.h"
#include "platform/unicode.h"
#include "platform/url.h"
#include "sanitizer/policy.h"

namespace sanitizer {
namespace {

using platform::Attribute;
using platform::Token;
using platform::TokenType;

// The attribute that holds a URL on each URL-bearing element, or "".
std::string_view urlAttribute(std::string_view element) noexcept {
  if (element == "a" || element == "area" || element == "link") return "href";
  if (element == "blockquote" || element == "q") return "cite";
  if (element == "img" || element == "script") return "src";
  return {};
}

// Elements that get rel (and target) handling.
bool isLinkElement(std::string_view element) noexcept {
  return element == "a" || element == "area" || element == "link";
}

}  // namespace

// The state of one pass over one input.
struct Policy::Pass {
  const Policy& policy;
  std::string buff;
  bool skipElementContent = false;
  long skippingElementsCount = 0;
  bool skipClosingTag = false;
  // Removed start tags waiting for their end tags, as indexes into
  // stackNames. Every name is a key of the policy's element table, so there
  // are few distinct ones, and an entry costs four bytes: "<a>" repeated
  // millions of times stays well within the size of the input.
  std::vector<uint32_t> closingTagToSkipStack;
  std::vector<std::string> stackNames;
  std::string mostRecentlyStartedToken;
  AttrList attrs;

  void pushClosingTagToSkip(std::string_view name) {
    uint32_t i = 0;
    while (i < stackNames.size() && stackNames[i] != name) ++i;
    if (i == stackNames.size()) stackNames.emplace_back(name);
    closingTagToSkipStack.push_back(i);
    skipClosingTag = true;
  }

  void space() {
    if (policy.addSpaces) buff += ' ';
  }

  void text(const Token& t) {
    if (skipElementContent) return;
    if (mostRecentlyStartedToken == "style" || mostRecentlyStartedToken == "script") {
      buff += t.Data;
    } else {
      platform::appendEscaped(t.Data, buff);
    }
  }

  // The attributes to write for an allowed tag, filtered when it has any.
  std::span<const Attribute> filtered(const Token& t, const AttrTable& aps) {
    if (t.Attr.empty()) return {};
    policy.sanitizeAttrs(t.Data, t.Attr, aps, attrs);
    return attrs.items;
  }

  void startTag(const Token& t) {
    mostRecentlyStartedToken = t.Data;
    const AttrTable* aps = policy.elementAttrs(t.Data);
    if (aps == nullptr) {
      if (policy.skipsContent(t.Data)) {
        ++skippingElementsCount;
        skipElementContent = true;
      }
      space();
      return;
    }
    const std::span<const Attribute> list = filtered(t, *aps);
    if (list.empty() && !policy.allowNoAttrs(t.Data)) {
      pushClosingTagToSkip(t.Data);
      space();
      return;
    }
    if (!skipElementContent) platform::appendTag(TokenType::StartTag, t.Data, list, buff);
  }

  void endTag(const Token& t) {
    if (mostRecentlyStartedToken == t.Data) mostRecentlyStartedToken.clear();
    if (skipClosingTag && stackNames[closingTagToSkipStack.back()] == t.Data) {
      closingTagToSkipStack.pop_back();
      skipClosingTag = !closingTagToSkipStack.empty();
      space();
      return;
    }
    if (policy.elementAttrs(t.Data) == nullptr) {
      // An end tag of a content-skipping element that was never opened is
      // dropped without touching the count: taking it below zero would make
      // the next such element hide the rest of the document.
      if (policy.skipsContent(t.Data) && skippingElementsCount > 0) {
        if (--skippingElementsCount == 0) skipElementContent = false;
      }
      space();
      return;
    }
    if (!skipElementContent) platform::appendTag(TokenType::EndTag, t.Data, {}, buff);
  }

  void selfClosingTag(const Token& t) {
    const AttrTable* aps = policy.elementAttrs(t.Data);
    if (aps == nullptr) {
      space();
      return;
    }
    const std::span<const Attribute> list = filtered(t, *aps);
    if (list.empty() && !policy.allowNoAttrs(t.Data)) {
      space();
      return;
    }
    if (!skipElementContent) platform::appendTag(TokenType::SelfClosingTag, t.Data, list, buff);
  }

  // Returns false when the pass is to stop with empty output.
  bool token(const Token& t) {
    switch (t.Type) {
      case TokenType::Text:
        text(t);
        return true;
      case TokenType::StartTag:
        startTag(t);
        return true;
      case TokenType::EndTag:
        endTag(t);
        return true;
      case TokenType::SelfClosingTag:
        selfClosingTag(t);
        return true;
      case TokenType::Comment:
        return true;
      case TokenType::Doctype:
        if (policy.allowDocType) platform::appendToken(t, buff);
        return true;
      case TokenType::End:
        return false;
    }
    return false;
  }
};

std::string Policy::SanitizeBytes(std::string_view b) const {
  if (platform::trimWhiteSpace(b).empty()) return std::string(b);
  return sanitize(b);
}

std::string Policy::sanitize(std::string_view r) const {
  // init() would only create empty tables: a policy that never ran it is
  // read as one that allows nothing.
  Pass pass{*this, {}, false, 0, false, {}, {}, {}, {}};
  // The output is about as long as the input; a little room for added rel
  // attributes avoids a last doubling.
  pass.buff.reserve(r.size() + r.size() / 16 + 16);
  platform::HtmlTokenizer z(r);
  for (;;) {
    const Token& t = z.Next();
    if (t.Type == TokenType::End) {
      if (t.Reason != platform::EndReason::Eof) return {};
      return std::move(pass.buff);
    }
    if (!pass.token(t)) return {};
  }
}

// ---------------------------------------------------------------------------
// Attribute filter and URL check

bool Policy::attrAllowed(const AttrTable& table, const Attribute& a) const {
  auto it = table.find(a.Key);
  if (it == table.end()) return false;
  const Pattern re = it->second.regexp;
  return re == nullptr || re(a.Val);
}

void Policy::sanitizeAttrs(std::string_view elementName, std::span<const Attribute> attrs,
                           const AttrTable& aps, AttrList& out) const {
  out.clear();
  std::vector<Attribute>& clean = out.items;
  for (const Attribute& a : attrs) {
    // A failing element rule does not end the search: the global rule may
    // still let the attribute through.
    if (attrAllowed(aps, a) || attrAllowed(globalAttrs, a)) clean.push_back(a);
  }
  if (clean.empty()) return;
  const std::string_view urlAttr = urlAttribute(elementName);
  if (urlAttr.empty()) return;
  if (requireParseableURLs) {
    size_t kept = 0;
    for (Attribute a : clean) {
      if (a.Key == urlAttr) {
        auto [url, ok] = validURL(a.Val);
        if (!ok) continue;
        std::string& v = out.newValue();
        v = std::move(url);
        a.Val = v;
      }
      clean[kept++] = a;
    }
    clean.resize(kept);
  }
  if (!(requireNoFollow || requireNoFollowFullyQualifiedLinks ||
        addTargetBlankToFullyQualifiedLinks) ||
      clean.empty() || !isLinkElement(elementName)) {
    return;
  }
  markLink(elementName, out);
}

// Adds or completes rel (and target) on a link element that has an href.
// Values are changed in place, which is the rebuilt list of the rule: an
// attribute keeps its position whether or not its value changes.
void Policy::markLink(std::string_view elementName, AttrList& list) const {
  std::vector<Attribute>& attrs = list.items;
  bool hasHref = false;
  bool externalLink = false;
  // Whether a link names a host matters only to the two switches below.
  const bool needHost = requireNoFollowFullyQualifiedLinks || addTargetBlankToFullyQualifiedLinks;
  for (const Attribute& a : attrs) {
    if (a.Key != "href") continue;
    hasHref = true;
    if (needHost && !externalLink) {
      std::optional<platform::Url> u = platform::parseUrl(a.Val);
      externalLink = u.has_value() && !u->host.empty();
    }
  }
  if (!hasHref) return;
  const bool addNoFollow = requireNoFollow || (externalLink && requireNoFollowFullyQualifiedLinks);
  const bool addTargetBlank = externalLink && addTargetBlankToFullyQualifiedLinks;
  const bool isA = elementName == "a";
  bool noFollowFound = false;
  bool targetBlankFound = false;
  for (Attribute& a : attrs) {
    if (a.Key == "rel" && addNoFollow) {
      if (a.Val.find("nofollow") == std::string_view::npos) {
        std::string& v = list.newValue();
        v.append(a.Val).append(" nofollow");
        a.Val = v;
      }
      noFollowFound = true;
    }
    if (isA && a.Key == "target") {
      if (a.Val == "_blank") targetBlankFound = true;
      if (addTargetBlank && !targetBlankFound) {
        a.Val = "_blank";
        targetBlankFound = true;
      }
    }
  }
  if (addNoFollow && !noFollowFound) attrs.push_back({{}, "rel", "nofollow"});
  if (isA && addTargetBlank && !targetBlankFound) {
    attrs.push_back({{}, "target", "_blank"});
    targetBlankFound = true;
  }
  if (!targetBlankFound) return;
  bool relFound = false;
  for (Attribute& a : attrs) {
    if (a.Key != "rel") continue;
    relFound = true;
    if (a.Val.find("noopener") == std::string_view::npos) {
      std::string& v = list.newValue();
      v.append(a.Val).append(" noopener");
      a.Val = v;
    }
  }
  if (!relFound) attrs.push_back({{}, "rel", "noopener"});
}

std::pair<std::string, bool> Policy::validURL(std::string_view rawurl) const {
  if (!requireParseableURLs) return {std::string(rawurl), true};
  // Nothing is trimmed: a space, tab or newline anywhere refuses the URL.
  if (rawurl.find_first_of(" \t\n") != std::string_view::npos) return {{}, false};
  std::optional<platform::Url> u = platform::parseUrl(rawurl);
  if (!u) return {{}, false};
  if (!u->scheme.empty()) {
    auto it = allowURLSchemes.find(u->scheme);
    if (it == allowURLSchemes.end()) return {{}, false};
    if (it->second != nullptr && !it->second(*u)) return {{}, false};
    return {u->String(), true};
  }
  if (!allowRelativeURLs) return {{}, false};
  std::string s = u->String();
  if (s.empty()) return {{}, false};
  return {std::move(s), true};
}

}  // namespace sanitizer
