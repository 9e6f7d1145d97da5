// SPDX-License-Identifier: MIT
// HTML output for every node type. Block elements are separated by `cr`,
// which writes a newline unless nothing has been written yet or the most
// recent plain write was empty; inline elements never call it, except the
// hard break.
#include "markdown/html.h"

#include <re2/re2.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "markdown/esc.h"
#include "platform/entities.h"

namespace md {

namespace {

constexpr std::string_view kPTag = "<p>";
constexpr std::string_view kPCloseTag = "</p>";
constexpr std::string_view kBrTag = "<br>";
constexpr std::string_view kNewline = "\n";
constexpr std::string_view kBlockquoteTag = "<blockquote>";
constexpr std::string_view kBlockquoteCloseTag = "</blockquote>";
constexpr std::string_view kUlCloseTag = "</ul>";
constexpr std::string_view kUlOpenTag = "<ul>";
constexpr std::string_view kOlOpenTag = "<ol>";
constexpr std::string_view kOlCloseTag = "</ol>";
constexpr std::string_view kLiTag = "<li>";
constexpr std::string_view kLiCloseTag = "</li>";
constexpr std::string_view kHrTag = "<hr>";
constexpr std::string_view kPreTag = "<pre>";
constexpr std::string_view kPreCloseTag = "</pre>";
constexpr std::string_view kCodeOpen = "<code";  // for `tag`
constexpr std::string_view kCodeTag = "<code>";
constexpr std::string_view kCodeCloseTag = "</code>";
constexpr std::string_view kEmTag = "<em>";
constexpr std::string_view kEmCloseTag = "</em>";
constexpr std::string_view kStrongTag = "<strong>";
constexpr std::string_view kStrongCloseTag = "</strong>";
constexpr std::string_view kDelTag = "<del>";
constexpr std::string_view kDelCloseTag = "</del>";
constexpr std::string_view kATag = "<a";
constexpr std::string_view kACloseTag = "</a>";
constexpr std::string_view kImgSrc = "<img src=\"";
constexpr std::string_view kImgAlt = "\" alt=\"";
constexpr std::string_view kImgTitle = "\" title=\"";
constexpr std::string_view kImgClose = "\" />";

// Heading levels 1 to 5 have their own tag; every other level is written as
// h6 (the parsers only make 1 to 6).
constexpr std::string_view kHeadingTag[] = {"<h6>", "<h1>", "<h2>", "<h3>", "<h4>", "<h5>"};
constexpr std::string_view kHeadingClose[] = {"</h6>", "</h1>", "</h2>", "</h3>", "</h4>", "</h5>"};
size_t headingIndex(int level) { return level >= 1 && level <= 5 ? static_cast<size_t>(level) : 0; }

bool isType(const Node* n, NodeType t) { return n != nullptr && n->Type == t; }

// A paragraph directly in an item of a tight list writes no tags of its own.
bool inTightList(const Node* node) {
  const Node* parent = node->Parent;
  const Node* grand = parent != nullptr ? parent->Parent : nullptr;
  return isType(grand, List) && grand->ListData.Tight;
}

// Whether a paragraph that follows a sibling of this type starts on a line
// of its own after an empty line.
bool isBlockSibling(const Node* n) {
  if (n == nullptr) return false;
  switch (n->Type) {
    case BlockQuote:
    case List:
    case Paragraph:
    case Heading:
    case HorizontalRule:
    case HTMLBlock:
    case CodeBlock:
    case Table:
      return true;
    default:
      return false;
  }
}

// The last child of an item writes no newline after its close tag, so that
// "</li>" follows it directly.
bool isLastInItem(const Node* n) { return isType(n->Parent, Item) && n->Next == nullptr; }

// The checkbox of a task item, written at the start of its first paragraph.
void taskBox(Sink& w, const Node* node) {
  const Node* item = node->Parent;
  if (!isType(item, Item) || item->FirstChild != node) return;
  const uint8_t flags = item->ListData.ListFlags;
  if ((flags & ListItemTask) == 0) return;
  w.append((flags & ListItemChecked) != 0 ? R"(<input type="checkbox" checked="" disabled="" />)"
                                          : R"(<input type="checkbox" disabled="" />)");
}

}  // namespace

const re2::RE2& htmlTagRe() {
  // Latin-1 so that every byte is one character: "." and the negated
  // classes then take any byte, valid UTF-8 or not, and case folding stays
  // within ASCII for the letter classes.
  static const RE2 re(
      R"(^(?:<[a-z][a-z0-9-]*(?:[ \t\n\f\r]+[a-z_:][a-z0-9:._-]*(?:[ \t\n\f\r]*=[ \t\n\f\r]*(?:[^"'=<>`\x00-\x20]+|'[^']*'|"[^"]*"))?)*[ \t\n\f\r]*/?>)"
      R"(|</[a-z][a-z0-9-]*[ \t\n\f\r]*>)"
      R"(|<!---->)"
      R"(|<!--(?:-?[^>-])(?:-?[^-])*-->)"
      R"(|<\?.*?\?>)"
      R"(|<![a-z]+[ \t\n\f\r]+[^>]*>)"
      R"(|<!\[CDATA\[(?s:.*?)\]\]>))",
      [] {
        RE2::Options o(RE2::Quiet);
        o.set_encoding(RE2::Options::EncodingLatin1);
        o.set_case_sensitive(false);
        return o;
      }());
  return re;
}

namespace {
// Output inside an image: `text` less a leading tag-like construct. Kept out
// of line, so that the writes outside images stay small.
[[gnu::noinline]] void appendUntagged(Sink& w, std::string_view text) {
  re2::StringPiece m;
  std::string_view rest = text;
  if (htmlTagRe().Match(text, 0, text.size(), RE2::ANCHOR_START, &m, 1)) {
    rest.remove_prefix(m.size());
  }
  w.append(rest);
}
}  // namespace

void HTMLRenderer::out(Sink& w, std::string_view text) {
  if (disableTags <= 0) {
    w.append(text);
  } else {
    appendUntagged(w, text);
  }
  lastOutputLen = static_cast<std::ptrdiff_t>(text.size());
}

void HTMLRenderer::cr(Sink& w) {
  if (lastOutputLen <= 0) return;
  if (events_ == nullptr || disableTags > 0) {
    // out() but for its filter inside images, which a newline passes.
    w.push_back('\n');
    lastOutputLen = 1;
    return;
  }
  handOver(w);
  if (!events_->text(kNewline)) w.append(kNewline);
  lastOutputLen = 1;
}

void HTMLRenderer::fixed(Sink& w, std::string_view bytes) {
  if (events_ == nullptr || disableTags > 0) {
    out(w, bytes);
    return;
  }
  handOver(w);
  events_->tag(bytes);
  lastOutputLen = static_cast<std::ptrdiff_t>(bytes.size());
}

void HTMLRenderer::escText(Sink& w, std::string_view raw) {
  if (events_ == nullptr || disableTags > 0) {
    escapeHTML(w, raw);
    return;
  }
  if (raw.empty()) return;
  handOver(w);
  if (!events_->text(raw)) escapeHTML(w, raw);
}

void HTMLRenderer::tag(Sink& w, std::string_view name,
                       std::initializer_list<std::string_view> attrs) {
  w.append(name);
  // " " and then the attributes joined by single spaces.
  for (std::string_view a : attrs) {
    w.push_back(' ');
    w.append(a);
  }
  w.push_back('>');
  lastOutputLen = 1;
}

void HTMLRenderer::RenderFooter(Sink&, Node*) {}
void HTMLRenderer::RenderHeader(Sink&, Node*) {}

WalkStatus HTMLRenderer::RenderNode(Sink& w, Node* node, bool entering) {
  // Nodes keep no link to their previous sibling. The walk visits a node's
  // parent or its previous sibling (that one's last visit) just before it.
  const Node* prev = lastVisited_ != node->Parent ? lastVisited_ : nullptr;
  lastVisited_ = node;
  switch (node->Type) {
    case Document:
      break;
    case Paragraph:
      paragraph(w, node, prev, entering);
      break;
    case Text:
      text(w, node);
      break;
    case Softbreak:
      cr(w);
      break;
    case Hardbreak:
      fixed(w, kBrTag);
      cr(w);
      break;
    case BlockQuote:
      blockQuote(w, entering);
      break;
    case List:
      list(w, node, entering);
      break;
    case Item:
      item(w, node, prev, entering);
      break;
    case Heading:
      heading(w, node, entering);
      break;
    case HorizontalRule:
      cr(w);
      fixed(w, kHrTag);
      cr(w);
      break;
    case CodeBlock:
      codeBlock(w, node);
      break;
    case HTMLBlock:
      htmlBlock(w, node);
      break;
    case Emph:
      fixed(w, entering ? kEmTag : kEmCloseTag);
      break;
    case Strong:
      fixed(w, entering ? kStrongTag : kStrongCloseTag);
      break;
    case Del:
      fixed(w, entering ? kDelTag : kDelCloseTag);
      break;
    case Code:
      code(w, node);
      break;
    case Link:
      link(w, node, entering);
      break;
    case Image:
      image(w, node, entering);
      break;
    case HTMLSpan:
    case FootnoteReference:  // its link, written whole by the inline phase
      out(w, node->literal());
      break;
    case Table:
    case TableHead:
    case TableBody:
    case TableRow:
    case TableCell:
      table(w, node, entering);
      break;
    default:
      break;
  }
  return WalkContinue;
}

void HTMLRenderer::paragraph(Sink& w, const Node* node, const Node* prev, bool entering) {
  if (inTightList(node)) {
    if (entering) taskBox(w, node);
    return;
  }
  if (entering) {
    if (isBlockSibling(prev)) cr(w);
    if (isType(node->Parent, BlockQuote) && prev == nullptr) cr(w);
    fixed(w, kPTag);
    taskBox(w, node);
  } else {
    fixed(w, kPCloseTag);
    if (!isLastInItem(node)) cr(w);
  }
}

void HTMLRenderer::text(Sink& w, const Node* node) {
  // Only text directly under a link is decoded; the text-content rules
  // apply to it, as they would in the page.
  std::string_view raw = node->literal();
  if (isType(node->Parent, Link) && raw.find('&') != std::string_view::npos) {
    decoded.clear();
    platform::decodeCharRefs(raw, platform::RefContext::kText, decoded);
    raw = decoded;
  }
  escText(w, raw);
}

void HTMLRenderer::blockText(Sink& w, std::string_view text) { escText(w, text); }

void HTMLRenderer::blockQuote(Sink& w, bool entering) {
  if (entering) {
    cr(w);
    fixed(w, kBlockquoteTag);
  } else {
    fixed(w, kBlockquoteCloseTag);
    cr(w);
  }
}

void HTMLRenderer::list(Sink& w, const Node* node, bool entering) {
  const bool ordered = (node->ListData.ListFlags & ListOrdered) != 0;
  const Node* parent = node->Parent;
  if (entering) {
    cr(w);
    // A list nested in an item of a tight list follows the item's text,
    // which wrote no paragraph close and so no newline of its own.
    if (isType(parent, Item) && isType(parent->Parent, List) && parent->Parent->ListData.Tight) {
      cr(w);
    }
    fixed(w, ordered ? kOlOpenTag : kUlOpenTag);
    cr(w);
  } else {
    fixed(w, ordered ? kOlCloseTag : kUlCloseTag);
    if (isType(parent, Item) && node->Next != nullptr) cr(w);
    if (isType(parent, Document) || isType(parent, BlockQuote)) cr(w);
  }
}

void HTMLRenderer::item(Sink& w, const Node* node, const Node* prev, bool entering) {
  if (entering) {
    const Node* parent = node->Parent;
    const bool tight = isType(parent, List) && parent->ListData.Tight;
    if (prev != nullptr && !tight) cr(w);
    fixed(w, kLiTag);
  } else {
    fixed(w, kLiCloseTag);
    cr(w);
  }
}

void HTMLRenderer::heading(Sink& w, const Node* node, bool entering) {
  const size_t i = headingIndex(node->HeadingData.Level);
  if (entering) {
    cr(w);
    fixed(w, kHeadingTag[i]);
  } else {
    fixed(w, kHeadingClose[i]);
    if (!isLastInItem(node)) cr(w);
  }
}

void HTMLRenderer::codeBlock(Sink& w, const Node* node) {
  cr(w);
  fixed(w, kPreTag);
  std::string_view code = node->literal();
  if (node->CodeBlockData.IsFenced) {
    // A fenced block's literal begins with its language word and a line feed.
    const size_t nl = code.find('\n');
    const std::string_view word = code.substr(0, nl);
    code.remove_prefix(nl + 1);
    if (word.empty()) {
      fixed(w, kCodeTag);
    } else {
      classAttr.assign("class=\"language-");
      escapeHTML(classAttr, word);
      classAttr.push_back('"');
      tag(w, kCodeOpen, {classAttr});
    }
  } else {
    fixed(w, kCodeTag);
  }
  escText(w, code);
  fixed(w, kCodeCloseTag);
  fixed(w, kPreCloseTag);
  // Unlike paragraphs and headings, a code block in an item never ends with
  // a newline, last child or not.
  if (!isType(node->Parent, Item)) cr(w);
}

// ---------------------------------------------------------------------------
// Tables (an optional construct)

void HTMLRenderer::table(Sink& w, const Node* node, bool entering) {
  switch (node->Type) {
    case Table:
      if (entering) cr(w);
      fixed(w, entering ? "<table>" : "</table>");
      break;
    case TableHead:
      fixed(w, entering ? "<thead>" : "</thead>");
      break;
    case TableBody:
      fixed(w, entering ? "<tbody>" : "</tbody>");
      break;
    case TableRow:
      fixed(w, entering ? "<tr>" : "</tr>");
      column_ = 0;
      break;
    default: {
      const bool head = isType(node->Parent->Parent, TableHead);
      if (!entering) {
        fixed(w, head ? "</th>" : "</td>");
        break;
      }
      // The table's literal holds one alignment byte per column.
      const std::string_view aligns = node->Parent->Parent->Parent->literal();
      const char a = column_ < aligns.size() ? aligns[column_] : '-';
      column_++;
      std::string_view attr = a == 'l'   ? "align=\"left\""
                              : a == 'c' ? "align=\"center\""
                              : a == 'r' ? "align=\"right\""
                                         : "";
      if (attr.empty()) {
        fixed(w, head ? "<th>" : "<td>");
      } else {
        tag(w, head ? "<th" : "<td", {attr});
      }
      return;
    }
  }
  cr(w);
}

// ---------------------------------------------------------------------------
// The footnote section (an optional construct)

void HTMLRenderer::notesBegin(Sink& w) {
  cr(w);
  fixed(w, "<section>");
  cr(w);
  fixed(w, "<ol>");
  cr(w);
}

void HTMLRenderer::noteBegin(Sink& w, std::string_view prefix, size_t number) {
  classAttr.assign("id=\"");
  classAttr.append(prefix);
  classAttr.append("fn-");
  classAttr.append(std::to_string(number));
  classAttr.push_back('"');
  tag(w, "<li", {classAttr});
  // A line feed that the note's first block does not double.
  w.push_back('\n');
  lastOutputLen = 0;
}

void HTMLRenderer::backLinks(Sink& w, std::string_view prefix, size_t number, int from, int to) {
  const std::string n = std::to_string(number);
  for (int k = from; k <= to; k++) {
    w.append(" <a href=\"#");
    w.append(prefix);
    w.append("fnref-");
    w.append(n);
    if (k > 1) {
      w.push_back('-');
      w.append(std::to_string(k));
    }
    w.append("\">\u21A9");
    if (k > 1) {
      w.append("<sup>");
      w.append(std::to_string(k));
      w.append("</sup>");
    }
    fixed(w, "</a>");
  }
}

void HTMLRenderer::noteEnd(Sink& w) {
  fixed(w, "</li>");
  cr(w);
}

void HTMLRenderer::notesEnd(Sink& w) {
  fixed(w, "</ol>");
  cr(w);
  fixed(w, "</section>");
  cr(w);
}

void HTMLRenderer::htmlBlock(Sink& w, const Node* node) {
  cr(w);
  out(w, node->literal());
  cr(w);
}

void HTMLRenderer::code(Sink& w, const Node* node) {
  fixed(w, kCodeTag);
  escText(w, node->literal());
  fixed(w, kCodeCloseTag);
}

void HTMLRenderer::link(Sink& w, const Node* node, bool entering) {
  if (!entering) {
    fixed(w, kACloseTag);
    return;
  }
  // A destination is an attribute value, so it is decoded by the HTML
  // standard's attribute rules: "&param=2" in a query stays as written
  // where the text rules would read the legacy name "&para".
  hrefAttr.assign("href=\"");
  escLink(hrefAttr, node->LinkData->Destination, platform::RefContext::kAttribute, decoded);
  hrefAttr.push_back('"');
  const std::optional<std::string_view>& title = node->LinkData->Title;
  if (title && !title->empty()) {
    titleAttr.assign("title=\"");
    escapeHTML(titleAttr, *title);
    titleAttr.push_back('"');
    tag(w, kATag, {hrefAttr, titleAttr});
  } else {
    tag(w, kATag, {hrefAttr});
  }
}

void HTMLRenderer::image(Sink& w, const Node* node, bool entering) {
  if (entering) {
    // Only the outermost image writes an element; whatever its descendants
    // write through `out` loses a leading tag.
    if (disableTags == 0) {
      out(w, kImgSrc);
      escLink(w, node->LinkData->Destination, platform::RefContext::kAttribute, decoded);
      out(w, kImgAlt);
    }
    disableTags++;
    return;
  }
  const int before = disableTags--;
  if (before != 1) return;
  // Unlike a link, an image writes a title that is present but empty.
  if (node->LinkData->Title) {
    out(w, kImgTitle);
    escapeHTML(w, *node->LinkData->Title);
  }
  out(w, kImgClose);
}

std::shared_ptr<HTMLRenderer> NewHTMLRenderer(const HTMLRendererParameters& /*params*/) {
  return std::make_shared<HTMLRenderer>();
}

}  // namespace md
