// SPDX-License-Identifier: MIT
// Containment: the tags a pass writes are kept balanced, so that the output
// stays inside whatever element of a page embeds it. A stack holds what the
// fragment opened; a start tag first closes what a browser would close
// implicitly before it and is dropped where it cannot stand, an end tag
// closes only what the fragment opened, and everything still open is closed
// at the end. One pass, no tree, constant work per tag (amortised).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sanitizer/name_memo.h"
#include "sanitizer/policy.h"

namespace sanitizer {

class Containment {
 public:
  Containment();

  // How a start or self-closing tag is to be written.
  enum class Write : uint8_t {
    Drop,  // it cannot stand here: write nothing
    Open,  // write it as a start tag (a self-closing one without "/")
    Void,  // a void element: write it as it came, it opens nothing
  };
  // Writes to `out` the end tags of what a start tag of `name` closes, and
  // records what it opens.
  Write startTag(std::string_view name, std::string& out) { return startTag(idOf(name), out); }
  // Writes the end tag of `name`, after those of everything opened inside
  // it, when the fragment has such an element open; otherwise nothing. The
  // end tag of a heading of any level closes the innermost open heading.
  void endTag(std::string_view name, std::string& out) { endTag(idOf(name), out); }
  // The same by the id of the name, for a caller that keeps ids.
  Write startTag(uint32_t id, std::string& out);
  void endTag(uint32_t id, std::string& out);
  // The id of an element name, the same for as long as the object lives.
  uint32_t idOf(std::string_view name);
  // Writes the end tags of everything still open, innermost first.
  void finish(std::string& out);
  // How many elements are open.
  size_t depth() const noexcept { return stack_.size(); }
  // Whether exactly the element `id` is open.
  bool holdsOnly(uint32_t id) const noexcept { return stack_.size() == 1 && stack_[0] == id; }

 private:
  // The groups of open elements that the implicit-closing and placement
  // rules search for their innermost member.
  enum Group : uint8_t {
    kParagraphScope,
    kListItemScope,
    kDefScope,
    kCellScope,
    kRowScope,
    kSectionScope,
    kHeadingScope,
    kRubyScope,
    kGroupCount
  };

  uint32_t newIdOf(std::string_view name);  // idOf without the memo
  void push(uint32_t id);
  void pop(std::string& out);
  // Pops (and writes the end tags of) every element down to and including
  // the one at stack index `i`.
  void closeTo(size_t i, std::string& out);
  // Closes the innermost open member of `group` when it is one of `ids`.
  void closeInnermost(Group group, std::initializer_list<uint32_t> ids, std::string& out);
  bool topIs(std::initializer_list<uint32_t> ids) const;
  bool isHeading(uint32_t id) const noexcept;

  std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> ids_;
  NameMemo<uint32_t> recentIds_;      // in front of ids_
  std::vector<std::string> endTags_;  // "</name>", by id
  std::vector<uint16_t> flags_;       // by id
  std::vector<uint32_t> openCount_;   // by id
  std::vector<uint32_t> stack_;       // ids of the open elements, outermost first
  std::array<std::vector<uint32_t>, kGroupCount> groups_;  // stack indexes per group
};

}  // namespace sanitizer
