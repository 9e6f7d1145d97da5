// SPDX-License-Identifier: MIT
// Containment. The rules are the part of a browser's tree building that can
// move content out of the element that embeds a fragment: an end tag that
// closes an element of the page, an element left open that swallows the
// page after it, and the implicit closing of paragraphs, list items,
// definitions, headings, tables and table parts. Everything is found in
// constant time: each open element counts per name, and for every group of
// elements that a rule searches the stack for, a stack of the group's
// members gives the innermost one directly. Pops are paid for by their
// pushes.
#include "sanitizer/contain.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace sanitizer {
namespace {

// The elements the rules name, by id. The first ones have fixed ids so that
// the rules can test for them; the rest only carry flags.
enum Id : uint32_t {
  kP,
  kLi,
  kUl,
  kOl,
  kDd,
  kDt,
  kDl,
  kTd,
  kTh,
  kTr,
  kTbody,
  kThead,
  kTfoot,
  kCaption,
  kColgroup,
  kCol,
  kTable,
  kRuby,
  kRt,
  kRp,
};

// Flags: bit g is membership of group g; then these two.
constexpr uint16_t kClosesParagraph = 1u << 8;  // closes an open p before it
constexpr uint16_t kVoid = 1u << 9;             // has no content and no end tag

constexpr uint16_t in(int group) { return static_cast<uint16_t>(1u << group); }
constexpr uint16_t kAnyGroup = 0xFF;  // the membership bits

struct Known {
  std::string_view name;
  uint16_t flags;
};

// Group numbers as in Containment::Group: 0 paragraph scope (p, table, td,
// th, caption), 1 list items (li, ul, ol), 2 definitions (dd, dt, dl),
// 3 cells (td, th, tr), 4 rows (tr, table and its sections), 5 sections
// (tbody, thead, tfoot, table), 6 headings (h1 to h6), 7 ruby scope (ruby,
// table, td, th, caption).
constexpr Known kKnown[] = {
    {"p", kClosesParagraph | in(0)},
    {"li", in(1)},
    {"ul", kClosesParagraph | in(1)},
    {"ol", kClosesParagraph | in(1)},
    {"dd", in(2)},
    {"dt", in(2)},
    {"dl", kClosesParagraph | in(2)},
    {"td", in(0) | in(3) | in(7)},
    {"th", in(0) | in(3) | in(7)},
    {"tr", in(3) | in(4)},
    {"tbody", in(4) | in(5)},
    {"thead", in(4) | in(5)},
    {"tfoot", in(4) | in(5)},
    {"caption", in(0) | in(7)},
    {"colgroup", 0},
    {"col", kVoid},
    {"table", kClosesParagraph | in(0) | in(4) | in(5) | in(7)},
    {"ruby", in(7)},
    {"rt", 0},
    {"rp", 0},
    {"article", kClosesParagraph},
    {"aside", kClosesParagraph},
    {"blockquote", kClosesParagraph},
    {"details", kClosesParagraph},
    {"div", kClosesParagraph},
    {"figcaption", kClosesParagraph},
    {"figure", kClosesParagraph},
    {"h1", kClosesParagraph | in(6)},
    {"h2", kClosesParagraph | in(6)},
    {"h3", kClosesParagraph | in(6)},
    {"h4", kClosesParagraph | in(6)},
    {"h5", kClosesParagraph | in(6)},
    {"h6", kClosesParagraph | in(6)},
    {"hgroup", kClosesParagraph},
    {"hr", kClosesParagraph | kVoid},
    {"pre", kClosesParagraph},
    {"section", kClosesParagraph},
    {"summary", kClosesParagraph},
    {"area", kVoid},
    {"br", kVoid},
    {"img", kVoid},
    {"input", kVoid},
    {"wbr", kVoid},
};

}  // namespace

namespace {

std::string endTagOf(std::string_view name) {
  std::string t;
  t.reserve(name.size() + 3);
  t.append("</").append(name).append(">");
  return t;
}

}  // namespace

Containment::Containment() {
  endTags_.reserve(std::size(kKnown) + 8);
  for (const Known& k : kKnown) {
    endTags_.push_back(endTagOf(k.name));
    flags_.push_back(k.flags);
  }
  openCount_.resize(endTags_.size());
}

uint32_t Containment::idOf(std::string_view name) {
  return recentIds_.get(name, [this](std::string_view n) { return newIdOf(n); });
}

