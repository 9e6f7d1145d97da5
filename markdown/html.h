// SPDX-License-Identifier: MIT
// The HTML renderer: writes the finished tree as the engine's HTML. Every
// byte goes to the one sink of the render; newlines between blocks follow
// from `lastOutputLen`, the length of the most recent plain write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "markdown/markdown.h"

namespace re2 {
class RE2;
}

namespace md {

// The renderer's parameters, as the engine's interface names them. This
// system always renders with every field empty, and no field has an effect:
// the renderer does not keep them.
using HTMLFlags = uint64_t;

struct HTMLRendererParameters {
  std::string AbsolutePrefix;
  std::string FootnoteAnchorPrefix;
  std::string FootnoteReturnLinkContents;
  std::string HeadingIDPrefix;
  std::string HeadingIDSuffix;
  std::string Title;
  std::string CSS;
  std::string Icon;
  HTMLFlags Flags = 0;
};

// What the HTML renderer carries from one node to the next. A rendering
// that takes up a document in the middle starts from the default state but
// for what it is told (HTMLRenderer::resumeAfter), so a field added here
// starts there from its default too.
struct HTMLRenderFlow {
  std::ptrdiff_t lastOutputLen = 0;  // signed; only whether it is 0 matters
  int disableTags = 0;
  const Node* lastVisited_ = nullptr;  // the node of the previous RenderNode call
  size_t column_ = 0;                  // the next cell's column in a table row
};

class HTMLRenderer : public Renderer, private HTMLRenderFlow {
 public:
  void RenderFooter(Sink& w, Node* ast) override;
  void RenderHeader(Sink& w, Node* ast) override;
  WalkStatus RenderNode(Sink& w, Node* node, bool entering) override;
  // Writes `text` as a Text child of a paragraph or heading is written.
  // Without the node's visit, only the record of the previous node differs,
  // and the next visit replaces it before anything reads it.
  void blockText(Sink& w, std::string_view text);
  // Takes up a document's rendering right after its top-level block
  // `prev`, in the state that rendering the blocks up to it leaves, for a
  // block whose HTML ends with the newline written by cr() after a tag (see
  // md::BlockRanges).
  // The footnote section (an optional construct): its opening, the item of
  // note `number` around its blocks, the back links to references `from`
  // to `to` (1 the first) of that note, the item's end and the section's
  // end. The ids are those of Markdown::noteIDPrefix.
  void notesBegin(Sink& w);
  void noteBegin(Sink& w, std::string_view prefix, size_t number);
  void backLinks(Sink& w, std::string_view prefix, size_t number, int from, int to);
  void noteEnd(Sink& w);
  void notesEnd(Sink& w);
  // Where the renderer's own tags and text go from now on (null: the sink).
  void setEvents(HTMLEvents* events) noexcept { events_ = events; }
  HTMLEvents* events() const noexcept { return events_; }
  void resumeAfter(const Node* prev) {
    HTMLRenderFlow& flow = *this;
    flow = HTMLRenderFlow{};
    lastVisited_ = prev;
    lastOutputLen = 1;
  }

 private:
  // Write primitives. `out` is the only one that filters (inside images) and
  // records the length of what it was given; `tag` records 1.
  void out(Sink& w, std::string_view text);
  void cr(Sink& w);
  void tag(Sink& w, std::string_view name, std::initializer_list<std::string_view> attrs);
  // `out` for the renderer's own attribute-less tags, and escapeHTML for
  // text outside images: these go to the events when there are any.
  void fixed(Sink& w, std::string_view bytes);
  void escText(Sink& w, std::string_view raw);
  // Gives the sink's bytes to the events before an event, when it holds any.
  void handOver(Sink& w) {
    if (!w.empty()) events_->markup(w);
  }

  // `prev` is the previous sibling of the node (on entering).
  void paragraph(Sink& w, const Node* node, const Node* prev, bool entering);
  void text(Sink& w, const Node* node);
  void blockQuote(Sink& w, bool entering);
  void list(Sink& w, const Node* node, bool entering);
  void item(Sink& w, const Node* node, const Node* prev, bool entering);
  void heading(Sink& w, const Node* node, bool entering);
  void codeBlock(Sink& w, const Node* node);
  void htmlBlock(Sink& w, const Node* node);
  void link(Sink& w, const Node* node, bool entering);
  void image(Sink& w, const Node* node, bool entering);
  void code(Sink& w, const Node* node);
  void table(Sink& w, const Node* node, bool entering);

  HTMLEvents* events_ = nullptr;

  // Reused between nodes so that a render allocates only while they grow.
  std::string decoded;    // character references decoded, before escaping
  std::string hrefAttr;   // href="..." of the current link
  std::string titleAttr;  // title="..." of the current link
  std::string classAttr;  // class="language-..." of a fenced code block
};

std::shared_ptr<HTMLRenderer> NewHTMLRenderer(const HTMLRendererParameters& params);

// The tag-like construct that output inside an image loses at its start: an
// opening or closing tag, a comment, a processing instruction, a declaration
// or a CDATA section. Compiled on first use, which only images cause.
const re2::RE2& htmlTagRe();

}  // namespace md
