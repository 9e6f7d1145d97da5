// SPDX-License-Identifier: MIT
// The sanitizer's rule set: which elements may appear, which attributes each
// may carry (per element and globally) with which value patterns, which URL
// schemes are acceptable, and a few switches. A policy is filled by chains of
// builder calls (names lower-cased as they are stored, the last rule for a
// name winning) and afterwards only read, by any number of passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/html_tokenizer.h"
#include "platform/url.h"

namespace sanitizer {

// A value pattern: tells whether a regular expression matches anywhere in a
// value. Each one is shared by every rule and policy that holds it, and
// compiles its expression at most once per process (helpers.h).
using Pattern = bool (*)(std::string_view value);

// The rule for one attribute name: its value must match `regexp`; null
// accepts every value.
struct attrPolicy {
  Pattern regexp = nullptr;
};

// Decides over a parsed URL of an allowed scheme; null accepts every URL.
using urlPolicy = bool (*)(const platform::Url&);

// The hash of a name for the tables below. Their keys are the names a
// policy lists (element and attribute names, URL schemes), so no input
// chooses them and a short multiply-xor hash serves: names are a few bytes,
// and the general string hash cost more than the search itself.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept {
    uint64_t h = 0xcbf29ce484222325u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return static_cast<size_t>(h);
  }
};

// A table keyed by name, looked up by std::string_view without a copy. The
// entries sit in one array in the order they came, and an open-addressing
// index at most half full holds their places: a table costs two
// allocations however many names it holds, not one per name, which at
// start-up (a policy per process, made of a hundred tables and more) was
// most of what building the user-content policy cost.
template <typename V>
class NameMap {
 public:
  // The value of `name`, or null.
  const V* find(std::string_view name) const noexcept {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = NameHash{}(name)&mask;; i = (i + 1) & mask) {
      const uint32_t e = slots_[i];
      if (e == 0) return nullptr;
      if (entries_[e - 1].name == name) return &entries_[e - 1].value;
    }
  }
  V* find(std::string_view name) noexcept {
    return const_cast<V*>(static_cast<const NameMap&>(*this).find(name));
  }
  bool contains(std::string_view name) const noexcept { return find(name) != nullptr; }
  // The value of `name`, value-initialised first when the table has none.
  // It stays where it is until the next name is added.
  V& operator[](std::string_view name) {
    if (V* v = find(name)) return *v;
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    entries_.push_back({std::string(name), V{}});
    place(entries_.size() - 1);
    return entries_.back().value;
  }
  size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    std::string name;
    V value;
  };
  void place(size_t entry) {
    const size_t mask = slots_.size() - 1;
    size_t i = NameHash{}(entries_[entry].name) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(entry + 1);
  }
  void grow() {
    slots_.assign(slots_.empty() ? kFirstSlots : 2 * slots_.size(), 0);
    entries_.reserve(slots_.size() / 2);
    for (size_t e = 0; e < entries_.size(); ++e) place(e);
  }
  // Most tables hold a few names: an element's attributes.
  static constexpr size_t kFirstSlots = 8;

  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // entry index + 1, or 0 for none; a power of two long
};
// A set of names: the names of a table whose values say nothing.
struct Listed {};
using NameSet = NameMap<Listed>;
using AttrTable = NameMap<attrPolicy>;

struct AttrList;  // sanitize.h
class Policy;

// Collects attribute names and an optional pattern, then stores rules for
// them on elements or globally. Lives for one call chain.
class attrPolicyBuilder {
 public:
  attrPolicyBuilder& Matching(Pattern pattern);
  template <typename... Names>
  Policy& OnElements(const Names&... elements) {
    return onElements({std::string_view(elements)...});
  }
  Policy& Globally();

 private:
  friend class Policy;
  explicit attrPolicyBuilder(Policy& policy) : p(policy) {}
  Policy& onElements(std::initializer_list<std::string_view> elements);

  Policy& p;
  std::vector<std::string> attrNames;  // lower-cased, in call order
  Pattern regexp = nullptr;
  bool allowEmpty = false;
};

