// SPDX-License-Identifier: MIT
// The attribute filter and URL check: an attribute stays when the element's
// rules or the global ones allow it; a URL-bearing one is checked (and
// written back in normalised form) by the URL rules, and links get the rel
// and target marks the policy asks for.
#include "sanitizer/attrs.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/html_tokenizer.h"
#include "platform/scan.h"
#include "platform/url.h"
#include "sanitizer/policy.h"

namespace sanitizer {
namespace {

using platform::Attribute;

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

// The attributes of an input allowed only as a disabled checkbox (see
// AllowDisabledCheckboxes): none unless its type is checkbox. As in a
// browser, the first of repeated attributes counts, and the type keyword
// is matched ignoring ASCII case, untrimmed.
bool isCheckboxKeyword(std::string_view v) noexcept {
  constexpr std::string_view kWord = "checkbox";
  if (v.size() != kWord.size()) return false;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i] >= 'A' && v[i] <= 'Z' ? static_cast<char>(v[i] + 32) : v[i];
    if (c != kWord[i]) return false;
  }
  return true;
}

void checkboxAttrs(std::span<const Attribute> attrs, AttrList& out) {
  const Attribute* type = nullptr;
  bool checked = false;
  for (const Attribute& a : attrs) {
    if (a.Key == "type" && type == nullptr) type = &a;
    if (a.Key == "checked") checked = true;
  }
  if (type == nullptr || !isCheckboxKeyword(type->Val)) return;
  out.items.push_back({{}, "type", "checkbox"});
  out.items.push_back({{}, "disabled", ""});
  if (checked) out.items.push_back({{}, "checked", ""});
}

}  // namespace

bool Policy::attrAllowed(const AttrTable& table, const Attribute& a) const {
  const attrPolicy* rule = table.find(a.Key);
  if (rule == nullptr) return false;
  return rule->regexp == nullptr || rule->regexp(a.Val);
}

void Policy::sanitizeAttrs(std::string_view elementName, std::span<const Attribute> attrs,
                           const AttrTable& aps, AttrList& out) const {
  out.clear();
  if (disabledCheckboxes && elementName == "input") {
    checkboxAttrs(attrs, out);
    return;
  }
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
      if (a.Key == urlAttr && !plainURLAllowed(a.Val)) {
        std::string& v = out.newValue();
        if (!appendParsedURL(a.Val, v)) continue;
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

namespace {

// Adds `token` (a string literal) to every rel attribute that lacks it (as a
// substring), or a rel attribute holding just it when there is none.
void addRelToken(AttrList& list, std::string_view token) {
  bool found = false;
  for (Attribute& a : list.items) {
    if (a.Key != "rel") continue;
    found = true;
    if (a.Val.find(token) != std::string_view::npos) continue;
    std::string& v = list.newValue();
    v.append(a.Val).append(" ").append(token);
    a.Val = v;
  }
  if (!found) list.items.push_back({{}, "rel", token});
}

}  // namespace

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
  if (requireNoFollow || (externalLink && requireNoFollowFullyQualifiedLinks)) {
    addRelToken(list, "nofollow");
  }
  if (elementName != "a") return;
  const bool addTargetBlank = externalLink && addTargetBlankToFullyQualifiedLinks;
  bool targetBlank = false;
  for (Attribute& a : attrs) {
    if (a.Key != "target") continue;
    if (a.Val == "_blank") targetBlank = true;
    if (addTargetBlank && !targetBlank) {
      a.Val = "_blank";
      targetBlank = true;
    }
  }
  if (addTargetBlank && !targetBlank) {
    attrs.push_back({{}, "target", "_blank"});
    targetBlank = true;
  }
  if (targetBlank) addRelToken(list, "noopener");
}

// A plain URL would parse and write back as it is: only the policy's
// answer is needed. Anything else, which it may refuse, goes the long way.
bool Policy::plainURLAllowed(std::string_view rawurl) const {
  std::string_view scheme;
  if (!platform::isPlainUrl(rawurl, scheme)) return false;
  if (scheme.empty()) return allowRelativeURLs;
  const urlPolicy* check = allowURLSchemes.find(scheme);
  return check != nullptr && *check == nullptr;
}

std::pair<std::string, bool> Policy::validURL(std::string_view rawurl) const {
  std::string url;
  if (!appendValidURL(rawurl, url)) return {{}, false};
  return {std::move(url), true};
}

bool Policy::appendValidURL(std::string_view rawurl, std::string& out) const {
  if (!requireParseableURLs) {
    out += rawurl;
    return true;
  }
  if (plainURLAllowed(rawurl)) {
    out += rawurl;
    return true;
  }
  return appendParsedURL(rawurl, out);
}

bool Policy::appendParsedURL(std::string_view rawurl, std::string& out) const {
  // Nothing is trimmed: a space, tab or newline anywhere refuses the URL.
  if (platform::findFirstOf<' ', '\t', '\n'>(rawurl, 0) != rawurl.size()) return false;
  std::optional<platform::Url> u = platform::parseUrl(rawurl);
  if (!u) return false;
  if (!u->scheme.empty()) {
    const urlPolicy* check = allowURLSchemes.find(u->scheme);
    if (check == nullptr) return false;
    if (*check != nullptr && !(*check)(*u)) return false;
    u->AppendTo(out);
    return true;
  }
  if (!allowRelativeURLs) return false;
  const size_t before = out.size();
  u->AppendTo(out);
  // An empty relative reference is refused.
  return out.size() != before;
}

}  // namespace sanitizer
