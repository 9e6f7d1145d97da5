// SPDX-License-Identifier: MIT
// The engine frame: options, New, Run, Parse, and the placing of block nodes
// under the tip by the containment rule.
#include "markdown/markdown.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "markdown/block.h"
#include "markdown/html.h"
#include "markdown/inline.h"
#include "platform/ascii.h"
#include "platform/pages.h"

namespace md {

namespace {
// Nesting limit shared by the block and the inline parser; it bounds the
// recursion of both on any input.
constexpr int kMaxNesting = 16;

// The block types whose raw text the inline phase parses.
bool holdsInlines(NodeType t) { return t == Paragraph || t == Heading || t == TableCell; }

// Writes the inline nodes of a block as they are finished, then gives their
// memory back to the state for the next ones. With the HTML renderer, text
// runs are written at once, as their Text nodes would be.
class RenderingSink : public InlineSink {
 public:
  RenderingSink(Markdown& p, Renderer& r, Sink& w)
      : p_(p),
        r_(r),
        w_(w),
        html_(typeid(r) == typeid(HTMLRenderer) ? static_cast<HTMLRenderer*>(&r) : nullptr) {}

  // Called before the inline phase starts on a block.
  void begin() {
    nodes_ = p_.nodes.mark();
    links_ = p_.links.mark();
    buffers_ = p_.buffers.mark();
  }

  void text(Node* block, std::string_view text) override {
    if (html_ != nullptr) {
      html_->blockText(w_, text);
      return;
    }
    Node* t = p_.NewNode(Text);
    t->setLiteral(text);
    AppendChild(block, t);
  }

  void flush(Node* block) override {
    for (Node* c = block->FirstChild; c != nullptr; c = c->Next) {
      Walk(c, [this](Node* n, bool entering) { return r_.RenderNode(w_, n, entering); });
    }
    block->FirstChild = block->LastChild = nullptr;
    p_.nodes.rewind(nodes_);
    p_.links.rewind(links_);
    p_.buffers.rewind(buffers_);
  }

 private:
  Markdown& p_;
  Renderer& r_;
  Sink& w_;
  HTMLRenderer* html_;
  platform::Arena<Node>::Mark nodes_{};
  platform::Arena<LinkData>::Mark links_{};
  size_t buffers_ = 0;
};
}  // namespace

Option WithRenderer(std::shared_ptr<Renderer> r) {
  return [r = std::move(r)](Markdown& p) { p.renderer = r; };
}

Option WithExtensions(Extensions e) {
  return [e](Markdown& p) { p.extensions = e; };
}

Option WithFootnoteIDPrefix(std::string_view prefix) {
  std::string kept;
  for (char c : prefix) {
    if (platform::isAsciiAlnum(c) || c == ':' || c == '-' || c == '_' || c == '.')
      kept.push_back(c);
  }
  return [kept = std::move(kept)](Markdown& p) { p.noteIDPrefix = kept; };
}

Option WithNoExtensions() {
  return [](Markdown& p) {
    p.renderer = NewHTMLRenderer(HTMLRendererParameters{});
    p.extensions = 0;
  };
}

std::unique_ptr<Markdown> New(const std::vector<Option>& opts) {
  auto p = std::make_unique<Markdown>();
  for (const Option& o : opts) o(*p);
  p->refs.clear();
  p->maxNesting = kMaxNesting;
  p->insideLink = false;
  p->doc = p->NewNode(Document);
  p->tip = p->doc;
  fillInlineCallbacks(*p);
  return p;
}

namespace {

// One visit of the rendering walk: the node is written, and on entering a
// block that holds inline text, its inline phase runs, `sink` writing its
// nodes as they are finished.
WalkStatus renderVisit(Markdown& p, Renderer& r, RenderingSink& sink, Sink& out, Node* n,
                       bool entering) {
  const WalkStatus st = r.RenderNode(out, n, entering);
  if (entering && st == WalkContinue && holdsInlines(n->Type)) {
    sink.begin();
    parseInline(p, n, n->literal());
    n->setLiteral({});
  }
  return st;
}

// Hands the inline phase's finished nodes to a sink for as long as it lives.
class SinkScope {
 public:
  SinkScope(Markdown& p, InlineSink* sink) : p_(p) { p_.inlineSink = sink; }
  ~SinkScope() { p_.inlineSink = nullptr; }
  SinkScope(const SinkScope&) = delete;
  SinkScope& operator=(const SinkScope&) = delete;

