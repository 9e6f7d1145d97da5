// SPDX-License-Identifier: MIT
// The sanitizing pass: the HTML is read as a flat stream of tokens and each
// token is dropped, kept or rewritten on its own, with a little state to
// remove the content of content-skipping elements and the end tags of start
// tags that were removed. Every byte written comes from the canonical token
// form (platform/html_canonical.h) or from raw style/script text, and every
// tag written goes through containment (contain.h), which keeps the output
// balanced. The readings (readings.h) feed it tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html_tokenizer.h"
#include "sanitizer/attrs.h"
#include "sanitizer/contain.h"
#include "sanitizer/name_memo.h"
#include "sanitizer/policy.h"

namespace sanitizer {

// The state of one pass over one input.
struct Policy::Pass {
  Pass(const Policy& p, platform::HtmlTokenizer& tokenizer) : policy(p), z(&tokenizer) {}

  const Policy& policy;
  platform::HtmlTokenizer* z;  // a pointer, so that a copy can read on with its own
  std::string buff;

  // The most recently started element, as far as it matters: whether it is
  // style or script, whose text is written as it is. An end tag of that
  // name resets it.
  enum class Recent : uint8_t { Other, Style, Script };

  // What the pass carries from one token to the next, but for containment
  // and what only a skipped stretch uses: a pass whose state equals a fresh
  // one's reads what follows as a new pass would (see Reading::atRest).
  struct Carried {
    // Content-skipping elements (the policy's skip set: script, style,
    // ...): while the pass is inside one, nothing is written, text and tags
    // alike. The count is how many such elements are open; the flag is
    // count > 0.
    bool skipElementContent = false;
    long skippingElementsCount = 0;

    // Unrelated to the above: an element allowed only with attributes
    // whose start tag lost them all is dropped, and so must be its end tag.
    // The stack holds the names of such start tags still open; the flag is
    // whether it is non-empty. Entries are indexes into stackNames. Every
    // name is a key of the policy's element table, so there are few
    // distinct ones, and an entry costs four bytes: "<a>" repeated millions
    // of times stays well within the size of the input.
    bool skipClosingTag = false;
    std::vector<uint32_t> closingTagToSkipStack;

    Recent mostRecentlyStartedToken = Recent::Other;

    // Offsets of the unmatched skipping start tags, and the start tags
    // still to read as absent, ascending (see reopenStretch); both empty
    // once none is left.
    std::vector<size_t> openSkipStarts;
    std::vector<size_t> ignored;
    size_t nextIgnored = 0;

    bool operator==(const Carried&) const = default;
  } carried;

  // Names of the closing-tag stack's entries, kept for the pass.
  std::vector<std::string> stackNames;
  AttrList attrs;

  static Recent recentOf(std::string_view name) noexcept {
    if (name == "style") return Recent::Style;
    if (name == "script") return Recent::Script;
    return Recent::Other;
  }
  Containment contain;

  // The policy's answers for an element name and, for an allowed one, its
  // containment id (only allowed names get one, so that there are few).
  struct Element {
    const AttrTable* attrs = nullptr;  // null: the element is not allowed
    bool skipsContent = false;
    bool allowNoAttrs = false;
    uint32_t id = 0;
  };
  NameMemo<Element> elements;

  Element element(const platform::Token& t) {
    return elements.get(t.Data, t.Key, [this](std::string_view n) { return lookUp(n); });
  }

  Element lookUp(std::string_view name) {
    const AttrTable* table = policy.elementAttrs(name);
    return {table, policy.skipsContent(name), policy.allowNoAttrs(name),
            table == nullptr ? 0 : contain.idOf(name)};
  }

  // Going back over a skipped stretch that the input never closed (see the
  // top of this file). While a stretch is open, `stretch` is the state from
  // just before its first start tag, and `undo` logs the removed-start-tag
  // stack's changes since: a push as kPushed, a pop as the popped entry.
  struct Stretch {
    size_t resume = 0;  // the offset after the stretch's first tag
    size_t buffSize = 0;
    Recent mostRecentlyStartedToken = Recent::Other;
  } stretch;
  static constexpr uint32_t kPushed = UINT32_MAX;
  std::vector<uint32_t> undo;

  // A pass that guesses (see run): every content-skipping start tag outside
  // raw text is read as absent, as the stretches it would begin are when
  // the input ends inside them. The guess fails at an end tag that would
  // have closed one of them.
  bool guessing = false;
  bool guessFailed = false;
  // Whether an end tag of a content-skipping element came with none open
  // and no guess to fail: of an element opened before the input began, if
  // it is part of a document (see SanitizePart).
  bool strayEnd = false;

  void pushClosingTagToSkip(std::string_view name);

  void popClosingTagToSkip();

  void space();

  void text(const platform::Token& t);

  // The attributes to write for an allowed tag, filtered when it has any.
  std::span<const platform::Attribute> filtered(const platform::Token& t, const AttrTable& aps);

  // Writes an allowed start or self-closing tag through containment.
  void writeTag(platform::TokenType type, std::string_view name, uint32_t id,
                std::span<const platform::Attribute> list);

  // Whether the tag just read is one of those to read as absent.
  bool isIgnored();

  void enterSkippedElement();

  void leaveSkippedElement();

  void startTag(const platform::Token& t);

  void endTag(const platform::Token& t);

  void selfClosingTag(const platform::Token& t);

  // The input ended inside a skipped stretch: back to just after the
  // stretch's first start tag, in the state from before it, with the other
  // unmatched skipping start tags to be read as absent.
  void reopenStretch();

  // Returns false when the pass is to stop with empty output.
  bool token(const platform::Token& t);
};

}  // namespace sanitizer
