// SPDX-License-Identifier: MIT
// The HTML renderer on trees built by hand, so that its output is tested
// apart from the parsers: newlines between blocks, tight lists, escaping,
// link and image attributes, and the decoding of link text and destinations.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "markdown/esc.h"
#include "markdown/html.h"
#include "markdown/markdown.h"

namespace md {
namespace {

// Builds trees from an arena that lives as long as the builder.
class Tree {
 public:
  // Nested calls run before the outer one, so a tree is made leaves first and each parent links
  // kids that already exist, in the order listed. The returned pointer belongs to the arena:
  // nobody frees it, and it dies with the Tree.
  Node* node(NodeType t, std::initializer_list<Node*> kids = {}) {
    Node* n = arena_.make(t);
    for (Node* k : kids) AppendChild(n, k);
    return n;
  }
  Node* doc(std::initializer_list<Node*> kids) { return node(Document, kids); }
  Node* para(std::initializer_list<Node*> kids) { return node(Paragraph, kids); }
  // The cases pass string literals, whose bytes live as long as the program, so a literal stays
  // readable however the node stores it. A caller passing a temporary string would lose that
  // assurance.
  Node* leaf(NodeType t, std::string_view literal) {
    Node* n = node(t);
    n->setLiteral(literal);
    return n;
  }
  Node* text(std::string_view s) { return leaf(Text, s); }
  // Tightness is stored on the list, not on its items or paragraphs, so the renderer must look up
  // from a paragraph to find it. The nested list cases give outer and inner lists flags of their
  // own.
  Node* list(bool ordered, bool tight, std::initializer_list<Node*> kids) {
    Node* n = node(List, kids);
    n->ListData.ListFlags = ListItemStartsList | (ordered ? ListOrdered : 0);
    n->ListData.Tight = tight;
    return n;
  }
  Node* item(std::initializer_list<Node*> kids) { return node(Item, kids); }
  // An item holding one paragraph of text.
  Node* textItem(std::string_view s) { return item({para({text(s)})}); }
  Node* heading(int level, std::initializer_list<Node*> kids) {
    Node* n = node(Heading, kids);
    // No clamping here: levels outside 1 to 6 reach the renderer as given, which is how the
    // "heading levels" case can ask for 0 and 9.
    n->HeadingData.Level = static_cast<int8_t>(level);
    return n;
  }
  // Serves both Link and Image. The title is optional because absent and empty differ: an image
  // with an empty title is written with title="", one without a title has no such attribute, and a
  // link drops the attribute in both cases.
  Node* link(NodeType t, std::string_view dest, std::optional<std::string_view> title,
             std::initializer_list<Node*> kids) {
    Node* n = node(t, kids);
    // The node holds just a pointer to its link data, so the data must be made before the fields
    // below are set.
    n->LinkData = links_.make();
    n->LinkData->Destination = dest;
    n->LinkData->Title = title;
    return n;
  }

