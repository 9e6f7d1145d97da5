// SPDX-License-Identifier: MIT
// Policy model and builder: the tables a policy is made of, the operations
// that fill them and the two default sets every new policy starts with.
// Every name is stored lower-cased (Unicode simple lower-case mapping), and
// every store replaces what was there, so the last rule for a name wins.
#include "sanitizer/policy.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/unicode.h"

namespace sanitizer {
namespace {

// Elements that may appear with no attribute left, once allowed.
constexpr std::string_view kDefaultElementsWithoutAttrs[] = {
    "abbr",   "acronym",  "article",  "aside",    "audio",      "b",       "bdi",    "blockquote",
    "body",   "br",       "button",   "canvas",   "caption",    "center",  "cite",   "code",
    "col",    "colgroup", "datalist", "dd",       "del",        "details", "dfn",    "div",
    "dl",     "dt",       "em",       "fieldset", "figcaption", "figure",  "footer", "h1",
    "h2",     "h3",       "h4",       "h5",       "h6",         "head",    "header", "hgroup",
    "hr",     "html",     "i",        "ins",      "kbd",        "li",      "mark",   "marquee",
    "nav",    "ol",       "optgroup", "option",   "p",          "pre",     "q",      "rp",
    "rt",     "ruby",     "s",        "samp",     "section",    "select",  "small",  "span",
    "strike", "strong",   "style",    "sub",      "summary",    "sup",     "svg",    "table",
    "tbody",  "td",       "textarea", "tfoot",    "th",         "thead",   "time",   "title",
    "tr",     "tt",       "u",        "ul",       "var",        "video",   "wbr",
};
static_assert(std::size(kDefaultElementsWithoutAttrs) == 87);
static_assert(std::ranges::is_sorted(kDefaultElementsWithoutAttrs));

// Elements that, while not allowed, are removed together with their content.
constexpr std::string_view kDefaultSkipElementContent[] = {
    "frame",   "frameset", "iframe", "noembed", "noframes", "noscript",
    "nostyle", "object",   "script", "style",   "title",
};
static_assert(std::size(kDefaultSkipElementContent) == 11);
static_assert(std::ranges::is_sorted(kDefaultSkipElementContent));

// The default sets are the same for every policy: searched where they
// stand instead of copied into each policy's tables.
template <size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) noexcept {
  return std::ranges::binary_search(names, name);
}

}  // namespace

// ---------------------------------------------------------------------------
// attrPolicyBuilder

attrPolicyBuilder& attrPolicyBuilder::Matching(Pattern pattern) {
  regexp = pattern;
  return *this;
}

Policy& attrPolicyBuilder::onElements(std::initializer_list<std::string_view> elements) {
  for (std::string_view e : elements) {
    std::string element = platform::simpleLower(e);
    for (const std::string& attr : attrNames) p.elsAndAttrs[element][attr] = attrPolicy{regexp};
    if (allowEmpty) {
      p.setOfElementsAllowedWithoutAttrs[element];
      p.elsAndAttrs[element];
    }
  }
  return p;
}

Policy& attrPolicyBuilder::Globally() {
  for (const std::string& attr : attrNames) p.globalAttrs[attr] = attrPolicy{regexp};
  return p;
}

// ---------------------------------------------------------------------------
// Policy

Policy NewPolicy() {
  Policy p;
  p.defaultSets = true;
  return p;
}

attrPolicyBuilder Policy::allowAttrs(std::initializer_list<std::string_view> attrNames) {
  attrPolicyBuilder b(*this);
  b.attrNames.reserve(attrNames.size());
  for (std::string_view name : attrNames) b.attrNames.push_back(platform::simpleLower(name));
  return b;
}

Policy& Policy::allowElements(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) elsAndAttrs[platform::simpleLower(name)];
  return *this;
}

Policy& Policy::addURLSchemes(std::initializer_list<std::string_view> schemes) {
  requireParseableURLs = true;
  for (std::string_view scheme : schemes) {
    allowURLSchemes[platform::simpleLower(scheme)] = urlPolicy{nullptr};
  }
  return *this;
}

Policy& Policy::RequireParseableURLs(bool on) {
  requireParseableURLs = on;
  return *this;
}

Policy& Policy::AllowRelativeURLs(bool on) {
  allowRelativeURLs = on;
  return *this;
}

Policy& Policy::RequireNoFollowOnLinks(bool on) {
  requireNoFollow = on;
  requireParseableURLs = true;
  return *this;
}

Policy& Policy::RequireNoFollowOnFullyQualifiedLinks(bool on) {
  requireNoFollowFullyQualifiedLinks = on;
  requireParseableURLs = true;
  return *this;
}

Policy& Policy::AddTargetBlankToFullyQualifiedLinks(bool on) {
  addTargetBlankToFullyQualifiedLinks = on;
  requireParseableURLs = true;
  return *this;
}

Policy& Policy::AllowDocType(bool on) {
  allowDocType = on;
  return *this;
}

Policy& Policy::AddSpaceWhenStrippingTag(bool on) {
  addSpaces = on;
  return *this;
}

Policy& Policy::AllowDisabledCheckboxes() {
  disabledCheckboxes = true;
  elsAndAttrs["input"];
  return *this;
}

bool Policy::allowNoAttrs(std::string_view elementName) const {
  return (defaultSets && listed(kDefaultElementsWithoutAttrs, elementName)) ||
         setOfElementsAllowedWithoutAttrs.contains(elementName);
}

const AttrTable* Policy::elementAttrs(std::string_view elementName) const {
  return elsAndAttrs.find(elementName);
}

bool Policy::skipsContent(std::string_view elementName) const {
  return defaultSets && listed(kDefaultSkipElementContent, elementName);
}

namespace {

// The bytes after which a tag name has ended (a CR reads as a line feed).
constexpr bool endsTagName(char c) noexcept {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

}  // namespace

bool Policy::mayHoldSkippedEnd(std::string_view b) const {
  if (!defaultSets) return false;
  constexpr size_t kLongest = 8;
  static_assert(std::ranges::all_of(kDefaultSkipElementContent,
                                    [](std::string_view n) { return n.size() <= kLongest; }));
  for (size_t i = b.find("</"); i != std::string_view::npos; i = b.find("</", i + 2)) {
    std::array<char, kLongest> name{};
    size_t n = 0;
    size_t j = i + 2;
    for (; j < b.size() && n <= kLongest; ++j) {
      const char c = static_cast<char>(b[j] | 0x20);  // lower-cases letters
      if (c < 'a' || c > 'z') break;
      if (n < kLongest) name[n] = c;
      ++n;
    }
    // The name ends where a tag name does, or with the bytes.
    if (n > kLongest || (j < b.size() && !endsTagName(b[j]))) continue;
    const std::string_view got(name.data(), n);
    if (listed(kDefaultSkipElementContent, got) && elementAttrs(got) == nullptr) return true;
  }
  return false;
}

}  // namespace sanitizer
