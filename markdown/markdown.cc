// The engine frame: options, New, Run, Parse, and the placing of block nodes
// under the tip by the containment rule.
#include "markdown/markdown.h"

#include <utility>

#include "markdown/block.h"
#include "markdown/html.h"
#include "markdown/inline.h"

namespace md {

namespace {
// Nesting limit shared by the block and the inline parser; it bounds the
// recursion of both on any input.
constexpr int kMaxNesting = 16;
}  // namespace

Option WithRenderer(std::shared_ptr<Renderer> r) {
  return [r = std::move(r)](Markdown& p) { p.renderer = r; };
}

Option WithExtensions(Extensions /*e*/) {
  return [](Markdown&) {};
}

Option WithNoExtensions() {
  return [](Markdown& p) { p.renderer = NewHTMLRenderer(HTMLRendererParameters{}); };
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

std::string Run(std::string_view input, const std::vector<Option>& opts) {
  // An HTML renderer unless the caller's options install another.
  std::vector<Option> list;
  list.reserve(opts.size() + 1);
  list.push_back(WithNoExtensions());
  list.insert(list.end(), opts.begin(), opts.end());

  std::unique_ptr<Markdown> p = New(list);
  Node* ast = p->Parse(input);
  std::string buf;
  buf.reserve(input.size() + input.size() / 4 + 64);
  Renderer& r = *p->renderer;
  r.RenderHeader(buf, ast);
  Walk(ast, [&](Node* n, bool entering) { return r.RenderNode(buf, n, entering); });
  r.RenderFooter(buf, ast);
  return buf;
}

Node* Markdown::Parse(std::string_view input) {
  block(*this, input);
  while (tip != nullptr) closeTip();
  Walk(doc, [this](Node* n, bool) {
    if (n->Type == Paragraph || n->Type == Heading || n->Type == TableCell) {
      parseInline(*this, n, n->content);
      n->content = {};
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
  n->content = content;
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
