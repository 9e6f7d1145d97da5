// Tree operations: appending and the diagnostic forms.
#include "markdown/node.h"

#include <array>

namespace md {
namespace {

constexpr std::array<std::string_view, kNodeTypeCount> kNodeTypeNames = {
    "Document", "BlockQuote", "List",      "Item",       "Paragraph", "Heading",
    "HorizontalRule", "Emph", "Strong",    "Del",        "Link",      "Image",
    "Text",     "HTMLBlock",  "CodeBlock", "Softbreak",  "Hardbreak", "Code",
    "HTMLSpan", "Table",      "TableCell", "TableHead",  "TableBody", "TableRow",
};

}  // namespace

void AppendChild(Node* parent, Node* child) {
  // Detach from the old place.
  if (child->Prev != nullptr) {
    child->Prev->Next = child->Next;
  } else if (child->Parent != nullptr) {
    child->Parent->FirstChild = child->Next;
  }
  if (child->Next != nullptr) {
    child->Next->Prev = child->Prev;
  } else if (child->Parent != nullptr) {
    child->Parent->LastChild = child->Prev;
  }
  child->Parent = nullptr;
  child->Next = nullptr;
  child->Prev = nullptr;

  child->Parent = parent;
  if (parent->LastChild != nullptr) {
    parent->LastChild->Next = child;
    child->Prev = parent->LastChild;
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
  if (n.Literal.size() > 16) {
    s += n.Literal.substr(0, 16);
    s += "...";
  } else {
    s += n.Literal;
  }
  s += "'";
  return s;
}

}  // namespace md