 private:
  Markdown& p_;
};

// Writes the footnote section after the document's blocks: the notes that
// the inline phase has referred to, in number order, each note's blocks
// walked once by `visit`, the back links inside its last paragraph.
// References met in a note's text add their notes at the end of the list,
// and a reference in a note written later adds a back link to one written
// before: those are put in once the section is complete, which `out` holds
// whole.
template <class Visit>
void renderNotes(Markdown& p, Sink& out, const Visit& visit) {
  auto* r = dynamic_cast<HTMLRenderer*>(p.renderer.get());
  if (r == nullptr || p.notesUsed.empty()) return;
  // Where each note's back links end in `out`, and how many it has there.
  struct Links {
    size_t at = 0;
    int written = 0;
  };
  std::vector<Links> links;
  r->notesBegin(out);
  for (size_t k = 0; k < p.notesUsed.size(); k++) {
    Node* root = p.notesUsed[k].note->footnote;
    const size_t number = k + 1;
    const auto backLinks = [&] {
      const int uses = p.notesUsed[k].uses;
      r->backLinks(out, p.noteIDPrefix, number, 1, uses);
      links.push_back({out.size(), uses});
    };
    r->noteBegin(out, p.noteIDPrefix, number);
    const Node* last = root->LastChild;
    const bool inside = last != nullptr && last->Type == Paragraph;
    Walk(root, [&](Node* n, bool entering) {
      if (!entering && inside && n == last) backLinks();
      return visit(n, entering);
    });
    if (!inside) backLinks();
    r->noteEnd(out);
  }
  r->notesEnd(out);
  bool late = false;
  for (size_t k = 0; k < links.size(); k++) late = late || p.notesUsed[k].uses > links[k].written;
  if (!late) return;
  std::string section;
  size_t from = links.front().at;
  const size_t start = from;
  for (size_t k = 0; k < links.size(); k++) {
    section.append(out, from, links[k].at - from);
    r->backLinks(section, p.noteIDPrefix, k + 1, links[k].written + 1, p.notesUsed[k].uses);
    from = links[k].at;
  }
  section.append(out, from);
  out.resize(start);
  out.append(section);
}

// Renders the parsed document of `p` to `buf`.
void renderBlocks(Markdown& p, std::string& buf) {
  Renderer& r = *p.renderer;
  Node* ast = p.doc;
  r.RenderHeader(buf, ast);
  // Each block's inline nodes are written as soon as the inline parser has
  // finished them, and then given back: rendering reads no inline node of
  // another block, nor a block's children on entering it, and the block
  // phase has already stored every link reference definition, so the output
  // is that of rendering the whole tree of Parse, with one block's inline
  // nodes alive at a time.
  RenderingSink sink(p, r, buf);
  const SinkScope scope(p, &sink);
  const auto visit = [&](Node* n, bool entering) {
    return renderVisit(p, r, sink, buf, n, entering);
  };
  Walk(ast, visit);
  renderNotes(p, buf, visit);
  r.RenderFooter(buf, ast);
}

}  // namespace

std::string Run(std::string_view input, const std::vector<Option>& opts) {
  // An HTML renderer unless the caller's options install another.
  std::vector<Option> list;
  list.reserve(opts.size() + 1);
  list.push_back(WithNoExtensions());
  list.insert(list.end(), opts.begin(), opts.end());

  std::unique_ptr<Markdown> p = New(list);
  p->parseBlocks(input);
  std::string buf;
  // Room for the HTML of list-heavy text (about 2.75 bytes a byte) without a
  // doubling, which would copy the output while the whole block tree is
  // alive. Only the pages written become resident (large pages where the
  // system offers them: faulting 4 KiB pages costs more than the writing).
  platform::reserveLarge(buf, input.size() * 3 + 64);
  renderBlocks(*p, buf);
  return buf;
}

namespace {

// Top-level blocks whose HTML begins with a tag, perhaps after newlines
// written by cr(), and ends with the newline of cr() after a tag: the
// renderer's state after one of them is the same whatever came before.
bool cutsAround(NodeType t) {
  switch (t) {
    case Paragraph:
    case Heading:
    case List:
    case BlockQuote:
    case CodeBlock:
    case HorizontalRule:
      return true;
    default:
      return false;
  }
}

// Units: top-level blocks, but the items of top-level lists.
bool isItemUnit(const Node* u) { return u->Type == Item; }

Node* unitOf(Node* block) {
  return block != nullptr && block->Type == List && block->FirstChild != nullptr ? block->FirstChild
                                                                                 : block;
}

Node* nextUnit(const Node* u) {
  if (isItemUnit(u) && u->Next == nullptr) return unitOf(u->Parent->Next);
  return unitOf(u->Next);
}

// The block whose type decides how a unit's HTML begins or ends: an item's
// list, where the item is the first or last.
NodeType typeAround(const Node* u) { return isItemUnit(u) ? List : u->Type; }

// Whether a range may begin at `u`, which follows `prev`.
bool mayStartAt(const Node* u, const Node* prev) {
  if (isItemUnit(u) && prev->Next == u) return true;  // an item after another
  return cutsAround(typeAround(u)) && cutsAround(typeAround(prev));
}

}  // namespace

BlockRanges::BlockRanges(std::string_view input, platform::ChunkSource* source,
                         Extensions extensions, std::string_view notePrefix)
    : input_(input),
      p_(New({WithNoExtensions(), WithExtensions(extensions), WithFootnoteIDPrefix(notePrefix)})) {
  p_->nodes.setSource(source);
  p_->parseBlocks(input);
  p_->nodes.setSource(nullptr);
  prepareDefinitions(*p_);
}

BlockRanges::~BlockRanges() = default;

size_t BlockRanges::start(const Node* unit) const noexcept {
  size_t at = std::string_view::npos;
  const auto begin = reinterpret_cast<uintptr_t>(input_.data());
  Walk(const_cast<Node*>(unit), [&](Node* n, bool entering) {
    if (!entering || n->Type == List || n->Type == Item) return WalkContinue;
    const std::string_view text = n->literal();
    const auto p = reinterpret_cast<uintptr_t>(text.data());
    if (text.empty() || p < begin || p - begin >= input_.size()) return WalkContinue;
    at = p - begin;
    return WalkStop;
  });
  return at;
}

BlockRanges::Range BlockRanges::whole() const noexcept {
  return {unitOf(p_->doc->FirstChild), nullptr, nullptr, {}};
}

std::vector<BlockRanges::Range> BlockRanges::cut(size_t partSize) const {
  std::vector<Range> ranges;
  cutFrom(whole(), partSize, [&ranges](const Range& r) {
    ranges.push_back(r);
    return true;
  });
  return ranges;
}

void BlockRanges::cutFrom(const Range& begin, size_t partSize,
                          const std::function<bool(const Range&)>& each) const {
  Range r = {begin.from, nullptr, begin.after, begin.inside};
  // Footnotes are numbered in the order of their first reference, which a
  // range cannot know of the ranges before it: a document that defines any
  // is one range.
  if (!p_->notes.empty()) {
    (void)each(r);
    return;
  }
  // Within a list, the place of only every so many items is looked up (of
  // every item for small parts).
  const size_t stride = std::clamp<size_t>(partSize / 1024, 1, 64);
  // Where the range being made begins in the input (the start of the
  // document for the first).
  size_t from = 0;
  if (r.after != nullptr && r.from != nullptr && start(r.from) != std::string_view::npos) {
    from = start(r.from);
  }
  size_t items = 0;
  const Node* prev = r.from;
  for (Node* u = r.from == nullptr ? nullptr : nextUnit(r.from); u != nullptr;
       prev = u, u = nextUnit(u)) {
    if (isItemUnit(u) && ++items % stride != 0) continue;
    if (!mayStartAt(u, prev)) continue;
    const size_t at = start(u);
    if (at == std::string_view::npos || at < from || at - from < partSize) continue;
    r.to = u;
    if (!each(r)) return;
    const bool inside = isItemUnit(u) && prev->Next == u;
    r = {u, nullptr, prev, {}};
    if (inside) r.inside = (u->Parent->ListData.ListFlags & ListOrdered) != 0 ? "ol" : "ul";
    from = at;
  }
  (void)each(r);
}

void BlockRanges::eachText(const Range& r,
                           const std::function<void(std::string_view text)>& each) const {
  for (Node* u = r.from; u != r.to && u != nullptr; u = nextUnit(u)) {
    Walk(u, [&](Node* n, bool entering) {
      const std::string_view text = n->literal();
      if (entering && !text.empty() && n->Type != CodeBlock) each(text);
      return WalkContinue;
    });
  }
}

void BlockRanges::render(const Range& range, std::string& out,
                         const std::function<void(std::string&)>* take, size_t pieceSize) const {
  renderWith(range, out, take, pieceSize, nullptr);
}

void BlockRanges::render(const Range& range, std::string& out, HTMLEvents& events) const {
  renderWith(range, out, nullptr, 0, &events);
}

void BlockRanges::renderAhead(const Range& range, std::string& out, HTMLEvents& events) const {
  std::vector<std::pair<Node*, std::string_view>> texts;
  for (Node* u = range.from; u != range.to && u != nullptr; u = nextUnit(u)) {
    Walk(u, [&](Node* n, bool entering) {
      if (entering && holdsInlines(n->Type)) texts.emplace_back(n, n->literal());
      return WalkContinue;
    });
  }
  renderWith(range, out, nullptr, 0, &events);
  for (const auto& [n, text] : texts) n->setLiteral(text);
}

void BlockRanges::renderWith(const Range& range, std::string& out,
                             const std::function<void(std::string&)>* take, size_t pieceSize,
                             HTMLEvents* events) const {
  // A state of its own for the inline phase (nodes, buffers, indexes and
  // the renderer), with the document's definitions: the block tree is only
  // read, but for the blocks of this range, whose inline nodes come and go.
  std::unique_ptr<Markdown> w = New(
      {WithNoExtensions(), WithExtensions(p_->extensions), WithFootnoteIDPrefix(p_->noteIDPrefix)});
  w->definitions = p_.get();
  auto& r = static_cast<HTMLRenderer&>(*w->renderer);
  r.setEvents(events);
  const auto between = [&] {
    if (take != nullptr && out.size() >= pieceSize) (*take)(out);
  };
  if (range.after == nullptr) {
    r.RenderHeader(out, p_->doc);
    between();
    (void)r.RenderNode(out, p_->doc, true);
  } else {
    // The last node visited: an item, or its list after the last item.
    const Node* a = range.after;
    r.resumeAfter(isItemUnit(a) && a->Next == nullptr ? a->Parent : a);
  }
  RenderingSink sink(*w, r, out);
  const SinkScope scope(*w, &sink);
  const auto write = [&](Node* n, bool entering) {
    return renderVisit(*w, r, sink, out, n, entering);
  };
  const auto visit = [&](Node* n, bool entering) {
    if (entering) between();
    return write(n, entering);
  };
  for (Node* u = range.from; u != range.to; u = nextUnit(u)) {
    if (!isItemUnit(u)) {
      Walk(u, visit);
      continue;
    }
    // An item's list is entered before its first item and left after its
    // last, as the walk of the whole list does.
    if (u->Parent->FirstChild == u) (void)visit(u->Parent, true);
    Walk(u, visit);
    if (u->Next == nullptr) (void)visit(u->Parent, false);
  }
  if (range.to == nullptr) {
    (void)r.RenderNode(out, p_->doc, false);
    renderNotes(*w, out, write);  // in one piece
    r.RenderFooter(out, p_->doc);
  }
}

void Markdown::parseBlocks(std::string_view input) {
  block(*this, input);
  while (tip != nullptr) closeTip();
}

Node* Markdown::Parse(std::string_view input) {
  parseBlocks(input);
  Walk(doc, [this](Node* n, bool) {
    if (holdsInlines(n->Type)) {
      parseInline(*this, n, n->literal());
      n->setLiteral({});
      // The new children are inline nodes, which hold no raw content: the
      // walk would only pass over them (and over this node's leaving visit,
      // where the content is already empty).
      return WalkSkipSubtree;
    }
    return WalkContinue;
  });
  return doc;
}

void Markdown::closeTip() {
  tip->open = false;
  tip = tip->Parent;
}

Node* Markdown::addBlock(NodeType t, std::string_view content) {
  Node* n = addChild(t);
  n->setLiteral(content);
  return n;
}

Node* Markdown::addChild(NodeType t) { return addExistingChild(NewNode(t)); }

Node* Markdown::addExistingChild(Node* node) {
  // The tip never climbs past the root: the block rules only add an Item
  // while its List is an ancestor of the tip.
  while (tip != doc && !mayContain(tip->Type, node->Type)) closeTip();
  AppendChild(tip, node);
  tip = node;
  return node;
}

bool mayContain(NodeType tip, NodeType child) {
  switch (tip) {
    case Document:
    case BlockQuote:
    case Item:
    case FootnoteDefinition:
      return child != Item;
    case List:
      return child == Item;
    case Table:
      return child == TableHead || child == TableBody;
    case TableHead:
    case TableBody:
      return child == TableRow;
    case TableRow:
      return child == TableCell;
    default:
      return false;
  }
}

size_t inlineHTMLComment(std::string_view data) {
  if (data.size() < 5 || data.substr(0, 4) != "<!--") return 0;
  for (size_t i = 5; i < data.size(); i++) {
    if (data[i] == '>' && data[i - 1] == '-' && data[i - 2] == '-') return i + 1;
  }
  return 0;
}

}  // namespace md
