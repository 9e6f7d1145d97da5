// SPDX-License-Identifier: MIT
// The sanitizing pass, token by token (see sanitize.h).
//
// A content-skipping element that is never closed would remove everything
// after it. When the input ends inside such a stretch, the start tag that
// began it is read as if it were not there and the pass goes on from just
// after it. Going back costs only the stretch: the state before the tag is
// kept (the removed-start-tag stack through an undo log), and the tags that
// would begin the next stretches are known at once, since dropping the
// first one lowers the count by one for the rest of the stretch, the
// tokens staying the same: they are the start tags still unmatched at the
// end, one per level. Only the last of them can be raw text, whose content
// is then read as markup, for the first time.
#include "sanitizer/sanitize.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/html_canonical.h"
#include "platform/html_tokenizer.h"
#include "sanitizer/contain.h"
#include "sanitizer/policy.h"

namespace sanitizer {

using platform::Attribute;
using platform::Token;
using platform::TokenType;

void Policy::Pass::pushClosingTagToSkip(std::string_view name) {
  uint32_t i = 0;
  while (i < stackNames.size() && stackNames[i] != name) ++i;
  if (i == stackNames.size()) stackNames.emplace_back(name);
  carried.closingTagToSkipStack.push_back(i);
  carried.skipClosingTag = true;
  if (carried.skippingElementsCount > 0) undo.push_back(kPushed);
}

void Policy::Pass::popClosingTagToSkip() {
  if (carried.skippingElementsCount > 0) undo.push_back(carried.closingTagToSkipStack.back());
  carried.closingTagToSkipStack.pop_back();
  carried.skipClosingTag = !carried.closingTagToSkipStack.empty();
}

void Policy::Pass::space() {
  if (policy.addSpaces) buff += ' ';
}

void Policy::Pass::text(const Token& t) {
  if (carried.skipElementContent) return;
  if (carried.mostRecentlyStartedToken != Recent::Other || t.Plain) {
    buff += t.Data;
  } else {
    platform::appendEscaped(t.Data, buff);
  }
}

std::span<const Attribute> Policy::Pass::filtered(const Token& t, const AttrTable& aps) {
  if (t.Attr.empty()) return {};
  policy.sanitizeAttrs(t.Data, t.Attr, aps, attrs);
  return attrs.items;
}

void Policy::Pass::writeTag(TokenType type, std::string_view name, uint32_t id,
                            std::span<const Attribute> list) {
  switch (contain.startTag(id, buff)) {
    case Containment::Write::Drop:
      return;
    case Containment::Write::Open:
      type = TokenType::StartTag;
      break;
    case Containment::Write::Void:
      break;
  }
  platform::appendTag(type, name, list, buff);
}

bool Policy::Pass::isIgnored() {
  if (carried.nextIgnored == carried.ignored.size() ||
      z->TokenStart() != carried.ignored[carried.nextIgnored])
    return false;
  if (++carried.nextIgnored == carried.ignored.size()) {
    carried.ignored.clear();
    carried.nextIgnored = 0;
  }
  z->CancelRawText();
  return true;
}

void Policy::Pass::enterSkippedElement() {
  if (carried.skippingElementsCount == 0) {
    stretch.resume = z->Offset();
    stretch.buffSize = buff.size();
    undo.clear();
  }
  carried.openSkipStarts.push_back(z->TokenStart());
  ++carried.skippingElementsCount;
  carried.skipElementContent = true;
}

void Policy::Pass::leaveSkippedElement() {
  carried.openSkipStarts.pop_back();
  if (--carried.skippingElementsCount == 0) carried.skipElementContent = false;
}

void Policy::Pass::startTag(const Token& t) {
  if (isIgnored()) return;
  const Element e = element(t);
  const AttrTable* aps = e.attrs;
  if (aps == nullptr) {
    if (e.skipsContent) {
      if (guessing && carried.skippingElementsCount == 0 && !platform::switchesToRawText(t.Data))
        return;
      if (carried.skippingElementsCount == 0)
        stretch.mostRecentlyStartedToken = carried.mostRecentlyStartedToken;
      enterSkippedElement();
    }
    carried.mostRecentlyStartedToken = recentOf(t.Data);
    space();
    return;
  }
  carried.mostRecentlyStartedToken = recentOf(t.Data);
  const std::span<const Attribute> list = filtered(t, *aps);
  if (list.empty() && !e.allowNoAttrs) {
    pushClosingTagToSkip(t.Data);
    space();
    return;
  }
  if (!carried.skipElementContent) writeTag(TokenType::StartTag, t.Data, e.id, list);
}

void Policy::Pass::endTag(const Token& t) {
  if (carried.mostRecentlyStartedToken != Recent::Other &&
      recentOf(t.Data) == carried.mostRecentlyStartedToken) {
    carried.mostRecentlyStartedToken = Recent::Other;
  }
  if (carried.skipClosingTag && stackNames[carried.closingTagToSkipStack.back()] == t.Data) {
    popClosingTagToSkip();
    space();
    return;
  }
  const Element e = element(t);
  if (e.attrs == nullptr) {
    // An end tag of a content-skipping element that was never opened is
    // dropped without touching the count: taking it below zero would make
    // the next such element hide the rest of the document.
    if (e.skipsContent && carried.skippingElementsCount > 0) {
      leaveSkippedElement();
    } else if (e.skipsContent && guessing) {
      guessFailed = true;
    } else if (e.skipsContent) {
      strayEnd = true;
    }
    space();
    return;
  }
  if (!carried.skipElementContent) contain.endTag(e.id, buff);
}

void Policy::Pass::selfClosingTag(const Token& t) {
  const Element e = element(t);
  const AttrTable* aps = e.attrs;
  if (aps == nullptr) {
    space();
    return;
  }
  const std::span<const Attribute> list = filtered(t, *aps);
  if (list.empty() && !e.allowNoAttrs) {
    space();
    return;
  }
  if (!carried.skipElementContent) writeTag(TokenType::SelfClosingTag, t.Data, e.id, list);
}

void Policy::Pass::reopenStretch() {
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    if (*it == kPushed) {
      carried.closingTagToSkipStack.pop_back();
    } else {
      carried.closingTagToSkipStack.push_back(*it);
    }
  }
  undo.clear();
  carried.skipClosingTag = !carried.closingTagToSkipStack.empty();
  buff.resize(stretch.buffSize);
  carried.mostRecentlyStartedToken = stretch.mostRecentlyStartedToken;
  carried.skippingElementsCount = 0;
  carried.skipElementContent = false;
  // Tags still waiting to be read as absent lie inside this stretch too.
  std::vector<size_t> next(carried.openSkipStarts.begin() + 1, carried.openSkipStarts.end());
  std::vector<size_t> merged;
  merged.reserve(next.size() + carried.ignored.size() - carried.nextIgnored);
  std::merge(carried.ignored.begin() + static_cast<long>(carried.nextIgnored),
             carried.ignored.end(), next.begin(), next.end(), std::back_inserter(merged));
  carried.ignored = std::move(merged);
  carried.nextIgnored = 0;
  carried.openSkipStarts.clear();
  z->ResumeAt(stretch.resume);
}

bool Policy::Pass::token(const Token& t) {
  // Text, start and end tags in turn are most of the stream: tested one
  // by one, they are guessed better than a jump through a table.
  if (t.Type == TokenType::Text) {
    text(t);
    return true;
  }
  if (t.Type == TokenType::StartTag) {
    startTag(t);
    return true;
  }
  if (t.Type == TokenType::EndTag) {
    endTag(t);
    return true;
  }
  switch (t.Type) {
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
    case TokenType::Text:
    case TokenType::StartTag:
    case TokenType::EndTag:
      break;  // above
  }
  return true;
}

}  // namespace sanitizer
