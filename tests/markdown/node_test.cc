// SPDX-License-Identifier: MIT
// The document tree: appending, walk order and statuses, diagnostic forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/html.h"
#include "markdown/markdown.h"

namespace md {
namespace {

// Builds small trees by hand to check how they are linked, walked and printed, then checks where a
// fresh parser places new blocks. Trees are Fixture nodes joined with AppendChild, and walkTrace
// turns a walk into text, "+" for entering a node and "-" for leaving it. It ignores skipAt at the
// root, so the default of Document gives a full walk of a tree with no nested Document. The Frame
// tests let addBlock and addChild pick the parent, starting from the parser's tip.
std::string walkTrace(Node* root, NodeType skipAt = Document, bool stopAtSkip = false) {
  std::string s;
  Walk(root, [&](Node* n, bool entering) {
    s += std::string(String(n->Type)) + (entering ? "+ " : "- ");
    if (entering && n != root && n->Type == skipAt) return stopAtSkip ? WalkStop : WalkSkipSubtree;
    return WalkContinue;
  });
  return s;
}

// The tests hold raw pointers to the arena's nodes and free none of them, so keep the fixture in
// scope while they are in use.
struct Fixture {
  platform::Arena<Node> arena;
  Node* make(NodeType t, std::string_view lit = {}) {
    Node* n = arena.make(t);
    n->setLiteral(lit);
    return n;
  }
  // Document > Paragraph > Text "a"; returns the document.
  Node* docWithParagraph() {
    Node* doc = make(Document);
    Node* para = make(Paragraph);
    AppendChild(doc, para);
    AppendChild(para, make(Text, "a"));
    return doc;
  }
};

TEST(Walk, VisitsContainersTwiceAndLeavesOnce) {
  Fixture f;
  Node* doc = f.docWithParagraph();
  Node* para = doc->FirstChild;
  AppendChild(doc, f.make(HorizontalRule));
  EXPECT_EQ(walkTrace(doc), "Document+ Paragraph+ Text+ Paragraph- HorizontalRule+ Document- ");
  EXPECT_EQ(walkTrace(para), "Paragraph+ Text+ Paragraph- ");
  EXPECT_EQ(walkTrace(para->FirstChild), "Text+ ");
  EXPECT_EQ(walkTrace(f.make(Document)), "Document+ Document- ");
  // The type, not the presence of children, decides on a leaving visit: this Emph is empty and is
  // still left, while the Text above is not.
  EXPECT_EQ(walkTrace(f.make(Emph)), "Emph+ Emph- ");
}

TEST(Walk, SkipSubtreeAndStop) {
  Fixture f;
  Node* doc = f.docWithParagraph();
  // Skipping drops the paragraph's own leaving visit along with its Text; the walk resumes at the
  // next sibling, or at the parent's end if there is none.
  EXPECT_EQ(walkTrace(doc, Paragraph), "Document+ Paragraph+ Document- ");
  AppendChild(doc, f.make(HorizontalRule));
  EXPECT_EQ(walkTrace(doc, Paragraph), "Document+ Paragraph+ HorizontalRule+ Document- ");
  EXPECT_EQ(walkTrace(doc, Paragraph, true), "Document+ Paragraph+ ");
}

TEST(Node, KeepsLiteralsOfEveryLengthAndListDataBesideThem) {
  Fixture f;
  Node* t = f.make(Text, "abc");
  EXPECT_EQ(t->literal(), "abc");
  // A view of 4 GiB and more is never read here, only kept.
  static const char bytes[] = "x";
  // The low 32 bits of this size are just 3, so a length narrowed to 32 bits would fail the size
  // check.
  const std::string_view huge(bytes, (size_t{1} << 32) + 3);
  t->setLiteral(huge);
  EXPECT_EQ(t->literal().data(), huge.data());
  EXPECT_EQ(t->literal().size(), huge.size());
  t->setLiteral({});
  EXPECT_TRUE(t->literal().empty());
  // A list's data shares the literal's word: an empty literal leaves it be.
  Node* l = f.make(List);
  l->ListData.Tight = true;
  l->setLiteral({});
  EXPECT_TRUE(l->ListData.Tight);
  EXPECT_TRUE(l->literal().empty());
}

TEST(AppendChild, MovesANodeAndRelinksItsOldSiblings) {
  Fixture f;
  Node* a = f.make(Document);
  Node* b = f.make(Document);
  Node* x = f.make(Text, "x");
  Node* y = f.make(Text, "y");
  Node* z = f.make(Text, "z");
  for (Node* n : {x, y, z}) AppendChild(a, n);
  // From x, y, z the moves leave a with x, z, then z, then nothing, while b grows to y, x, z.
  AppendChild(b, y);  // middle
  EXPECT_EQ(x->Next, z);
  EXPECT_EQ(a->LastChild, z);
  EXPECT_EQ(y->Parent, b);
  EXPECT_EQ(b->FirstChild, y);
  // y used to point at z; a link left behind would lead a walk of b into a's children.
  EXPECT_EQ(y->Next, nullptr);
  AppendChild(b, x);  // first
  EXPECT_EQ(a->FirstChild, z);
  AppendChild(b, z);  // last and only
  EXPECT_EQ(a->FirstChild, nullptr);
  EXPECT_EQ(a->LastChild, nullptr);
  EXPECT_EQ(b->FirstChild, y);
  EXPECT_EQ(b->LastChild, z);
  EXPECT_EQ(walkTrace(b), "Document+ Text+ Text+ Text+ Document- ");
}

TEST(String, CutsLongLiteralsAndNamesTypes) {
  Fixture f;
  EXPECT_EQ(String(*f.make(Text, "abcdefghijklmnopq")), "Text: 'abcdefghijklmnop...'");
  EXPECT_EQ(String(*f.make(Text, "abcdefghijklmnop")), "Text: 'abcdefghijklmnop'");
  EXPECT_EQ(String(*f.make(Paragraph)), "Paragraph: ''");
  EXPECT_EQ(String(static_cast<NodeType>(kNodeTypeCount)), "");
  EXPECT_EQ(String(FootnoteDefinition), "FootnoteDefinition");
}

TEST(Frame, OptionsApplyInOrder) {
  auto mine = NewHTMLRenderer(HTMLRendererParameters{});
  // WithNoExtensions comes last and puts another renderer in place of mine; in q it comes first,
  // so mine survives.
  auto p = New({WithRenderer(mine), WithExtensions(5), WithNoExtensions()});
  EXPECT_NE(p->renderer, nullptr);
  EXPECT_NE(p->renderer, mine);
  auto q = New({WithNoExtensions(), WithRenderer(mine), WithExtensions(7)});
  EXPECT_EQ(q->renderer, mine);
  EXPECT_EQ(q->doc, q->tip);
  EXPECT_EQ(q->doc->Type, Document);
}

TEST(Frame, ContainmentClosesLeavesAndItems) {
  auto p = New({WithNoExtensions()});
  Node* list = p->addBlock(List, {});
  Node* item = p->addChild(Item);
  Node* para = p->addBlock(Paragraph, "x");
  EXPECT_EQ(para->Parent, item);
  // A block added while the tip is a paragraph in an item lands in the item.
  Node* hr = p->addBlock(HorizontalRule, {});
  EXPECT_EQ(hr->Parent, item);
  EXPECT_FALSE(para->open);
  // An item added under a paragraph in an item closes both and lands in the list.
  p->addBlock(Paragraph, "y");
  Node* item2 = p->addChild(Item);
  EXPECT_EQ(item2->Parent, list);
  EXPECT_FALSE(item->open);
  // AppendChild does not apply this rule: the fixture links a Text under a Paragraph, a pair
  // refused here.
  EXPECT_TRUE(mayContain(Document, BlockQuote));
  EXPECT_FALSE(mayContain(Document, Item));
  EXPECT_FALSE(mayContain(Paragraph, Text));
}

}  // namespace
}  // namespace md
