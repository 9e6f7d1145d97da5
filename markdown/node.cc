// SPDX-License-Identifier: MIT
// Tree operations: appending and the diagnostic forms.
#include "markdown/node.h"

#include <array>
#include <deque>
#include <mutex>

namespace md {
namespace {

constexpr std::array<std::string_view, kNodeTypeCount> kNodeTypeNames = {
    "Document",
    "BlockQuote",
    "List",
    "Item",
    "Paragraph",
    "Heading",
    "HorizontalRule",
    "Emph",
    "Strong",
    "Del",
    "Link",
    "Image",
    "Text",
    "HTMLBlock",
    "CodeBlock",
    "Softbreak",
    "Hardbreak",
    "Code",
    "HTMLSpan",
    "Table",
    "TableCell",
    "TableHead",
    "TableBody",
    "TableRow",
    "FootnoteReference",
    "FootnoteDefinition",
};

}  // namespace

const std::string_view* Node::keepLongView(std::string_view text) {
  static std::mutex guard;
  static std::deque<std::string_view> views;  // a deque never moves its elements
  std::lock_guard<std::mutex> lock(guard);
  return &views.emplace_back(text);
}

void AppendChild(Node* parent, Node* child) {
  // Detach from the old place. The parsers only append new nodes, so this
  // search runs only for a node that is moved.
  if (Node* old = child->Parent; old != nullptr) {
    Node* prev = nullptr;
    for (Node* c = old->FirstChild; c != child; c = c->Next) prev = c;
    (prev != nullptr ? prev->Next : old->FirstChild) = child->Next;
    if (old->LastChild == child) old->LastChild = prev;
  }
  child->Next = nullptr;

  child->Parent = parent;
  if (parent->LastChild != nullptr) {
    parent->LastChild->Next = child;
  } else {
    parent->FirstChild = child;
  }
  parent->LastChild = child;
}

std::string_view String(NodeType t) {
  if (t >= kNodeTypeCount) return {};
  return kNodeTypeNames[static_cast<size_t>(t)];
}

std::string String(const Node& n) {
  std::string s(String(n.Type));
  s += ": '";
  if (n.literal().size() > 16) {
    s += n.literal().substr(0, 16);
    s += "...";
  } else {
    s += n.literal();
  }
  s += "'";
  return s;
}

}  // namespace md