 private:
  // The nodes from arena_ point into links_, so both must live until the rendering is over;
  // keeping them in one object ties their lifetimes together.
  platform::Arena<Node> arena_;
  platform::Arena<LinkData> links_;
};

// Drives the renderer as a full run would: header, one walk over the tree, footer, all appended to
// one string. The root need not be a Document; many inline cases pass a bare Paragraph, Link or
// Image to keep the expected text short.
std::string render(Node* root) {
  // A new renderer for each call, because it keeps state between writes, such as the length of the
  // last output, which decides whether a newline is due. Reuse would let one case change the next.
  auto r = NewHTMLRenderer(HTMLRendererParameters{});
  std::string out;
  // With default parameters the header and footer must add no bytes: the "empty document" case
  // expects an empty string from the whole run.
  r->RenderHeader(out, root);
  Walk(root, [&](Node* n, bool entering) {
    WalkStatus st = r->RenderNode(out, n, entering);
    // The renderer must not ask to skip children or stop early on these trees. The status is still
    // returned, so after a failure the walk goes the way the renderer asked, and the message names
    // the node type.
    EXPECT_EQ(st, WalkContinue) << String(n->Type);
    return st;
  });
  r->RenderFooter(out, root);
  return out;
}

struct TreeCase {
  const char* name;
  // A function rather than a finished tree, since the nodes need a Tree to own them and that is
  // made afresh for each case.
  std::function<Node*(Tree&)> build;
  std::string_view want;
};

void expectRenders(const std::vector<TreeCase>& cases) {
  for (const TreeCase& c : cases) {
    // Declared inside the loop so that it outlives the rendering of its own case and is released
    // before the next one.
    Tree t;
    EXPECT_EQ(render(c.build(t)), c.want) << c.name;
  }
}

TEST(Render, Blocks) {
  expectRenders({
      {"empty document", [](Tree& t) { return t.doc({}); }, ""},
      {"one paragraph", [](Tree& t) { return t.doc({t.para({t.text("Hello")})}); },
       "<p>Hello</p>\n"},
      {"two paragraphs",
       [](Tree& t) {
         // The last block ends with one newline; a block followed by a sibling has an empty line
         // after it. Most of the cases below vary this rule.
         return t.doc({t.para({t.text("A")}), t.para({t.text("B")})});
       },
       "<p>A</p>\n\n<p>B</p>\n"},
      {"empty paragraph", [](Tree& t) { return t.doc({t.para({})}); }, "<p></p>\n"},
      {"line end inside text", [](Tree& t) { return t.doc({t.para({t.text("one\ntwo")})}); },
       "<p>one\ntwo</p>\n"},
      {"hard break",
       [](Tree& t) {
         return t.doc({t.para({t.text("a"), t.node(Hardbreak), t.text("b")})});
       },
       "<p>a<br>\nb</p>\n"},
      {"soft break",
       [](Tree& t) {
         return t.doc({t.para({t.text("a"), t.node(Softbreak), t.text("b")})});
       },
       "<p>a\nb</p>\n"},
      {"heading then paragraph",
       [](Tree& t) {
         return t.doc({t.heading(1, {t.text("Title")}), t.para({t.text("x")})});
       },
       "<h1>Title</h1>\n\n<p>x</p>\n"},
      {"heading levels",
       [](Tree& t) {
         // 5 and 6 are written as they are, while 0 and 9 both come out as h6: a level outside the
         // range falls to the smallest heading, not to the nearest valid one.
         return t.doc({t.heading(5, {t.text("a")}), t.heading(6, {t.text("b")}),
                       t.heading(0, {t.text("c")}), t.heading(9, {t.text("d")})});
       },
       "<h5>a</h5>\n\n<h6>b</h6>\n\n<h6>c</h6>\n\n<h6>d</h6>\n"},
      {"rule first",
       [](Tree& t) {
         // No newline comes before the rule, since nothing has been written yet; compare the next
         // case, where it follows a paragraph.
         return t.doc({t.node(HorizontalRule), t.para({t.text("x")})});
       },
       "<hr>\n\n<p>x</p>\n"},
      {"rule between paragraphs",
       [](Tree& t) {
         return t.doc({t.para({t.text("a")}), t.node(HorizontalRule), t.para({t.text("b")})});
       },
       "<p>a</p>\n\n<hr>\n\n<p>b</p>\n"},
      {"code block escaped",
       [](Tree& t) { return t.doc({t.leaf(CodeBlock, "if a < b:\n    x()\n")}); },
       "<pre><code>if a &lt; b:\n    x()\n</code></pre>\n"},
      {"block quote", [](Tree& t) { return t.doc({t.node(BlockQuote, {t.para({t.text("q")})})}); },
       "<blockquote>\n<p>q</p>\n</blockquote>\n"},
      {"block quote of two paragraphs",
       [](Tree& t) {
         // The opening tag is followed by one newline and the closing tag starts its own line,
         // with no empty line at either edge; the empty line appears just between the two
         // paragraphs.
         return t.doc({t.node(BlockQuote, {t.para({t.text("a")}), t.para({t.text("b")})})});
       },
       "<blockquote>\n<p>a</p>\n\n<p>b</p>\n</blockquote>\n"},
      {"nested block quotes",
       [](Tree& t) {
         return t.doc({t.node(BlockQuote, {t.node(BlockQuote, {t.para({t.text("q")})})})});
       },
       "<blockquote>\n<blockquote>\n<p>q</p>\n</blockquote>\n</blockquote>\n"},
      {"html block between paragraphs",
       [](Tree& t) {
         // The literal has no newline at its end, yet the output separates it from both neighbours
         // by an empty line, so the renderer supplies those newlines itself.
         return t.doc(
             {t.para({t.text("a")}), t.leaf(HTMLBlock, "<div>\nx\n</div>"), t.para({t.text("b")})});
       },
       "<p>a</p>\n\n<div>\nx\n</div>\n\n<p>b</p>\n"},
      {"html block first, unescaped",
       [](Tree& t) { return t.doc({t.leaf(HTMLBlock, "<!-- c & d -->")}); }, "<!-- c & d -->\n"},
      // An empty write sets the last output length to 0, so the next cr
      // writes nothing.
      {"empty html block swallows a newline",
       [](Tree& t) {
         // The result is byte for byte that of the two paragraphs alone: the empty block leaves no
         // third newline and no extra empty line.
         return t.doc({t.para({t.text("a")}), t.leaf(HTMLBlock, ""), t.para({t.text("b")})});
       },
       "<p>a</p>\n\n<p>b</p>\n"},
      {"empty text changes nothing",
       [](Tree& t) {
         return t.doc({t.leaf(HTMLBlock, ""), t.para({t.text("")})});
       },
       "<p></p>\n"},
  });
}

TEST(Render, Lists) {
  expectRenders({
      {"tight single item", [](Tree& t) { return t.doc({t.list(false, true, {t.textItem("x")})}); },
       "<ul>\n<li>x</li>\n</ul>\n"},
      {"loose single item",
       [](Tree& t) { return t.doc({t.list(false, false, {t.textItem("a")})}); },
       "<ul>\n<li><p>a</p></li>\n</ul>\n"},
      {"tight ordered",
       [](Tree& t) {
         // Tight items are parted by one newline and their paragraphs lose the p tags; the loose
         // case below has an empty line between items and keeps the tags.
         return t.doc({t.list(true, true, {t.textItem("one"), t.textItem("two")})});
       },
       "<ol>\n<li>one</li>\n<li>two</li>\n</ol>\n"},
      {"loose unordered",
       [](Tree& t) {
         return t.doc({t.list(false, false, {t.textItem("one"), t.textItem("two")})});
       },
       "<ul>\n<li><p>one</p></li>\n\n<li><p>two</p></li>\n</ul>\n"},
      {"tight in tight",
       [](Tree& t) {
         // Even in a tight list an empty line stands between an item's text and the list nested in
         // it. The inner list is the last child, so its end tag is followed directly by that of
         // the item.
         return t.doc(
             {t.list(false, true,
                     {t.item({t.para({t.text("a")}), t.list(false, true, {t.textItem("b")})})})});
       },
       "<ul>\n<li>a\n\n<ul>\n<li>b</li>\n</ul></li>\n</ul>\n"},
      {"tight in loose",
       [](Tree& t) {
         // The nearest list decides: "a" belongs to the loose outer list and keeps its p tags, "b"
         // belongs to the tight inner one and loses them.
         return t.doc(
             {t.list(false, false,
                     {t.item({t.para({t.text("a")}), t.list(false, true, {t.textItem("b")})})})});
       },
       "<ul>\n<li><p>a</p>\n\n<ul>\n<li>b</li>\n</ul></li>\n</ul>\n"},
      {"paragraph after nested list",
       [](Tree& t) {
         // Same tree as above plus a sibling after the inner list, which now gets the empty line
         // it lacked as last child.
         return t.doc(
             {t.list(false, false,
                     {t.item({t.para({t.text("a")}), t.list(false, true, {t.textItem("b")}),
                              t.para({t.text("c")})})})});
       },
       "<ul>\n<li><p>a</p>\n\n<ul>\n<li>b</li>\n</ul>\n\n<p>c</p></li>\n</ul>\n"},
      {"list in block quote",
       [](Tree& t) {
         return t.doc({t.node(BlockQuote, {t.list(false, true, {t.textItem("x")})})});
       },
       "<blockquote>\n<ul>\n<li>x</li>\n</ul>\n</blockquote>\n"},
      {"item of only a heading",
       [](Tree& t) {
         // A heading that opens an item starts on a line of its own after the li tag, unlike a
         // paragraph, which follows the tag directly. As the last child it writes no newline
         // before the item's end tag.
         return t.doc(
             {t.list(false, false, {t.textItem("a"), t.item({t.heading(2, {t.text("h")})})})});
       },
       "<ul>\n<li><p>a</p></li>\n\n<li>\n<h2>h</h2></li>\n</ul>\n"},
      {"item of only a code block",
       [](Tree& t) {
         return t.doc(
             {t.list(false, false, {t.textItem("a"), t.item({t.leaf(CodeBlock, "x\n")})})});
       },
       "<ul>\n<li><p>a</p></li>\n\n<li>\n<pre><code>x\n</code></pre></li>\n</ul>\n"},
      // Inside an item a code block never ends with a newline, even when a
      // sibling follows; a heading does when it is not the last child.
      {"code block and heading followed in an item",
       [](Tree& t) {
         // As the code block writes no newline at its end, the single one before the h3 tag comes
         // from the heading's opening. The heading has a sibling after it, hence the empty line
         // before the paragraph.
         return t.doc({t.list(false, false,
                              {t.item({t.leaf(CodeBlock, "x\n"), t.heading(3, {t.text("h")}),
                                       t.para({t.text("p")})})})});
       },
       "<ul>\n<li>\n<pre><code>x\n</code></pre>\n<h3>h</h3>\n\n<p>p</p></li>\n</ul>\n"},
      {"list then paragraph",
       [](Tree& t) {
         return t.doc({t.list(false, true, {t.textItem("x")}), t.para({t.text("y")})});
       },
       "<ul>\n<li>x</li>\n</ul>\n\n<p>y</p>\n"},
  });
}

TEST(Render, Inlines) {
  expectRenders({
      {"emphasis and strong",
       [](Tree& t) {
         return t.doc({t.para({t.text("a "), t.node(Emph, {t.text("b")}), t.text(" "),
                               t.node(Strong, {t.text("c")})})});
       },
       "<p>a <em>b</em> <strong>c</strong></p>\n"},
      {"code span escaped", [](Tree& t) { return t.para({t.leaf(Code, "x < y && z")}); },
       "<p><code>x &lt; y &amp;&amp; z</code></p>\n"},
      {"text escaped", [](Tree& t) { return t.para({t.text("5 > 3 & \"x\" 'y'")}); },
       "<p>5 &gt; 3 &amp; &quot;x&quot; 'y'</p>\n"},
      {"references in plain text are escaped",
       [](Tree& t) { return t.para({t.text("&copy; &amp;")}); }, "<p>&amp;copy; &amp;amp;</p>\n"},
      {"html spans raw",
       [](Tree& t) {
         // The two spans pass through byte for byte, while the text between them takes the
         // escaping path.
         return t.para(
             {t.text("a"), t.leaf(HTMLSpan, "<b>"), t.text("bold"), t.leaf(HTMLSpan, "</b>")});
       },
       "<p>a<b>bold</b></p>\n"},
      {"link query escaped",
       [](Tree& t) { return t.link(Link, "/a?b=1&c=2", std::nullopt, {t.text("go")}); },
       "<a href=\"/a?b=1&amp;c=2\">go</a>"},
      {"link destination decoded then escaped",
       [](Tree& t) { return t.link(Link, "/a?b=1&amp;c=2", std::nullopt, {t.text("go")}); },
       "<a href=\"/a?b=1&amp;c=2\">go</a>"},
      {"link destination numeric reference",
       [](Tree& t) { return t.link(Link, "/x&#65;", std::nullopt, {t.text("go")}); },
       "<a href=\"/xA\">go</a>"},
      {"link title escaped, not decoded",
       [](Tree& t) { return t.link(Link, "/u", "T \"q\" <x> &amp;", {t.text("x")}); },
       "<a href=\"/u\" title=\"T &quot;q&quot; &lt;x&gt; &amp;amp;\">x</a>"},
      {"link with present empty title",
       [](Tree& t) { return t.link(Link, "/u", "", {t.text("x")}); }, "<a href=\"/u\">x</a>"},
      {"text directly under a link is decoded",
       [](Tree& t) { return t.link(Link, "/u", std::nullopt, {t.text("&copy; &amp;")}); },
       "<a href=\"/u\">\xC2\xA9 &amp;</a>"},
      {"text under emphasis in a link is not",
       [](Tree& t) { return t.link(Link, "/u", std::nullopt, {t.node(Emph, {t.text("&copy;")})}); },
       "<a href=\"/u\"><em>&amp;copy;</em></a>"},
      {"image", [](Tree& t) { return t.link(Image, "/i.png", std::nullopt, {t.text("a & b")}); },
       "<img src=\"/i.png\" alt=\"a &amp; b\" />"},
      {"image title", [](Tree& t) { return t.link(Image, "/i.png", "t", {t.text("a")}); },
       "<img src=\"/i.png\" alt=\"a\" title=\"t\" />"},
      {"image present empty title",
       [](Tree& t) { return t.link(Image, "/i.png", "", {t.text("a")}); },
       "<img src=\"/i.png\" alt=\"a\" title=\"\" />"},
      {"image alt keeps link syntax and references",
       [](Tree& t) { return t.link(Image, "/i.png", std::nullopt, {t.text("see [a](b) &copy;")}); },
       "<img src=\"/i.png\" alt=\"see [a](b) &amp;copy;\" />"},
      {"image empty alt",
       [](Tree& t) { return t.link(Image, "/i.png", std::nullopt, {t.text("")}); },
       "<img src=\"/i.png\" alt=\"\" />"},
      {"image source decoded then escaped",
       [](Tree& t) { return t.link(Image, "/i?a=&lt;&quot;", "&lt;", {t.text("a")}); },
       "<img src=\"/i?a=&lt;&quot;\" alt=\"a\" title=\"&amp;lt;\" />"},
      // Inside an image only the outermost writes an element, and what the
      // descendants write through the plain writer loses a leading tag.
      {"nested image writes one element",
       [](Tree& t) {
         // The inner image adds just its text to the outer alt, "a" and "b" giving "ab"; its own
         // destination "/i" and title "u" do not appear.
         return t.link(Image, "/o", "t", {t.text("a"), t.link(Image, "/i", "u", {t.text("b")})});
       },
       "<img src=\"/o\" alt=\"ab\" title=\"t\" />"},
      {"tags inside an image are dropped",
       [](Tree& t) {
         // Emph leaves "x" and Code leaves "z", their tags gone. The span loses its leading tag
         // alone, so "y</b>" stays, unescaped, and the alt reads "xy</b>z".
         return t.link(Image, "/o", std::nullopt,
                       {t.node(Emph, {t.text("x")}), t.leaf(HTMLSpan, "<b class='c'>y</b>"),
                        t.leaf(Code, "z")});
       },
       "<img src=\"/o\" alt=\"xy</b>z\" />"},
      {"image in a link",
       [](Tree& t) {
         // The text sits under the image, not directly under the link, so it is not decoded:
         // "&amp;" has its ampersand escaped and becomes "&amp;amp;".
         return t.link(Link, "/l", std::nullopt,
                       {t.link(Image, "/i", std::nullopt, {t.text("&amp;")})});
       },
       "<a href=\"/l\"><img src=\"/i\" alt=\"&amp;amp;\" /></a>"},
  });
}

// Destinations are attribute values: a legacy name without ";" stays as
// written before "=" or an ASCII letter or digit, so ordinary query strings
// survive. Link text keeps the text-content rules.
TEST(Render, DestinationsDecodeByAttributeRules) {
  // The same bytes give different results by place. In link text "&param=2" matches the legacy
  // name "para", giving the pilcrow sign and "m=2"; in a destination the "m" after that name keeps
  // it as written. A name at the very end has nothing after it and decodes.
  expectRenders({
      {"link query with a legacy name",
       [](Tree& t) { return t.link(Link, "/s?a=1&param=2", std::nullopt, {t.text("x")}); },
       "<a href=\"/s?a=1&amp;param=2\">x</a>"},
      {"image query with a legacy name",
       [](Tree& t) { return t.link(Image, "/i?x=1&copy=2", std::nullopt, {t.text("i")}); },
       "<img src=\"/i?x=1&amp;copy=2\" alt=\"i\" />"},
      {"legacy name at the end still decodes",
       [](Tree& t) { return t.link(Link, "/a&copy", std::nullopt, {t.text("x")}); },
       "<a href=\"/a\xC2\xA9\">x</a>"},
      {"link text by the text rules",
       [](Tree& t) { return t.link(Link, "/u", std::nullopt, {t.text("&param=2")}); },
       "<a href=\"/u\">\xC2\xB6m=2</a>"},
  });
}

TEST(Escape, EscapesOnlyFourBytes) {
  // The last case passes its length, 7, because it holds a NUL byte, at which a view made from the
  // bare literal would end. Invalid UTF-8 and control bytes must come through unchanged.
  struct {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"&", "&amp;"},
      {"<<>>", "&lt;&lt;&gt;&gt;"},
      {"\"a\"", "&quot;a&quot;"},
      {"it's", "it's"},
      {"&copy;", "&amp;copy;"},
      {std::string_view("a\0b\x7f\xff\xc3\xa9", 7), std::string_view("a\0b\x7f\xff\xc3\xa9", 7)},
  };
  for (auto [in, want] : cases) {
    // Starting from a filled string shows that escapeHTML appends and leaves what is already
    // there.
    std::string out = "pre";
    escapeHTML(out, in);
    EXPECT_EQ(out, "pre" + std::string(want)) << in;
  }
}

// The slice-wise writer against a byte-at-a-time one, over every byte value
// at every position relative to the specials.
TEST(Escape, MatchesBytewiseEscaping) {
  // The plain reference version: an empty entry in htmlEscaper means the byte is copied as it is.
  // The byte is taken as unsigned char, since a negative char would index before the table.
  auto bytewise = [](std::string_view s) {
    std::string r;
    for (unsigned char c : s) {
      if (htmlEscaper[c].empty()) {
        r.push_back(static_cast<char>(c));
      } else {
        r.append(htmlEscaper[c]);
      }
    }
    return r;
  };
  std::string all;
  for (int c = 0; c < 256; c++) all.push_back(static_cast<char>(c));
  for (size_t start = 0; start < all.size(); start++) {
    for (size_t len : {size_t{1}, size_t{2}, size_t{7}, size_t{40}}) {
      // substr cuts the length at the end of the string, so a start of 250 with length 40 tests 6
      // bytes. Starts from 23 to 34 with length 40 hold all four special bytes, 34, 38, 60 and 62,
      // in one input.
      std::string_view in = std::string_view(all).substr(start, len);
      std::string out;
      escapeHTML(out, in);
      // Stops at the first mismatch, as one fault could otherwise be reported for up to 1024
      // combinations.
      ASSERT_EQ(out, bytewise(in)) << start << "+" << len;
    }
  }
}

TEST(Escape, LinkDecodesByContext) {
  using platform::RefContext;
  // Decoding comes first and escaping second, so "&lt;" turns into "<" and back and looks
  // untouched. "&notin" in text decodes by the legacy name "not" and leaves "in"; with the
  // semicolon the full name matches and gives a single character.
  struct {
    std::string_view in;
    RefContext ctx;
    std::string_view want;
  } cases[] = {
      {"no references", RefContext::kText, "no references"},
      {"&", RefContext::kText, "&amp;"},
      {"a & b", RefContext::kAttribute, "a &amp; b"},
      {"&amp;&lt;&gt;&quot;", RefContext::kText, "&amp;&lt;&gt;&quot;"},
      {"&#65;&#x42;", RefContext::kAttribute, "AB"},
      {"&copy 2", RefContext::kAttribute, "\xC2\xA9 2"},
      {"&copy", RefContext::kAttribute, "\xC2\xA9"},
      {"&copy=2", RefContext::kAttribute, "&amp;copy=2"},
      {"&copy=2", RefContext::kText, "\xC2\xA9=2"},
      {"&param=2", RefContext::kText, "\xC2\xB6m=2"},
      {"&notin", RefContext::kText, "\xC2\xACin"},
      {"&notin", RefContext::kAttribute, "&amp;notin"},
      {"&notin;", RefContext::kAttribute, "\xE2\x88\x89"},
      {"&bogus; &#;", RefContext::kText, "&amp;bogus; &amp;#;"},
  };
  // Shared by all the cases on purpose of reuse: what one call leaves in it must not show in the
  // output of the next.
  std::string scratch;
  for (auto [in, ctx, want] : cases) {
    std::string out;
    escLink(out, in, ctx, scratch);
    EXPECT_EQ(out, want) << in << (ctx == RefContext::kText ? " (text)" : " (attribute)");
  }
}

TEST(HtmlTagRe, RemovesOneLeadingConstruct) {
  // RE2 reports a bad pattern through ok() instead of throwing, and the lengths below would mean
  // nothing with one, so the test ends here in that case.
  ASSERT_TRUE(htmlTagRe().ok()) << htmlTagRe().error();
  // The lengths show where a match must stop: "<?php x ?>?>" gives 10, the first "?>" closing it.
  // A line end is allowed inside a tag and a CDATA section but not inside "<? ?>".
  struct {
    std::string_view in;
    size_t want;  // length of the match at the start, 0 for none
  } cases[] = {
      {"<b>x", 3},
      {"<B CLASS=x>", 11},
      {"<a href='1' title=\"2\" data-x = y disabled/>z", 43},
      {"<my-tag\n>", 9},
      {"<a href=x=y>", 0},
      {"<1a>", 0},
      {"x<b>", 0},
      {"</em >x", 6},
      {"</em x>", 0},
      {"<!---->x", 7},
      {"<!-- c -->x", 10},
      {"<!-->-->", 0},
      {"<!-- a -- b -->", 0},
      {"<!-- a --->", 0},
      {"<?php x ?>?>", 10},
      {"<?a\n?>", 0},
      {"<!DOCTYPE html>x", 15},
      {"<!DOCTYPE>", 0},
      {"<![CDATA[a]]>]]>", 13},
      {"<![CDATA[a\nb]]>", 15},
      // Letters are ASCII letters only.
      {"<\xC5\xBF>", 0},
      {"<a\xFF>", 0},
      {"<a title=\xFF>", 11},
  };
  for (auto [in, want] : cases) {
    re2::StringPiece m;
    // Anchored at the start but not at the end, so "x<b>" gives 0 while text after the construct
    // is ignored. Asking for one submatch yields group 0, the whole match, whose size is the
    // length compared.
    size_t got = htmlTagRe().Match(in, 0, in.size(), RE2::ANCHOR_START, &m, 1) ? m.size() : 0;
    EXPECT_EQ(got, want) << in;
  }
}

}  // namespace
}  // namespace md

