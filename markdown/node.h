// SPDX-License-Identifier: MIT
// The document tree: nodes, their types and per-type data, appending and the
// depth-first walk. Node text is a view into buffers that outlive the tree.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace md {

enum NodeType : uint8_t {
  Document,
  BlockQuote,
  List,
  Item,
  Paragraph,
  Heading,
  HorizontalRule,
  Emph,
  Strong,
  Del,
  Link,
  Image,
  Text,
  HTMLBlock,
  CodeBlock,
  Softbreak,
  Hardbreak,
  Code,
  HTMLSpan,
  Table,
  TableCell,
  TableHead,
  TableBody,
  TableRow,
  // Footnotes (an optional construct): a reference, whose literal is its
  // whole HTML, and the detached root of a definition's blocks.
  FootnoteReference,
  FootnoteDefinition,
};
inline constexpr int kNodeTypeCount = 26;

// List flag bits held in ListData::ListFlags, a byte; flag sets are held in
// uint8_t.
enum ListType : uint8_t {
  ListOrdered = 0x01,
  ListItemHasBlocks = 0x08,
  ListItemStartsList = 0x10,
  ListItemEndsList = 0x20,
  // Set on an Item only, by the task list construct: its first paragraph
  // begins with a checkbox, ticked with ListItemChecked.
  ListItemTask = 0x40,
  ListItemChecked = 0x80,
};

enum WalkStatus : int { WalkContinue = 0, WalkSkipSubtree = 1, WalkStop = 2 };

struct Node;

// The per-type data records. Members that no rule of this system ever sets
// keep their zero value for good; they are constants here, so that every
// node stays small (documents can hold millions of nodes).
struct HeadingData {
  int8_t Level = 0;  // 1 to 6
  static constexpr std::string_view HeadingID{};
  static constexpr bool IsTitleblock = false;
};

struct ListData {
  uint8_t ListFlags = 0;  // ListType bits
  bool Tight = false;
  char BulletChar = 0;
  char Delimiter = 0;
  static constexpr std::string_view RefLink{};
  static constexpr bool IsFootnotesList = false;
};

struct CodeBlockData {
  // A fenced block's literal begins with the first word of its info string
  // (backslash escapes applied, often empty) and a line feed.
  bool IsFenced = false;
  static constexpr std::string_view Info{};
  static constexpr char FenceChar = 0;
  static constexpr int FenceLength = 0;
  static constexpr int FenceOffset = 0;
};

struct LinkData {
  std::string_view Destination;
  std::optional<std::string_view> Title;  // absent, or present and possibly empty
  static constexpr int NoteID = 0;
  static constexpr Node* Footnote = nullptr;
};

struct TableCellData {
  static constexpr bool IsHeader = false;
  static constexpr int Align = 0;
};

// A node is 48 bytes: documents hold millions of them. It keeps no pointer
// to its previous sibling (the renderer tracks it), the length of its text
// sits in the word of small members, and its text, its link data and its
// list data share one word: a node of a type uses only its own.
struct Node {
  explicit Node(NodeType type) : Type(type) {
    if (type == List || type == Item) {
      ::new (&ListData) md::ListData();
    } else {
      literalData_ = nullptr;
    }
  }

  // The small members first, packed into one word.
  NodeType Type;
  bool open = true;  // false once the block parser has closed the node
  md::HeadingData HeadingData;
  md::CodeBlockData CodeBlockData;

 private:
  uint32_t literalLen_ = 0;  // kLongLiteral: literalData_ points to a view

 public:
  [[no_unique_address]] md::TableCellData TableCellData;
  Node* Parent = nullptr;
  Node* FirstChild = nullptr;
  Node* LastChild = nullptr;
  Node* Next = nullptr;
  union {
    const char* literalData_;  // see literal()
    md::LinkData* LinkData;    // Link and Image: set on every one
    md::ListData ListData;     // List and Item
  };

  // The text of a Text, Code, HTMLSpan, HTMLBlock, CodeBlock or
  // FootnoteReference node, the alignments of a Table's columns; in a
  // Paragraph or Heading, the raw text waiting for the inline phase, which
  // empties it. Empty on every other node.
  std::string_view literal() const {
    if (literalLen_ == 0) return {};
    if (literalLen_ == kLongLiteral)
      return *reinterpret_cast<const std::string_view*>(literalData_);
    return {literalData_, literalLen_};
  }
  // Non-empty text is not for List, Item, Link or Image nodes, whose word
  // holds other data; empty text leaves the word alone.
  void setLiteral(std::string_view text) {
    if (text.empty()) {
      literalLen_ = 0;
    } else if (text.size() < kLongLiteral) {
      literalData_ = text.data();
      literalLen_ = static_cast<uint32_t>(text.size());
    } else {
      literalData_ = reinterpret_cast<const char*>(keepLongView(text));
      literalLen_ = kLongLiteral;
    }
  }

 private:
  static constexpr uint32_t kLongLiteral = UINT32_MAX;
  // A text of 4 GiB or more has its view kept apart, for the life of the
  // process (16 bytes for each such text).
  static const std::string_view* keepLongView(std::string_view text);
};
static_assert(sizeof(Node) <= 48);

// Whether nodes of this type are visited on leaving too (decided by the type
// alone, not by whether a node has children).
constexpr bool isContainer(NodeType t) {
  switch (t) {
    case Document:
    case BlockQuote:
    case List:
    case Item:
    case Paragraph:
    case Heading:
    case Emph:
    case Strong:
    case Del:
    case Link:
    case Image:
    case Table:
    case TableCell:
    case TableHead:
    case TableBody:
    case TableRow:
    case FootnoteDefinition:
      return true;
    default:
      return false;
  }
}

// Makes `child` the last child of `parent`, first taking it out of wherever
// it is (which costs the number of its old siblings before it).
void AppendChild(Node* parent, Node* child);

// The type's name; "" for a value outside the kNodeTypeCount types.
std::string_view String(NodeType t);

// Diagnostic form: "Type: 'literal'", the literal cut at 16 bytes + "...".
std::string String(const Node& n);

// Depth-first walk of the subtree under `root`, `root` included. `visit` is
// called as visit(Node*, bool entering) and returns a WalkStatus. Children
// are read when the walk steps into them, so children appended to a node
// while it is visited on entering are walked next.
template <class Visitor>
void Walk(Node* root, Visitor&& visit) {
  Node* current = root;
  bool entering = true;
  while (current != nullptr) {
    WalkStatus st = visit(current, entering);
    if (st == WalkStop) return;
    if (st == WalkSkipSubtree) entering = false;
    // Advance.
    Node* x = current;
    bool container = isContainer(x->Type);
    if (x == root && (!container || !entering)) {
      current = nullptr;
    } else if (entering && container) {
      if (x->FirstChild != nullptr) {
        current = x->FirstChild;
      } else {
        entering = false;
      }
    } else if (x->Next != nullptr) {
      current = x->Next;
      entering = true;
    } else {
      current = x->Parent;
      entering = false;
    }
  }
}

}  // namespace md
