// SPDX-License-Identifier: MIT
// The block constructs of the GitHub-style profile: fenced code, pipe
// tables, task list items and footnotes, each behind its extension bit; the
// block ranges with the profile on; and the shapes that must stay linear.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/markdown.h"
#include "timing.h"

namespace md {
namespace {

// Renders Markdown with chosen extension bits and compares the HTML byte for byte. The tables of
// cases are grouped by construct, and the first two tests run each group with its bits alone, with
// the whole profile, and with the profile less those bits. Later tests check footnote numbering,
// the bound on filled table cells and running time, and compare a document rendered in ranges
// through inRanges with the same document rendered by run. Options apply in order, so run clears
// the extensions before it sets the ones asked for.
std::string run(std::string_view in, Extensions e) {
  return Run(in, {WithNoExtensions(), WithExtensions(e)});
}

// Both views point at string literals, which live for the whole program; a case made from a
// temporary string would dangle.
struct Case {
  const char* what;
  std::string_view in;
  std::string_view want;
};

// A closing fence must be at least as long as its opener: after "~~~~", the three tildes are
// content and the five close the block. An opener indented by three spaces takes up to three off
// each content line, so five spaces become two and two become none.
const Case kFences[] = {
    {"A language word; the content escaped", "```js\nconst a = 1 < 2;\n```\n",
     "<pre><code class=\"language-js\">const a = 1 &lt; 2;\n</code></pre>\n"},
    {"Tildes; a shorter or longer run inside, and words after the first",
     "~~~~ py  extra words\n~~~\nstill code\n~~~~~\nafter\n",
     "<pre><code class=\"language-py\">~~~\nstill code\n</code></pre>\n\n<p>after</p>\n"},
    {"Backslash escapes in the language word", "~~~ a\\_b\\#c more\nx\n~~~\n",
     "<pre><code class=\"language-a_b#c\">x\n</code></pre>\n"},
    {"The language word is escaped in its attribute", "```\"><b\\\"x\ny\n```\n",
     "<pre><code class=\"language-&quot;&gt;&lt;b\\&quot;x\">y\n</code></pre>\n"},
    {"A backtick in a backtick fence's info: no fence", "``` a`b\nx\n",
     "<p>``<code>a</code>b\nx</p>\n"},
    {"A fence interrupts a paragraph", "para\n```\ncode\n```\n",
     "<p>para</p>\n\n<pre><code>code\n</code></pre>\n"},
    {"Content loses up to the fence's indentation", "   ```\n     indented\n  less\n```\n",
     "<pre><code>  indented\nless\n</code></pre>\n"},
    {"Only spaces and tabs may follow a closing fence", "```\ncode\n``` x\n```  \t\nafter\n",
     "<pre><code>code\n``` x\n</code></pre>\n\n<p>after</p>\n"},
    {"Unclosed: to the end of its container", "> ```\n> quoted\n\nout\n",
     "<blockquote>\n<pre><code>quoted\n</code></pre>\n</blockquote>\n\n<p>out</p>\n"},
    {"Unclosed and empty", "```\n", "<pre><code></code></pre>\n"},
    {"In an item: blank lines and markers are content",
     "- a\n  ```sh\n  - x\n\n  # y\n  ```\n- b\n",
     "<ul>\n<li>a\n<pre><code class=\"language-sh\">- x\n\n# "
     "y\n</code></pre></li>\n<li>b</li>\n</ul>\n"},
    {"At the marker's indentation a fence ends the list", "- a\n```\ncode\n```\n",
     "<ul>\n<li>a</li>\n</ul>\n\n<pre><code>code\n</code></pre>\n"},
};

// The delimiter row fixes the number of columns. With three, the row "1 | *2*" gains an empty
// right-aligned cell and "extra" is dropped. A header of three cells over two delimiters makes no
// table at all, and "---" without a pipe remains a heading underline.
const Case kTableCases[] = {
    {"Alignment; short rows filled, long ones cut",
     "| a | b | c |\n|:-|:-:|-:|\n| 1 | *2* |\n| x | y | z | extra |\n\nafter\n",
     "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th align=\"center\">b</th>\n<th "
     "align=\"right\">c</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td align=\"left\">1</td>\n<td "
     "align=\"center\"><em>2</em></td>\n<td align=\"right\"></td>\n</tr>\n<tr>\n<td "
     "align=\"left\">x</td>\n<td align=\"center\">y</td>\n<td "
     "align=\"right\">z</td>\n</tr>\n</tbody>\n</table>\n\n<p>after</p>\n"},
    {"After a paragraph; escaped pipes, in code too; ended by a quote",
     "text\nh1 | h2\n--- | ---\n`a\\|b` | c \\| d\n> quote\n",
     "<p>text</p>\n\n<table>\n<thead>\n<tr>\n<th>h1</th>\n<th>h2</th>\n</tr>\n</"
     "thead>\n<tbody>\n<tr>\n<td><code>a|b</code></td>\n<td>c | "
     "d</td>\n</tr>\n</tbody>\n</table>\n\n<blockquote>\n<p>quote</p>\n</blockquote>\n"},
    {"No body rows: no tbody", "a | b\n- | -\n",
     "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n</table>\n"},
    {"A header that does not match: a paragraph", "a | b | c\n- | -\n",
     "<p>a | b | c\n- | -</p>\n"},
    {"Bare dashes stay an underline", "a\n---\n", "<h2>a</h2>\n"},
    {"A row without pipes; a heading ends the table", "| a |\n|:--|\nrow\n# head\n",
     "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td "
     "align=\"left\">row</td>\n</tr>\n</tbody>\n</table>\n\n<h1>head</h1>\n"},
    {"Raw HTML and indented code end a table",
     "| a |\n|-|\n| b |\n<div>\nx\n</div>\n\n| c |\n|-|\n    code\n",
     "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>b</td>\n</tr>\n</"
     "tbody>\n"
     "</table>\n\n<div>\nx\n</div>\n\n<table>\n<thead>\n<tr>\n<th>c</th>\n</tr>\n</thead>\n</"
     "table>\n\n"
     "<pre><code>code\n</code></pre>\n"},
};

// A box needs a space or tab and then text after its bracket, so a lone "[ ]" and "[x]no" stay
// text. The separator itself is kept in the output, as the tab case shows.
const Case kTaskCases[] = {
    {"Tight items; what is no task",
     "- [ ] open\n- [x] done\n- [X]\ttab\n- [ ]\n- [x]no\n- [y] other\n",
     "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> open</li>\n<li><input type=\"checkbox\" "
     "checked=\"\" disabled=\"\" /> done</li>\n<li><input type=\"checkbox\" checked=\"\" "
     "disabled=\"\" />\ttab</li>\n<li>[ ]</li>\n<li>[x]no</li>\n<li>[y] other</li>\n</ul>\n"},
    {"Loose items: the box inside the paragraph", "1. [x] loose\n\n2. [ ] two\n",
     "<ol>\n<li><p><input type=\"checkbox\" checked=\"\" disabled=\"\" /> "
     "loose</p></li>\n\n<li><p><input type=\"checkbox\" disabled=\"\" /> two</p></li>\n</ol>\n"},
};

// Note a is number 1 because it is used first, though b is defined before it. The notes are
// rendered after the body, so the reference to b inside note a is b's second and gets the id
// fnref-2-2. Back links go inside a closing paragraph, but after a closing code block or quote.
const Case kNoteCases[] = {
    {"Numbered by first use, repeated, undefined and spaced labels stay text, unused notes left "
     "out",
     "Ref[^a], again[^a], other[^b], none[^c], [^ spaced].\n\n[^b]: B.\n[^a]: A *one*.\n\n    A "
     "two[^b].\n\n    ```\n    code\n    ```\n[^u]: unused\n",
     "<p>Ref<sup><a href=\"#fn-1\" id=\"fnref-1\">1</a></sup>, again<sup><a href=\"#fn-1\" "
     "id=\"fnref-1-2\">1</a></sup>, other<sup><a href=\"#fn-2\" id=\"fnref-2\">2</a></sup>, "
     "none[^c], [^ spaced].</p>\n\n<section>\n<ol>\n<li id=\"fn-1\">\n<p>A "
     "<em>one</em>.</p>\n\n<p>A two<sup><a href=\"#fn-2\" "
     "id=\"fnref-2-2\">2</a></sup>.</p>\n\n<pre><code>code\n</code></pre>\n <a "
     "href=\"#fnref-1\">↩</a> <a href=\"#fnref-1-2\">↩<sup>2</sup></a></li>\n<li "
     "id=\"fn-2\">\n<p>B. <a href=\"#fnref-2\">↩</a> <a "
     "href=\"#fnref-2-2\">↩<sup>2</sup></a></p>\n</li>\n</ol>\n</section>\n"},
    {"A note of one quote", "x[^n]\n\n[^n]: > quoted\n",
     "<p>x<sup><a href=\"#fn-1\" id=\"fnref-1\">1</a></sup></p>\n\n<section>\n<ol>\n<li "
     "id=\"fn-1\">\n<blockquote>\n<p>quoted</p>\n</blockquote>\n <a "
     "href=\"#fnref-1\">↩</a></li>\n</ol>\n</section>\n"},
};

struct Group {
  const char* name;
  const Case* begin;
  const Case* end;
  Extensions bits;  // the constructs the expected output rests on
};

// The first footnote case holds a fenced block inside a note, so that group needs the fenced code
// bit too. A new case that rests on another construct needs its bit added here, or the run with
// the group's bits alone fails.
const Group kGroups[] = {
    {"fenced code", std::begin(kFences), std::end(kFences), kFencedCode},
    {"tables", std::begin(kTableCases), std::end(kTableCases), kTables},
    {"task lists", std::begin(kTaskCases), std::end(kTaskCases), kTaskLists},
    {"footnotes", std::begin(kNoteCases), std::end(kNoteCases), kFootnotes | kFencedCode},
};

TEST(ProfileBlocks, EachConstructAloneAndInTheProfile) {
  for (const Group& g : kGroups) {
    for (const Case* c = g.begin; c != g.end; c++) {
      EXPECT_EQ(run(c->in, g.bits), c->want) << g.name << ": " << c->what;
      // The same output is expected with everything on, so outside code a case must not contain
      // text that another part of the profile would change, such as "~~" pairs or bare links.
      EXPECT_EQ(run(c->in, kGitHub), c->want) << g.name << " in the profile: " << c->what;
    }
  }
}

TEST(ProfileBlocks, NoConstructWithoutItsBit) {
  for (const Group& g : kGroups) {
    for (const Case* c = g.begin; c != g.end; c++) {
      const std::string out = run(c->in, kGitHub & ~g.bits);
      // All four marks are looked for in every group, not just the group's own. This works only
      // while a case uses no construct from outside its group's bits: a fence with a language word
      // in a table case would fail here.
      for (std::string_view mark : {"<table>", "<input", "<section>", "class=\"language-"}) {
        EXPECT_EQ(out.find(mark), std::string::npos) << g.name << ": " << c->what;
      }
    }
  }
}

TEST(ProfileBlocks, FootnoteIdsTakeTheirPrefixLessBytesAnIdMayNotHold) {
  const std::string out = md::Run(
      "a[^1]\n\n[^1]: n\n",
      {WithNoExtensions(), WithExtensions(kFootnotes), WithFootnoteIDPrefix("user content-<x>\"")});
  // The space, angle brackets and quote are dropped, and what is left joins "fn-1" with no
  // separator. The link and the id it points to must be stripped alike, or the jump would miss its
  // target.
  EXPECT_NE(out.find(R"(<a href="#usercontent-xfn-1" id="usercontent-xfnref-1">1</a>)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(R"(<li id="usercontent-xfn-1">)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"(<a href="#usercontent-xfnref-1">)"), std::string::npos) << out;
}

TEST(ProfileBlocks, ReferencesInNotesNumberNotesOnceEach) {
  // A note that refers to itself and to a later note: each is written once,
  // and the later note's reference to the first still gets its back link.
  const std::string out = run("x[^a]\n\n[^a]: a[^a][^b]\n[^b]: b[^a]\n", kFootnotes);
  // References to note a are counted in output order: the body's is fnref-1, the note's own is
  // fnref-1-2, and the one in note b is fnref-1-3. That last one is linked from note a, which
  // stands before note b, so the back links of a note depend on references that come later in the
  // output.
  EXPECT_EQ(
      out,
      "<p>x<sup><a href=\"#fn-1\" id=\"fnref-1\">1</a></sup></p>\n\n<section>\n<ol>\n"
      "<li id=\"fn-1\">\n<p>a<sup><a href=\"#fn-1\" id=\"fnref-1-2\">1</a></sup>"
      "<sup><a href=\"#fn-2\" id=\"fnref-2\">2</a></sup> <a href=\"#fnref-1\">\u21A9</a> "
      "<a href=\"#fnref-1-2\">\u21A9<sup>2</sup></a> <a href=\"#fnref-1-3\">\u21A9<sup>3</sup></a>"
      "</p>\n</li>\n"
      "<li id=\"fn-2\">\n<p>b<sup><a href=\"#fn-1\" id=\"fnref-1-3\">1</a></sup> "
      "<a href=\"#fnref-2\">\u21A9</a></p>\n</li>\n</ol>\n</section>\n");
}

TEST(ProfileBlocks, FilledCellsStayWithinTheTablesBytes) {
  // A wide header, then rows of one cell: filling each in full would write
  // the header's width once per row.
  std::string in;
  // Two rows of 2000 columns and 20000 one-letter rows make about 48 KB of input. Filling every
  // row would take 20000 times 1999 empty cells, nearly 40 million.
  for (int i = 0; i < 2000; i++) in += "|a";
  in += "|\n";
  for (int i = 0; i < 2000; i++) in += "|-";
  in += "|\n";
  for (int i = 0; i < 20000; i++) in += "x\n";
  const std::string out = run(in, kTables);
  // The limit is about 1.9 MB, while one filled row alone takes some 18 KB of empty cells.
  EXPECT_LT(out.size(), 40 * in.size());
  // Filler cells are empty, so each match of "<td>x</td>" stands for one input line that was taken
  // as a table row.
  size_t filled = 0;
  for (size_t at = out.find("<td>x</td>"); at != std::string::npos;
       at = out.find("<td>x</td>", at + 1)) {
    filled++;
  }
  EXPECT_GT(filled, 0U);
  EXPECT_LT(filled, 10U) << "the rest is a paragraph";
}

// The document in ranges of about `partSize` bytes, rendered one by one and
// joined, in pieces of `pieceSize` bytes.
std::string inRanges(std::string_view in, size_t partSize, size_t pieceSize, size_t* count) {
  // One object serves both the cut and all the renders, and the ranges are rendered in the order
  // cut returned them, since the joined text has to equal a single run.
  BlockRanges blocks(in, nullptr, kGitHub);
  std::string out;
  std::string joined;
  // Output reaches joined in two ways: through this callback during a render, and from out after
  // it. Each string is cleared once copied, so no bytes are joined twice.
  const std::function<void(std::string&)> take = [&joined](std::string& piece) {
    joined += piece;
    piece.clear();
  };
  // The number of ranges goes back to the caller because equal output alone proves little: a
  // document left in one piece would pass too.
  const std::vector<BlockRanges::Range> ranges = blocks.cut(partSize);
  *count = ranges.size();
  for (const BlockRanges::Range& r : ranges) {
    blocks.render(r, out, &take, pieceSize);
    joined += out;
    out.clear();
  }
  return joined;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

TEST(ProfileBlocks, RangesGiveTheBytesOfOneRun) {
  // Each copy has a blank line and a "#" line inside a fence, where a cut would break the block. A
  // copy is 108 bytes, so 200 of them give some 72 parts of 300 bytes, above the 50 asked for
  // below.
  const std::string blocks = repeat(
      "# T\n\n```js\nx < y\n\n# no heading\n```\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n\n"
      "- [ ] task\n- [x] done\n\npara\n~~~\nfence\n~~~\n\n",
      200);
  // The references at the top are defined one and two runs of blocks later, and the last line
  // refers back to note 2. Ranges far apart must therefore agree on numbers and back links.
  const std::string notes = "a[^1] b[^2]\n\n" + blocks + "[^2]: two[^1]\n\n" + blocks +
                            "[^1]: one\n\n    more\n\nc[^2]\n";
  for (const bool withNotes : {false, true}) {
    const std::string& doc = withNotes ? notes : blocks;
    const std::string want = run(doc, kGitHub);
    // A part size of 1 asks for a cut wherever one is allowed; 300 puts several blocks in a range.
    for (size_t part : {size_t{1}, size_t{300}}) {
      size_t count = 0;
      EXPECT_EQ(inRanges(doc, part, 64, &count), want) << "parts of " << part;
      EXPECT_GT(count, 50U);
    }
  }
}

// Footnote numbers follow first use through the whole document, and only
// the inline phase tells which "[^label]" is a reference: documents made of
// references in every kind of place, cut into ranges of every block, against
// one run.
TEST(ProfileBlocks, RangesNumberFootnotesAsOneRun) {
  // Labels stand both where they are references and where they are not: in code spans, raw HTML,
  // attributes and after a backslash. One backslash escapes the bracket, while two are an escaped
  // backslash and leave it live. Definitions are drawn at random like the rest, so a label may end
  // up defined twice or not at all.
  const std::string_view kPieces[] = {
      "p [^a] q [^b]",
      "`[^a]` in code, [^c]",
      "[link [^a]](/u) [^b]",
      "[^a][x] and [x][^b]",
      "[x]: /def",
      "\\[^a] \\\\[^b] \\[^c\\]",
      "<span title=\"[^b]\">[^c]</span>",
      "<div>\n[^a]\n</div>",
      "# heading [^b]",
      "| t [^a] | u |\n|---|---|\n| [^c] \\| x | [^b\\|c] |",
      "> quoted [^c]\n> more [^a]\nlazy [^b]",
      "- item [^a]\n- item [^B]\n\n  loose [^c]",
      "1. one\n[^c] lazy",
      "    indented [^a]",
      "```\n[^b]\n```",
      "[^undefined] and [^] and ^[x] and [^a\nb]",
      "*[^a]* **x[^c]** ~~[^b]~~",
      "http://x.example/[^a] www.x.example[^b] a@b.example[^c]",
      "![img [^a]](/i) ![^b]",
      "[^a]: note a [^c]",
      "[^b]: note b\n\n    more [^a]",
      "[^C]: > quoted note [^b] [^d]",
      "[^d]: the last [^d]",
  };
  // The fixed seed gives the same documents on each run. The raw values are reduced with % because
  // the standard fixes this engine's sequence but not the results of its distributions, so other
  // standard libraries build the same texts as well.
  std::mt19937 random(20);
  for (int round = 0; round < 300; round++) {
    std::string doc;
    // Between 2 and 25 pieces.
    const int blocks = 2 + static_cast<int>(random() % 24);
    for (int b = 0; b < blocks; b++) {
      doc += kPieces[random() % std::size(kPieces)];
      // One time in four only a single newline follows, so the next piece can continue or
      // interrupt the block before it instead of starting apart.
      doc += random() % 4 == 0 ? "\n" : "\n\n";
    }
    const std::string want = run(doc, kGitHub);
    for (size_t part : {size_t{1}, size_t{40}}) {
      size_t count = 0;
      EXPECT_EQ(inRanges(doc, part, 16, &count), want) << doc;
    }
  }
  // When most of the text could refer to a note, the document stays one
  // range.
  const std::string dense = repeat("x[^a] y\n\n", 2000) + "[^a]: n\n";
  size_t count = 0;
  EXPECT_EQ(inRanges(dense, 1, 16, &count), run(dense, kGitHub));
  // With a part size of 1 the 2000 paragraphs could be cut almost anywhere, so the equality above
  // cannot show that the document stayed whole; this count does.
  EXPECT_EQ(count, 1U);
}

double seconds(const std::string& in) {
  return testtiming::bestSeconds([&] { run(in, kGitHub); });
}

TEST(ProfileBlocks, LinearTimeOnLongWideAndUnclosedConstructs) {
  struct Shape {
    const char* name;
    // A plain function pointer accepts only lambdas without captures, so a shape must work out its
    // size from n alone.
    std::string (*make)(int n);  // about 24 * n bytes
  };
  const Shape kShapes[] = {
      {"unclosed fences of growing length",
       [](int n) {
         std::string s;
         // The runs have 3 to 99 backticks, and the letter after each keeps it from being a
         // closing fence. The first fence therefore stays open to the end, and each later line has
         // to be tested and rejected.
         for (int i = 0; s.size() < size_t{24} * static_cast<size_t>(n); i++)
           s += std::string(3 + i % 97, '`') + "a\n";
         return s;
       }},
      {"one long fence",
       [](int n) { return "```js\n" + repeat("x = `a` <b> & c\n", n) + "```\n"; }},
      {"one wide table",
       [](int n) {
         // Three rows of 4n two-byte cells come to about 24n bytes.
         const int k = 4 * n;
         return repeat("|a", k) + "|\n" + repeat("|-", k) + "|\n" + repeat("|b", k) + "|\n";
       }},
      {"long table",
       [](int n) { return "| a | b |\n|:--|--:|\n" + repeat("| x | `z\\|` |\n", n); }},
      {"ragged tables", [](int n) { return repeat("| a | b | c |\n| - | - |\n\n", n); }},
      {"pipes", [](int n) { return repeat("a | \\| `|` ", 2 * n); }},
      {"task items", [](int n) { return repeat("- [ ] a\n- [x] b\n", 2 * n); }},
      {"many footnotes",
       [](int n) {
         std::string refs;
         std::string defs;
         // Each label is distinct and used once, so the number of notes to look up and write grows
         // with the input.
         for (int i = 0; i < n; i++) {
           refs += "t[^" + std::to_string(i) + "] ";
           defs += "[^" + std::to_string(i) + "]: n\n";
         }
         return refs + "\n\n" + defs;
       }},
      {"nested footnote references", [](int n) { return repeat("[^a]: [x[^a]](y) [^a]\n", n); }},
  };
  // At 24 bytes per unit the small input is about 384 KiB and the large one about 1.5 MiB.
  constexpr int kSmall = 16 * 1024;
  for (const Shape& s : kShapes) {
    // Both texts are built before the timed calls, so only rendering is measured.
    const std::string small = s.make(kSmall);
    const std::string large = s.make(4 * kSmall);
    testtiming::expectLinear([&] { return seconds(small); }, [&] { return seconds(large); },
                             s.name);
  }
}

}  // namespace
}  // namespace md
