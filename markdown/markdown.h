// SPDX-License-Identifier: MIT
// The Markdown engine frame: the parser state of one conversion, the option
// mechanism, the renderer interface, and the three phases of Run (block
// parsing, inline parsing, rendering). Node text is never copied: it views
// the input or work buffers owned by the state, which outlive the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markdown/inline_index.h"
#include "markdown/node.h"
#include "platform/arena.h"

namespace md {

// Optional syntax features, a bit set. The empty set is the exact core
// dialect; each bit switches on one construct of the GitHub-style profile.
using Extensions = uint32_t;
inline constexpr Extensions kFencedCode = 1U << 0;
inline constexpr Extensions kTables = 1U << 1;
inline constexpr Extensions kStrikethrough = 1U << 2;
inline constexpr Extensions kAutolinks = 1U << 3;
inline constexpr Extensions kTaskLists = 1U << 4;
inline constexpr Extensions kFootnotes = 1U << 5;
// The whole GitHub-style profile.
inline constexpr Extensions kGitHub =
    kFencedCode | kTables | kStrikethrough | kAutolinks | kTaskLists | kFootnotes;

// Where output goes: one growable buffer.
using Sink = std::string;

// Takes the renderer's output as what it is, for a reader that would
// otherwise have to read its bytes back: a tag of the renderer's own with no
// attributes (its bytes in storage that outlives the render), or text
// before escaping. Everything else (raw HTML,
// tags with attributes, images) stays bytes in the sink, which markup()
// takes before each event, so that joined in order the bytes are those the
// renderer writes without events.
class HTMLEvents {
 public:
  virtual ~HTMLEvents() = default;
  // The sink's bytes so far, when it holds any (the renderer does not call
  // it for an empty sink); it is left empty.
  virtual void markup(std::string& w) = 0;
  // A tag such as "<p>" or "</li>", its bytes as written.
  virtual void tag(std::string_view bytes) = 0;
  // Text, before escaping; false when it is not taken, and the renderer
  // writes it escaped to the sink instead.
  virtual bool text(std::string_view raw) = 0;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void RenderFooter(Sink& w, Node* ast) = 0;
  virtual void RenderHeader(Sink& w, Node* ast) = 0;
  virtual WalkStatus RenderNode(Sink& w, Node* node, bool entering) = 0;
};

// One stored link reference definition. `link` and `title` view the document
// text; `title` is empty when the definition has none.
struct reference {
  std::string_view link;
  std::string_view title;
  int noteID = 0;
  bool hasBlock = false;
  Node* footnote = nullptr;
  std::string_view text;
};

struct Markdown;

// Takes the finished inline nodes of a block while the inline phase is still
// parsing it: the top-level inline call hands over the block each time its
// last child is complete, and the receiver may write and drop the children.
// The top-level text runs come as text() calls instead of Text nodes; the
// receiver makes the node or writes the text as that node would be written.
class InlineSink {
 public:
  virtual ~InlineSink() = default;
  // The next child of `block` is a Text node holding `text`.
  virtual void text(Node* block, std::string_view text) = 0;
  virtual void flush(Node* block) = 0;
};

// An inline rule: given the state, the whole text of the current inline call
// and the offset of the trigger byte, returns the number of bytes consumed
// from the trigger (0: no match) and sets *node to at most one new node.
using InlineParser = size_t (*)(Markdown& p, std::string_view data, size_t offset, Node** node);

struct Markdown {
  std::shared_ptr<Renderer> renderer;
  std::unordered_map<std::string, reference> refs;
  InlineParser inlineCallback[256] = {};
  Extensions extensions = 0;
  int nesting = 0;
  int maxNesting = 0;
  bool insideLink = false;
  Node* doc = nullptr;
  Node* tip = nullptr;