class Policy {
  struct Reading;  // a pass over one input (readings.cc)

 public:
  // A policy without tables or defaults: it allows nothing. NewPolicy is
  // where policies start.
  Policy() = default;

  // Builder operations.
  template <typename... Names>
  attrPolicyBuilder AllowAttrs(const Names&... attrNames) {
    return allowAttrs({std::string_view(attrNames)...});
  }
  template <typename... Names>
  Policy& AllowElements(const Names&... names) {
    return allowElements({std::string_view(names)...});
  }
  template <typename... Names>
  Policy& AllowURLSchemes(const Names&... schemes) {
    return addURLSchemes({std::string_view(schemes)...});
  }
  Policy& RequireParseableURLs(bool on);
  Policy& AllowRelativeURLs(bool on);
  Policy& RequireNoFollowOnLinks(bool on);
  // Switches the user-content policy leaves off.
  Policy& RequireNoFollowOnFullyQualifiedLinks(bool on);
  Policy& AddTargetBlankToFullyQualifiedLinks(bool on);
  Policy& AllowDocType(bool on);
  Policy& AddSpaceWhenStrippingTag(bool on);
  // Allows input as a disabled checkbox and nothing else: an input whose
  // (first) type is "checkbox", any case, is written with type="checkbox",
  // disabled="" and, if it had checked, checked=""; every other attribute
  // goes. Any other input (a text box, a button...) is dropped.
  Policy& AllowDisabledCheckboxes();

  // Queries.
  bool allowNoAttrs(std::string_view elementName) const;
  // The element's attribute table, or null when the element is not allowed.
  const AttrTable* elementAttrs(std::string_view elementName) const;
  bool skipsContent(std::string_view elementName) const;
  // Whether `b` holds "</" followed, in any case, by the name of an element
  // that the policy removes with its content (skipsContent, not allowed),
  // the name ending as a tag name ends or with `b`: the bytes with which
  // every end tag of such an element begins, whatever the tokenizer's
  // state. One pass over `b`.
  bool mayHoldSkippedEnd(std::string_view b) const;

  // The sanitizing pass (sanitize.h), read by readings.cc.
  // `b` reduced to what the policy allows, in canonical form; input that is
  // empty or only white space comes back unchanged.
  std::string SanitizeBytes(std::string_view b) const;
  std::string sanitize(std::string_view r) const;
  // The same output handed to `write` in pieces as the pass makes it,
  // instead of held whole: joined, the pieces are SanitizeBytes(b).
  using Write = std::function<void(std::string_view)>;
  void SanitizeTo(std::string_view b, const Write& write) const;
  // The same pass over HTML that comes in pieces, cut anywhere: `next` puts
  // the next piece in its argument and returns true, or returns false at
  // the end. Joined, the output is SanitizeTo's on the pieces joined;
  // unless, rarely, false comes back: then only the first `*written` bytes
  // of it have gone out, and the rest is for SanitizeTo on the whole HTML
  // to give (readings.cc).
  using Next = std::function<bool(std::string&)>;
  // What a reading is told of the HTML to come. None: it holds no end tag
  // of an element that the policy removes with its content (as when
  // mayHoldSkippedEnd is false on it). A guess over such an element left
  // open (readings.cc) then cannot fail, and its output goes out as it is
  // made instead of waiting for the end.
  enum class SkippedEnds : bool { Maybe, None };
  bool SanitizePieces(const Next& next, const Write& write, size_t* written = nullptr,
                      SkippedEnds ends = SkippedEnds::Maybe) const;
  // sanitize with the pass's forks (readings.cc) off, or spaced at least
  // `forkSpacing` bytes apart instead of the usual distance: for checks that
  // forking never changes the output.
  std::string sanitizeForking(std::string_view r, bool forks, size_t forkSpacing) const;
  // A document's HTML cut into parts, each sanitized on its own (on any
  // thread) by a pass that starts afresh (SanitizePart), then taken in
  // order by one Parts, which decides where such a reading stands: joined,
  // the output is SanitizeBytes of the whole, or a prefix of it and word to
  // start over from a byte of it. The HTML must not be only white space.
  struct Part {
    std::string out;
    bool ok = false;        // read to its end, and a last part or followable
    bool atRest = false;    // the pass ended in a state that a new one shares
    bool guessing = false;  // ... reading an unclosed content-skipping element as absent
    bool strayEnd = false;  // it holds an end tag of such an element that nothing opened
    uint32_t rawGuess = 0;  // ... over raw text: of these elements (RawTextBit)
  };
  // Where a part stands in its document. `last`: the part that ends it.
  // `inside`: the element that the document has open where the part
  // begins, which the pass opens first as if its start tag had been read
  // (empty: none); `insideNext`: the same for where the next part begins,
  // which the part must leave open alone to end at rest.
  struct PartPlace {
    bool last = false;
    std::string_view inside;
    std::string_view insideNext;
    // The part's HTML begins with a tag or a line break; it ends with a
    // line break (as the renderer's HTML of a whole block does).
    bool opens = false;
    bool closes = false;
  };
  Part SanitizePart(std::string_view html, const PartPlace& at) const;
  class Parts;       // readings.h
  class Direct;      // readings.h
  class GuessCheck;  // readings.h
  // Filters the attributes of an allowed tag into `out`: the rules of `aps`
  // (the element's table) or the global ones, URL checks, link marking.
  void sanitizeAttrs(std::string_view elementName, std::span<const platform::Attribute> attrs,
                     const AttrTable& aps, AttrList& out) const;
  // The URL in normalised form and whether the policy accepts it.
  std::pair<std::string, bool> validURL(std::string_view rawurl) const;
  // The same, the URL appended to `out` (which is left as it was when the
  // URL is refused); no allocation when `out` has room.
  bool appendValidURL(std::string_view rawurl, std::string& out) const;