uint32_t Containment::newIdOf(std::string_view name) {
  if (auto it = ids_.find(name); it != ids_.end()) return it->second;
  const auto known = std::find_if(std::begin(kKnown), std::end(kKnown),
                                  [name](const Known& k) { return k.name == name; });
  uint32_t id;
  if (known != std::end(kKnown)) {
    id = static_cast<uint32_t>(known - std::begin(kKnown));
  } else {
    id = static_cast<uint32_t>(endTags_.size());
    endTags_.push_back(endTagOf(name));
    flags_.push_back(0);
    openCount_.push_back(0);
  }
  ids_.emplace(name, id);
  return id;
}

void Containment::push(uint32_t id) {
  stack_.push_back(id);
  ++openCount_[id];
  // One step per group the element is in, most often none or one.
  for (unsigned m = flags_[id] & kAnyGroup; m != 0; m &= m - 1) {
    groups_[std::countr_zero(m)].push_back(static_cast<uint32_t>(stack_.size() - 1));
  }
}

void Containment::pop(std::string& out) {
  const uint32_t id = stack_.back();
  stack_.pop_back();
  --openCount_[id];
  for (unsigned m = flags_[id] & kAnyGroup; m != 0; m &= m - 1)
    groups_[std::countr_zero(m)].pop_back();
  out.append(endTags_[id]);
}

void Containment::closeTo(size_t i, std::string& out) {
  while (stack_.size() > i) pop(out);
}

void Containment::closeInnermost(Group group, std::initializer_list<uint32_t> ids,
                                 std::string& out) {
  if (groups_[group].empty()) return;
  const uint32_t i = groups_[group].back();
  if (std::find(ids.begin(), ids.end(), stack_[i]) != ids.end()) closeTo(i, out);
}

bool Containment::isHeading(uint32_t id) const noexcept {
  return (flags_[id] & in(kHeadingScope)) != 0;
}

bool Containment::topIs(std::initializer_list<uint32_t> ids) const {
  return !stack_.empty() && std::find(ids.begin(), ids.end(), stack_.back()) != ids.end();
}

Containment::Write Containment::startTag(uint32_t id, std::string& out) {
  if ((flags_[id] & kClosesParagraph) != 0) closeInnermost(kParagraphScope, {kP}, out);
  // A browser ends a heading that is the current element before another
  // heading starts; inside an inline element of a heading, one nests.
  if (isHeading(id) && !stack_.empty() && isHeading(stack_.back())) pop(out);
  bool stands = true;
  switch (id) {
    case kTable:
      // A browser nests a table in a cell or a caption, not in a table:
      // there the new one closes the table whose content it would be, also
      // from inside an element placed before that table. (An open p is
      // closed by now, so the group's innermost member is the table, cell
      // or caption around the new table.)
      closeInnermost(kParagraphScope, {kTable}, out);
      break;
    case kRt:
    case kRp:
      // With a ruby in scope a browser first ends the elements whose end
      // tag it may imply (rt, rp, and also a list item, a definition or a
      // paragraph) while one is the current element; a definition's end
      // tag written later would close another one outside.
      if (!groups_[kRubyScope].empty() && stack_[groups_[kRubyScope].back()] == kRuby) {
        while (topIs({kRt, kRp, kLi, kDd, kDt, kP})) pop(out);
      }
      break;
    case kLi:
      closeInnermost(kListItemScope, {kLi}, out);
      stands = openCount_[kUl] + openCount_[kOl] > 0;
      break;
    case kDd:
    case kDt:
      closeInnermost(kDefScope, {kDd, kDt}, out);
      stands = openCount_[kDl] > 0;
      break;
    case kTd:
    case kTh:
      closeInnermost(kCellScope, {kTd, kTh}, out);
      stands = topIs({kTr});
      break;
    case kTr:
      closeInnermost(kRowScope, {kTr}, out);
      stands = topIs({kTable, kTbody, kThead, kTfoot});
      break;
    case kTbody:
    case kThead:
    case kTfoot:
    case kCaption:
    case kColgroup:
      closeInnermost(kSectionScope, {kTbody, kThead, kTfoot}, out);
      stands = topIs({kTable});
      break;
    case kCol:
      stands = topIs({kTable, kColgroup});
      break;
    default:
      break;
  }
  if (!stands) return Write::Drop;
  if ((flags_[id] & kVoid) != 0) return Write::Void;
  push(id);
  return Write::Open;
}

void Containment::endTag(uint32_t id, std::string& out) {
  // The end tag of any heading closes the innermost open one, whatever its
  // level, as a browser reads it.
  if (isHeading(id)) {
    if (!groups_[kHeadingScope].empty()) closeTo(groups_[kHeadingScope].back(), out);
    return;
  }
  // A name seen for the first time got its id just now, never open.
  if (openCount_[id] == 0) return;
  for (;;) {
    const uint32_t top = stack_.back();
    pop(out);
    if (top == id) return;
  }
}

void Containment::finish(std::string& out) { closeTo(0, out); }

}  // namespace sanitizer