  // Owners of everything the tree points into.
  platform::Arena<Node> nodes;
  platform::Arena<LinkData> links;
  platform::BufferList buffers;
  // The index of the block that the inline parser is reading, started by its
  // outermost call and borrowed by the recursive ones; nullptr between blocks.
  InlineIndex* inlineIndex = nullptr;
  // The one index that every block's outermost call starts in turn.
  InlineIndex blockIndex;
  // The stored keys as the inline label lookups see them.
  LabelKeys labelKeys;
  // When set, the finished children of each block go to it (see InlineSink).
  InlineSink* inlineSink = nullptr;
  // For the inline rules that begin their match before their trigger byte
  // (bare URL and e-mail links): where the text not yet taken by a rule
  // begins in the view of the current call, and how far before the trigger
  // the match that a rule has just made begins.
  size_t inlineTextStart = 0;
  size_t inlineBack = 0;

  // A new node from the arena: the given type, open, everything else empty.
  Node* NewNode(NodeType t) { return nodes.make(t); }
  // A new Link or Image node with its empty link data.
  Node* NewLinkNode(NodeType t) {
    Node* n = nodes.make(t);
    n->LinkData = links.make();
    return n;
  }

  // The block phase and then the inline phase; returns the whole tree.
  Node* Parse(std::string_view input);
  // The block phase alone: every block closed, raw text not yet parsed.
  void parseBlocks(std::string_view input);
  Node* addBlock(NodeType t, std::string_view content);
  Node* addChild(NodeType t);
  Node* addExistingChild(Node* node);
  // Closes the tip: it stops being open and its parent becomes the tip.
  void closeTip();

  // The state whose definitions the inline phase looks up, when not this
  // one: the state of a range of blocks reads the document's (see
  // BlockRanges), which must have made its labelKeys summary already.
  const Markdown* definitions = nullptr;
  const std::unordered_map<std::string, reference>& defs() const {
    return definitions != nullptr ? definitions->refs : refs;
  }

  // The definition stored under the lower-cased `label`, or nullptr.
  const reference* getRef(std::string_view label) const;
  // Where getRef and getNote lower-case a label; kept, so that lookups
  // reuse its room.
  mutable std::string refKey;
  // The entry of `d` under the lower-cased `label`, or nullptr.
  const reference* lookUp(const std::unordered_map<std::string, reference>& d,
                          std::string_view label) const;

  // Footnotes (an optional construct). The definitions, keyed as `refs`
  // is: each one's `footnote` is the detached FootnoteDefinition node that
  // holds its blocks. The last definition of a label wins.
  std::unordered_map<std::string, reference> notes;
  const std::unordered_map<std::string, reference>& noteDefs() const {
    return definitions != nullptr ? definitions->notes : notes;
  }
  // The footnote defined under the lower-cased `label`, or nullptr.
  const reference* getNote(std::string_view label) const;
  // The footnotes referred to so far by the inline phase, in the order of
  // their first reference (number i + 1 for index i), each with the number
  // of references it has had.
  struct NoteUse {
    const reference* note = nullptr;
    int uses = 0;
  };
  std::vector<NoteUse> notesUsed;
  std::unordered_map<const reference*, size_t> noteIndex;
  // Put before every footnote id: the ids are PREFIX "fn-N" for the note
  // numbered N and PREFIX "fnref-N" for its first reference, PREFIX
  // "fnref-N-K" for its K-th. Only bytes that an id may hold (letters,
  // digits, ":-_.") are kept (WithFootnoteIDPrefix).
  std::string noteIDPrefix;
};

using Option = std::function<void(Markdown&)>;

std::unique_ptr<Markdown> New(const std::vector<Option>& opts);
Option WithRenderer(std::shared_ptr<Renderer> r);
// Sets the extension set to `e`.
Option WithExtensions(Extensions e);
// Installs a new HTMLRenderer and empties the extension set.
Option WithNoExtensions();
// Sets the prefix of footnote ids (Markdown::noteIDPrefix), less every
// byte other than ASCII letters, digits, ":", "-", "_" and ".".
Option WithFootnoteIDPrefix(std::string_view prefix);

// The whole conversion: Markdown in, the engine's HTML out.
std::string Run(std::string_view input, const std::vector<Option>& opts);

// The block phase of one document, which is then rendered in ranges, by
// several threads at once when the ranges are disjoint. A range is a run of
// units in document order: the top-level blocks, but for top-level lists,
// whose items are units. Ranges begin only where the rendering of what
// comes before leaves nothing that the range depends on; the HTML of the
// ranges of cut(), joined, is the HTML of Run.
class BlockRanges {
 public:
  // `source`: where the block phase takes its large chunks of nodes from,
  // when it has them ready (none: fresh allocations).
  // `notePrefix`: the prefix of footnote ids (WithFootnoteIDPrefix).
  explicit BlockRanges(std::string_view input, platform::ChunkSource* source = nullptr,
                       Extensions extensions = 0, std::string_view notePrefix = {});
  ~BlockRanges();
  BlockRanges(const BlockRanges&) = delete;
  BlockRanges& operator=(const BlockRanges&) = delete;