 private:
  friend class attrPolicyBuilder;
  friend class Parts;
  friend class Direct;
  friend class GuessCheck;
  friend Policy NewPolicy();
  struct Pass;
  struct Reader;

  // The pass; with `write`, ready pieces of the output go there as they
  // are made and only the rest is returned.
  std::string run(std::string_view r, const Write* write, bool forks = true,
                  size_t forkSpacing = kForkSpacing) const;
  // The least distance between two forks of a pass, so that their copies
  // cost little beside the bytes read.
  static constexpr size_t kForkSpacing = size_t{1} << 16;

  attrPolicyBuilder allowAttrs(std::initializer_list<std::string_view> attrNames);
  Policy& allowElements(std::initializer_list<std::string_view> names);
  Policy& addURLSchemes(std::initializer_list<std::string_view> schemes);
  bool attrAllowed(const AttrTable& table, const platform::Attribute& a) const;
  void markLink(std::string_view elementName, AttrList& list) const;
  // Whether `rawurl` is a plain URL (platform::isPlainUrl) that the URL
  // check accepts as it is; false says nothing.
  bool plainURLAllowed(std::string_view rawurl) const;
  // appendValidURL past the plain test: the URL parsed, checked and written
  // back in normalised form.
  bool appendParsedURL(std::string_view rawurl, std::string& out) const;

  bool allowDocType = false;
  bool addSpaces = false;
  bool requireNoFollow = false;
  bool requireNoFollowFullyQualifiedLinks = false;
  bool addTargetBlankToFullyQualifiedLinks = false;
  bool requireParseableURLs = false;
  bool allowRelativeURLs = false;
  bool disabledCheckboxes = false;
  // Empty tables allow nothing.
  NameMap<AttrTable> elsAndAttrs;
  AttrTable globalAttrs;
  NameMap<urlPolicy> allowURLSchemes;
  // The two default sets (policy.cc), which NewPolicy turns on: the
  // elements that may appear without attributes and those whose content is
  // removed with them. Builder calls add to the first.
  bool defaultSets = false;
  NameSet setOfElementsAllowedWithoutAttrs;
};

// A policy with every switch off and the two default sets filled: the
// elements that may appear without attributes and those whose content is
// removed with them. It allows no element yet.
Policy NewPolicy();

}  // namespace sanitizer