namespace md {
namespace {

// Takes the renderer's events as a reader of its HTML would, joining them
// back into bytes; it declines every other text, which the renderer then
// writes escaped to the sink.
class JoiningEvents : public HTMLEvents {
 public:
  // Receives the sink itself, not a copy. Its bytes precede the event that comes next, so they are
  // joined now and the sink is emptied; left in place, they would be counted again at the next
  // call or in the remainder.
  void markup(std::string& w) override {
    EXPECT_FALSE(w.empty()) << "an empty sink handed over after: " << html;
    html += w;
    w.clear();
  }
  void tag(std::string_view bytes) override { html += bytes; }
  // Alternates between the two answers. The first text is declined, as the flag starts false and
  // is flipped before the check; the second is taken, and so on, which mixes both paths within one
  // document.
  bool text(std::string_view raw) override {
    declined = !declined;
    if (declined) return false;
    // Taking a text means writing it in full: it arrives raw, so the escaping the renderer would
    // have done has to happen here.
    escapeHTML(html, raw);
    return true;
  }
  std::string html;
  bool declined = false;
};

// Joined in order, the events and the sink's bytes are the HTML written
// without events, and the sink is handed over only when it holds bytes.
TEST(Render, EventsJoinToTheHTMLWithoutThem) {
  const std::string_view kDocuments[] = {
      "# T\n\na *b* `c` [d](/e \"f\") ![g](/h) <i>j</i> &amp; k\\\nl\n",
      "- a\n- b\n\n  c\n\n1. d\n2. <b>e</b>\n\n> q\n>\n> r\n\n---\n",
      "<div>\nraw\n</div>\n\n    code\n\n```x\nfenced <\n```\n\n![a *b* <c>](/d)\n",
      "| a | b |\n|:-|-:|\n| c | ~~d~~ |\n\n- [x] e www.f.com\n\ng[^1]\n\n[^1]: n\n",
  };
  for (std::string_view in : kDocuments) {
    // The same bytes are read with no extensions and with kGitHub, so the joining is checked on
    // two different readings of each document.
    for (Extensions e : {Extensions{0}, kGitHub}) {
      // Each range renders once: a parse of its own for each way.
      BlockRanges once(in, nullptr, e);
      std::string plain;
      once.render(once.whole(), plain);
      BlockRanges again(in, nullptr, e);
      // Made anew for each run, so the joined HTML starts empty and the first text is again the
      // declined one.
      JoiningEvents events;
      std::string rest;
      again.render(again.whole(), rest, events);
      // Bytes written after the last event stay in the sink without being handed over, so the
      // remainder has to be added before comparing.
      EXPECT_EQ(events.html + rest, plain) << in;
    }
  }
}

}  // namespace
}  // namespace md