  struct Range {
    Node* from = nullptr;         // the first unit, or null for none
    Node* to = nullptr;           // the unit after the last, or null: the end
    const Node* after = nullptr;  // the unit before `from`; null at the start
    // The element the range begins inside: "ul" or "ol" when it begins at
    // an item of a list after the first, else empty.
    std::string_view inside;
  };
  // The whole document as one range.
  Range whole() const noexcept;
  // The document cut into ranges of about `partSize` bytes of Markdown or
  // more. A range begins before a paragraph, heading, list, block quote,
  // code block or thematic break that follows one of these, or before an
  // item of a list after its first item: the HTML before it ends with a
  // newline written after a tag, and its own begins with a tag, perhaps
  // after newlines.
  std::vector<Range> cut(size_t partSize) const;
  // The ranges cut() would make from the start of `begin` (a range of a
  // cut, or whole()) on, handed in order to `each`, which returns false to
  // stop. A document that defines footnotes gives one range.
  void cutFrom(const Range& begin, size_t partSize,
               const std::function<bool(const Range&)>& each) const;
  // The texts of the blocks of `r` from which their HTML may take raw HTML
  // (the inline text of paragraphs, headings and table cells, where a span
  // of raw HTML begins with "<", and the text of HTML blocks...), handed
  // in order to `each`; not that of code blocks, which is written escaped.
  // Without a "<" in them, the HTML of `r` is the renderer's own tags and
  // its escaped text.
  void eachText(const Range& r, const std::function<void(std::string_view text)>& each) const;
  // Appends the HTML of `r` to `out`. Safe to call from several threads at
  // once for different ranges of one cut; each range once. With `take`,
  // `out` is handed to it whenever it holds `pieceSize` bytes or more
  // before a node; `take` takes the bytes and leaves `out` empty (a spare
  // string swapped in keeps the memory in use).
  void render(const Range& r, std::string& out,
              const std::function<void(std::string&)>* take = nullptr, size_t pieceSize = 0) const;
  // The same HTML, but the renderer's own tags and text go to `events` as
  // what they are (HTMLEvents); `out` holds the rest until the next event
  // hands it over, and what is left in it at the end.
  void render(const Range& r, std::string& out, HTMLEvents& events) const;
  // The same, leaving the blocks of `r` as they were (rendering empties
  // their text), so that it can be rendered again: a look ahead.
  void renderAhead(const Range& r, std::string& out, HTMLEvents& events) const;
  // How the HTML of a range of cut() meets its neighbours: it begins with a
  // tag or a line break, and it ends with a line break, as the HTML of
  // whole blocks does. Raw HTML can make either fail.
  static bool opensAtBlock(std::string_view html) noexcept {
    return !html.empty() && (html.front() == '<' || html.front() == '\n');
  }
  static bool closesAtBlock(std::string_view html) noexcept {
    return !html.empty() && html.back() == '\n';
  }

 private:
  void renderWith(const Range& r, std::string& out, const std::function<void(std::string&)>* take,
                  size_t pieceSize, HTMLEvents* events) const;
  // Where in the input the first raw text under `unit` begins, found by a
  // walk that stops there; npos when no text under it views the input.
  size_t start(const Node* unit) const noexcept;

  std::string_view input_;
  std::unique_ptr<Markdown> p_;
};

// Whether a tip of type `tip` may hold a child of type `child`.
bool mayContain(NodeType tip, NodeType child);

// The length of an HTML comment at the start of `data` ("<!--" ... "-->",
// the closing "-->" ending at index 5 or later), or 0. Used by the raw HTML
// block rule and by the inline rule for "<".
size_t inlineHTMLComment(std::string_view data);

}  // namespace md
