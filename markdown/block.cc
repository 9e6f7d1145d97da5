// SPDX-License-Identifier: MIT
// Block dispatcher and block rules: paragraphs, headings, horizontal rules,
// indented code, block quotes, lists, raw HTML blocks and link reference
// definitions. Each rule reads the text left to parse and returns the bytes it
// consumed (0: not here); a rule that applies consumes at least one byte, so
// the dispatcher always ends. Recursion runs only through `block`, whose depth
// guard bounds it, and every scan is linear in the text it is given.
//
// Conventions: a line runs up to and including its line feed (or to the end
// of the text); a blank line holds only spaces and tabs. Nothing is decoded:
// tabs are not expanded and a carriage return is an ordinary byte.
#include "markdown/block.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <string>

#include "platform/ascii.h"
#include "platform/unicode.h"

namespace md {
namespace {

constexpr size_t npos = std::string_view::npos;

// The longest footnote label, and the bytes it may hold: any but white
// space and brackets.
constexpr size_t kMaxNoteLabel = 999;
constexpr auto kNoteLabelByte = [] {
  std::array<bool, 256> t{};
  t.fill(true);
  for (unsigned char c : std::string_view(" \t\n\r\f\v[]")) t[c] = false;
  return t;
}();

constexpr bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

using platform::isAsciiAlnum;

// The end of the line that starts at `from`: just after its line feed, or
// the text's length.
size_t lineEnd(std::string_view data, size_t from) {
  size_t nl = data.find('\n', from);
  return nl == npos ? data.size() : nl + 1;
}

// The number of spaces at the front of `data`, counted up to `max`.
size_t countSpaces(std::string_view data, size_t max) {
  size_t i = 0;
  while (i < max && i < data.size() && data[i] == ' ') i++;
  return i;
}

// The first position at or after `i` that holds no space or tab.
size_t skipBlanks(std::string_view data, size_t i) {
  while (i < data.size() && isSpaceOrTab(data[i])) i++;
  return i;
}

// The first position at or after `start` whose byte differs from `c`.
size_t skipChar(std::string_view data, size_t start, char c) {
  while (start < data.size() && data[start] == c) start++;
  return start;
}

// The first position at or after `start` whose byte is `c`.
size_t skipUntilChar(std::string_view data, size_t start, char c) {
  if (start >= data.size()) return start;
  size_t at = data.find(c, start);
  return at == npos ? data.size() : at;
}

// Returns a length, not a flag: that of the blank line at the front, line
// feed included; 0 if the first line holds anything but spaces and tabs, or
// the text is empty.
size_t isEmpty(std::string_view data) {
  for (size_t i = 0; i < data.size(); i++) {
    if (isSpaceOrTab(data[i])) continue;
    return data[i] == '\n' ? i + 1 : 0;
  }
  return data.size();
}

// 1 for a leading tab, 4 for four leading spaces, else 0.
size_t codeLinePrefix(std::string_view data) {
  if (!data.empty() && data[0] == '\t') return 1;
  return data.size() >= 4 && data.substr(0, 4) == "    " ? 4 : 0;
}

// Where a gathering pass writes the lines of a container or code block.
// Without a buffer it only measures: the size, and whether the pieces form
// one unbroken stretch of the source, which can then be viewed in place
// instead of copied (a quote line with lazy continuation lines, an item
// whose lines need no stripping).
class Collector {
 public:
  Collector() = default;
  explicit Collector(std::string* out) : out_(out) {}

  void append(std::string_view s) {
    if (out_ != nullptr) {
      out_->append(s);
      return;
    }
    if (s.empty()) return;
    if (size_ == 0) {
      start_ = s.data();
    } else if (inPlace_ && s.data() != start_ + size_) {
      inPlace_ = false;
    }
    size_ += s.size();
  }
  void newline() {
    if (out_ != nullptr) {
      out_->push_back('\n');
      return;
    }
    inPlace_ = false;
    size_++;
  }
  size_t size() const { return out_ != nullptr ? out_->size() : size_; }
  bool inPlace() const { return out_ == nullptr && inPlace_; }
  std::string_view view() const {
    return size_ == 0 ? std::string_view() : std::string_view(start_, size_);
  }

 private:
  std::string* out_ = nullptr;
  const char* start_ = nullptr;
  size_t size_ = 0;
  bool inPlace_ = true;
};

// Runs the gathering `pass` once to measure; unless its pieces are one
// stretch of the source, runs it again into a new work buffer of exactly that
// size. The buffer is complete before anything views it and never grows
// again, so the views taken of it stay valid.
template <class Pass>
std::string_view collect(Markdown& p, const Pass& pass) {
  Collector measure;
  pass(measure);
  if (measure.inPlace()) return measure.view();
  std::string& buf = p.buffers.make();
  buf.reserve(measure.size());
  Collector fill(&buf);
  pass(fill);
  return buf;
}

// ---------------------------------------------------------------------------
// Headings and horizontal rules

bool isPrefixHeading(std::string_view data) { return !data.empty() && data[0] == '#'; }

// Whether the byte at `pos` follows an odd number of backslashes.
bool isBackslashEscaped(std::string_view data, size_t pos) {
  size_t n = 0;
  while (n < pos && data[pos - n - 1] == '\\') n++;
  return n % 2 == 1;
}

// Adds a heading for a line of "#" marks and text; consumes the line without
// its line feed whether or not any text is left.
size_t prefixHeading(Markdown& p, std::string_view data) {
  assert(isPrefixHeading(data));
  size_t level = 0;
  while (level < 6 && level < data.size() && data[level] == '#') level++;
  size_t start = skipChar(data, level, ' ');
  size_t end = skipUntilChar(data, start, '\n');
  const size_t consumed = end;
  // Closing marks first, then trailing spaces: "## Foo ##   " keeps "##".
  while (end > 0 && data[end - 1] == '#' && !isBackslashEscaped(data, end - 1)) end--;
  while (end > 0 && data[end - 1] == ' ') end--;
  if (end > start) {
    Node* h = p.addBlock(Heading, data.substr(start, end - start));
    h->HeadingData.Level = static_cast<int8_t>(level);  // 1 to 6
  }
  return consumed;
}

// 1 for an underline of "=", 2 for one of "-": one kind of mark, then only
// spaces, then a line feed.
int isUnderlinedHeading(std::string_view data) {
  if (data.empty() || (data[0] != '=' && data[0] != '-')) return 0;
  size_t i = skipChar(data, 1, data[0]);
  i = skipChar(data, i, ' ');
  if (i < data.size() && data[i] == '\n') return data[0] == '=' ? 1 : 2;
  return 0;
}

// Three or more of one of "*", "-", "_" on the first line, spaces allowed
// anywhere, up to three spaces of indentation.
bool isHRule(std::string_view data) {
  size_t i = countSpaces(data, 3);
  if (i >= data.size()) return false;
  char c = data[i];
  if (c != '*' && c != '-' && c != '_') return false;
  int n = 0;
  for (; i < data.size() && data[i] != '\n'; i++) {
    if (data[i] == c) {
      n++;
    } else if (data[i] != ' ') {
      return false;
    }
  }
  return n >= 3;
}

// ---------------------------------------------------------------------------
// Indented code

// The indented and blank lines at the front of `data`, written without their
// indentation (a blank line as a bare line feed); returns the bytes they span.
size_t codeLines(std::string_view data, Collector& out) {
  size_t i = 0;
  while (i < data.size()) {
    size_t beg = i;
    i = lineEnd(data, i);
    std::string_view line = data.substr(beg, i - beg);
    bool blank = isEmpty(line) > 0;
    size_t pre = codeLinePrefix(line);
    if (pre == 0 && !blank) return beg;
    if (blank) {
      out.newline();
    } else {
      out.append(line.substr(pre));
    }
  }
  return i;
}

size_t code(Markdown& p, std::string_view data) {
  assert(codeLinePrefix(data) > 0);
  Collector measure;
  size_t n = codeLines(data, measure);
  std::string& buf = p.buffers.make();
  buf.reserve(measure.size() + 1);
  Collector fill(&buf);
  codeLines(data, fill);
  // Blank lines at the end are consumed but leave no trace: the code always
  // ends with exactly one line feed.
  while (!buf.empty() && buf.back() == '\n') buf.pop_back();
  buf.push_back('\n');
  Node* c = p.addBlock(CodeBlock, buf);
  c->CodeBlockData.IsFenced = false;
  return n;
}

// ---------------------------------------------------------------------------
// Fenced code (an optional construct)

// An opening fence: its indentation, character and length, and the bytes of
// its line after the fence run (the info string, untrimmed).
struct Fence {
  size_t indent = 0;
  size_t length = 0;  // 0: no fence
  char mark = 0;
  std::string_view info;
};

// The opening fence whose run starts at `i` in the first line of `data`.
Fence fenceAt(std::string_view data, size_t i) {
  Fence f;
  const char mark = data[i];
  const size_t run = skipChar(data, i, mark);
  if (run - i < 3) return f;
  const size_t end = skipUntilChar(data, run, '\n');
  std::string_view info = data.substr(run, end - run);
  if (mark == '`' && info.find('`') != npos) return f;
  f.indent = i;
  f.length = run - i;
  f.mark = mark;
  f.info = info;
  return f;
}

// The opening fence on the first line of `data`: up to three spaces, three
// or more backticks or tildes, then the info string, which holds no
// backtick after a backtick fence. Most lines fail at their first byte,
// before the call.
inline Fence fenceOpening(std::string_view data) {
  const size_t i = countSpaces(data, 3);
  if (i >= data.size() || (data[i] != '`' && data[i] != '~')) return {};
  return fenceAt(data, i);
}

// Whether `line` closes the fence `f`: up to three spaces, at least as many
// of its character, then only spaces and tabs.
bool closesFence(std::string_view line, const Fence& f) {
  size_t i = countSpaces(line, 3);
  const size_t run = skipChar(line, i, f.mark);
  if (run - i < f.length) return false;
  const size_t rest = skipBlanks(line, run);
  return rest == line.size() || line[rest] == '\n';
}

// The bytes a backslash escapes, as in inline text.
constexpr auto kEscapable = platform::byteSet({"\\`*_{}[]()#+-.!:|&<>~"});

// The first word of an info string with its backslash escapes applied.
void appendInfoWord(std::string& out, std::string_view info) {
  size_t i = skipBlanks(info, 0);
  for (; i < info.size() && !isSpaceOrTab(info[i]); i++) {
    if (info[i] == '\\' && i + 1 < info.size() &&
        kEscapable[static_cast<unsigned char>(info[i + 1])])
      i++;
    out.push_back(info[i]);
  }
}

// Adds a fenced CodeBlock for the fence at the front of `data`. Its literal
// is the info string's first word and a line feed, then the content lines,
// each less up to the fence's indentation and ending with a line feed.
// Without a closing fence the block runs to the end of the text.
size_t fencedCode(Markdown& p, std::string_view data, const Fence& f) {
  size_t i = lineEnd(data, 0);
  const size_t bodyStart = i;
  size_t bodyEnd = data.size();
  size_t end = data.size();
  while (i < data.size()) {
    const size_t next = lineEnd(data, i);
    if (closesFence(data.substr(i, next - i), f)) {
      bodyEnd = i;
      end = next;
      break;
    }
    i = next;
  }
  std::string& buf = p.buffers.make();
  buf.reserve(f.info.size() + 1 + (bodyEnd - bodyStart) + 1);
  appendInfoWord(buf, f.info);
  buf.push_back('\n');
  for (size_t l = bodyStart; l < bodyEnd;) {
    const size_t next = lineEnd(data, l);
    std::string_view line = data.substr(l, next - l);
    line.remove_prefix(countSpaces(line, f.indent));
    buf.append(line);
    if (buf.back() != '\n') buf.push_back('\n');
    l = next;
  }
  Node* c = p.addBlock(CodeBlock, buf);
  c->CodeBlockData.IsFenced = true;
  return end;
}

// ---------------------------------------------------------------------------
// Pipe tables (an optional construct)

// The alignment bytes a Table node's literal holds, one per column.
constexpr char kAlignNone = '-';
constexpr char kAlignLeft = 'l';
constexpr char kAlignCenter = 'c';
constexpr char kAlignRight = 'r';

// The cells of the delimiter row on the first line of `data`, their
// alignments appended to `aligns` when it is given; 0 if the line is none.
// A cell is dashes with an optional colon at either end, spaces and tabs
// around it; pipes separate the cells and may stand at both ends.
size_t delimiterRow(std::string_view data, std::string* aligns) {
  const size_t end = skipUntilChar(data, 0, '\n');
  size_t i = countSpaces(data, 3);
  if (i < end && data[i] == '|') i++;
  size_t cells = 0;
  bool pipe = i > 0 && data[i - 1] == '|';
  for (;;) {
    i = skipBlanks(data, i);
    if (i >= end) break;  // after a trailing pipe
    const bool left = data[i] == ':';
    if (left) i++;
    const size_t dashes = skipChar(data, i, '-');
    if (dashes == i || dashes > end) return 0;
    i = dashes;
    const bool right = i < end && data[i] == ':';
    if (right) i++;
    i = skipBlanks(data, i);
    cells++;
    if (aligns != nullptr) {
      aligns->push_back(left && right ? kAlignCenter
                        : left        ? kAlignLeft
                        : right       ? kAlignRight
                                      : kAlignNone);
    }
    if (i >= end) break;
    if (data[i] != '|') return 0;
    pipe = true;
    i++;
  }
  // A row of bare dashes is an underline or a rule, not a table.
  return pipe || data.find(':') < end ? cells : 0;
}

// Calls `cell` with each cell of the row on `line` (no line feed), trimmed:
// the row is cut at every pipe that no backslash escapes, less a pipe at
// either end.
template <class Cell>
void rowCells(std::string_view line, const Cell& cell) {
  size_t i = skipBlanks(line, 0);
  if (i < line.size() && line[i] == '|') i++;
  size_t start = i;
  for (;;) {
    if (i < line.size() && line[i] == '\\') {
      i += 2;
      continue;
    }
    if (i < line.size() && line[i] != '|') {
      i++;
      continue;
    }
    const size_t stop = std::min(i, line.size());
    std::string_view c = line.substr(start, stop - start);
    const size_t b = skipBlanks(c, 0);
    size_t e = c.size();
    while (e > b && isSpaceOrTab(c[e - 1])) e--;
    c = c.substr(b, e - b);
    // The text after the last pipe is a cell unless it is blank.
    if (i < line.size() || !c.empty()) cell(c);
    if (i >= line.size()) return;
    start = ++i;
  }
}

// The number of cells of the row on `line`.
size_t countCells(std::string_view line) {
  size_t n = 0;
  rowCells(line, [&](std::string_view) { n++; });
  return n;
}

// A cell's text for the inline phase: "\|" stands for "|", even in a code
// span; nothing else changes.
std::string_view cellText(Markdown& p, std::string_view c) {
  if (c.find("\\|") == npos) return c;
  std::string& buf = p.buffers.make();
  buf.reserve(c.size());
  for (size_t i = 0; i < c.size(); i++) {
    if (c[i] == '\\' && i + 1 < c.size()) {
      i++;
      if (c[i] != '|') buf.push_back('\\');
    }
    buf.push_back(c[i]);
  }
  return buf;
}

// Adds a TableRow of exactly `columns` cells for `line`: cells past the
// last column are dropped, missing ones are empty.
void tableRow(Markdown& p, std::string_view line, size_t columns) {
  p.addBlock(TableRow, {});
  size_t n = 0;
  rowCells(line, [&](std::string_view c) {
    if (n++ < columns) p.addBlock(TableCell, cellText(p, c));
  });
  for (; n < columns; n++) p.addBlock(TableCell, {});
}

size_t quotePrefix(std::string_view data);
size_t uliPrefix(std::string_view data);
size_t oliPrefix(std::string_view data);

// Whether the line at the front of `data` ends a table's body: a blank line
// or a line that starts another block.
bool endsTable(const Markdown& p, std::string_view data, HtmlScanCache& cache) {
  return isEmpty(data) > 0 || isPrefixHeading(data) || codeLinePrefix(data) > 0 ||
         quotePrefix(data) > 0 || isHRule(data) || uliPrefix(data) > 0 || oliPrefix(data) > 0 ||
         ((p.extensions & kFencedCode) != 0 && fenceOpening(data).length > 0) ||
         htmlBlockLength(data, &cache) > 0;
}

// The number of columns of a table whose header row is the line at `head`
// and whose delimiter row is the line at `delim`: their common number of
// cells; 0 if they differ or the second line is no delimiter row.
size_t tableColumns(std::string_view data, size_t head, size_t delim) {
  const size_t columns = delimiterRow(data.substr(delim), nullptr);
  if (columns == 0) return 0;
  std::string_view header = data.substr(head, delim - head - 1);
  return countCells(header) == columns ? columns : 0;
}

// Adds the table of `columns` columns whose header row is the line at
// `head` and whose delimiter row is the line at `delim`, and returns where
// it ends in `data`. The cells a table fills in for short rows stay within
// the bytes it spans: a row that would take them past that ends the table,
// so that the output stays linear in the input.
size_t table(Markdown& p, std::string_view data, size_t head, size_t delim, size_t columns,
             HtmlScanCache& cache) {
  std::string_view header = data.substr(head, delim - head - 1);
  std::string& aligns = p.buffers.make();
  aligns.reserve(columns);
  delimiterRow(data.substr(delim), &aligns);
  Node* t = p.addBlock(Table, aligns);
  p.addBlock(TableHead, {});
  tableRow(p, header, columns);
  size_t i = lineEnd(data, delim);
  size_t filled = 0;
  bool body = false;
  while (i < data.size()) {
    std::string_view rest = data.substr(i);
    if (endsTable(p, rest, cache)) break;
    const size_t next = lineEnd(data, i);
    std::string_view line = data.substr(i, next - i);
    if (line.back() == '\n') line.remove_suffix(1);
    const size_t cells = countCells(line);
    if (cells < columns) {
      filled += columns - cells;
      if (filled > next - head) break;
    }
    if (!body) {
      p.addBlock(TableBody, {});
      body = true;
    }
    tableRow(p, line, columns);
    i = next;
  }
  while (p.tip != t) p.closeTip();
  p.closeTip();
  return i;
}

// ---------------------------------------------------------------------------
// Footnote definitions (an optional construct)

// The length of "[^label]:" after up to three spaces at the front of `data`,
// the label without white space; 0 if none. `label` is set to the label.
size_t notePrefix(std::string_view data, std::string_view* label) {
  size_t i = countSpaces(data, 3);
  if (i + 1 >= data.size() || data[i] != '[' || data[i + 1] != '^') return 0;
  const size_t start = i + 2;
  i = start;
  while (i < data.size() && kNoteLabelByte[static_cast<unsigned char>(data[i])] &&
         i - start < kMaxNoteLabel) {
    i++;
  }
  if (i == start || i + 1 >= data.size() || data[i] != ']' || data[i + 1] != ':') return 0;
  *label = data.substr(start, i - start);
  return i + 2;
}

// The lines of the definition whose first line starts at the front of
// `data`, from `from` (after its "]:"): that line, then the lines indented
// by four spaces or a tab (less that), blank lines between them, and lines
// that continue its text without a blank line before them. Returns the
// bytes they span.
size_t noteLines(const Markdown& p, std::string_view data, size_t from, Collector& out) {
  const size_t first = skipBlanks(data, from);
  size_t line = lineEnd(data, first);
  out.append(data.substr(first, line - first));
  size_t end = line;
  size_t blanks = 0;
  while (line < data.size()) {
    const size_t next = lineEnd(data, line);
    std::string_view text = data.substr(line, next - line);
    if (isEmpty(text) > 0) {
      blanks++;
      line = next;
      continue;
    }
    size_t strip = codeLinePrefix(text);
    if (strip == 0) {
      std::string_view label;
      if (blanks > 0 || notePrefix(text, &label) > 0 || isPrefixHeading(text) || isHRule(text) ||
          ((p.extensions & kFencedCode) != 0 && fenceOpening(text).length > 0)) {
        break;
      }
    }
    for (; blanks > 0; blanks--) out.newline();
    out.append(text.substr(strip));
    end = line = next;
  }
  return end;
}

// A footnote definition at the front of `data`, whose "[^label]:" is
// `prefix` bytes long: its blocks are parsed under a FootnoteDefinition
// node of their own, which the tree does not hold, and stored under the
// label. Returns the bytes consumed.
size_t noteDefinition(Markdown& p, std::string_view data, size_t prefix, std::string_view label) {
  size_t end = 0;
  std::string_view content =
      collect(p, [&](Collector& out) { end = noteLines(p, data, prefix, out); });
  Node* root = p.NewNode(FootnoteDefinition);
  Node* tip = p.tip;
  p.tip = root;
  block(p, content);
  while (p.tip != root) p.closeTip();
  root->open = false;
  p.tip = tip;
  reference& r = p.notes[platform::simpleLower(label)];
  r = reference{};
  r.footnote = root;
  return end;
}

// ---------------------------------------------------------------------------
// Paragraphs

// Renders nothing: adds a Paragraph node for `data` less its leading spaces,
// its final line feed and the spaces before it; nothing for an empty text.
void renderParagraph(Markdown& p, std::string_view data) {
  if (data.empty()) return;
  size_t beg = skipChar(data, 0, ' ');
  size_t end = data.size();
  if (data[end - 1] == '\n') end--;
  while (end > beg && data[end - 1] == ' ') end--;
  if (end < beg) end = beg;
  p.addBlock(Paragraph, data.substr(beg, end - beg));
}

// Adds the heading underlined at `i`, whose text is the line from `prev`,
// after a paragraph of the lines before it; returns the underline's end
// without its line feed.
size_t underlinedHeading(Markdown& p, std::string_view data, size_t prev, size_t i, int level) {
  renderParagraph(p, data.substr(0, prev));
  size_t beg = prev;
  size_t end = i - 1;
  while (beg < end && data[beg] == ' ') beg++;
  while (end > beg && data[end - 1] == ' ') end--;
  Node* h = p.addBlock(Heading, data.substr(beg, end - beg));
  h->HeadingData.Level = static_cast<int8_t>(level);  // 1 or 2
  return skipUntilChar(data, i, '\n');
}

// Lines up to a definition, a blank line, an underline, a "#" line or a rule;
// with the empty extension set nothing else interrupts a paragraph. `cache`
// is the dispatcher's, for the end of a table that a raw HTML block starts.
size_t paragraph(Markdown& p, std::string_view data, HtmlScanCache& cache) {
  size_t prev = 0;
  size_t line = 0;
  size_t i = 0;
  while (i < data.size()) {
    prev = line;
    line = i;
    std::string_view current = data.substr(i);
    if ((p.extensions & kFootnotes) != 0) {
      std::string_view label;
      if (size_t n = notePrefix(current, &label); n > 0) {
        renderParagraph(p, data.substr(0, i));
        return i + noteDefinition(p, current, n, label);
      }
    }
    if (size_t n = isReference(p, current); n > 0) {
      renderParagraph(p, data.substr(0, i));
      return i + n;
    }
    if (size_t n = isEmpty(current); n > 0) {
      renderParagraph(p, data.substr(0, i));
      return i + n;
    }
    // On the first line the dispatcher has already tried the heading and
    // rule tests; skipping them there also keeps every result positive.
    if (i > 0) {
      if (int level = isUnderlinedHeading(current); level > 0) {
        return underlinedHeading(p, data, prev, i, level);
      }
      if ((p.extensions & kTables) != 0) {
        if (size_t columns = tableColumns(data, prev, i); columns > 0) {
          renderParagraph(p, data.substr(0, prev));
          return table(p, data, prev, i, columns, cache);
        }
      }
      if (isPrefixHeading(current) || isHRule(current) ||
          ((p.extensions & kFencedCode) != 0 && fenceOpening(current).length > 0)) {
        renderParagraph(p, data.substr(0, i));
        return i;
      }
    }
    i = lineEnd(data, i);
  }
  renderParagraph(p, data);
  return data.size();
}

// ---------------------------------------------------------------------------
// Block quotes

// The length of ">" with up to three spaces before it and one space after.
size_t quotePrefix(std::string_view data) {
  size_t i = countSpaces(data, 3);
  if (i >= data.size() || data[i] != '>') return 0;
  return i + 1 < data.size() && data[i + 1] == ' ' ? i + 2 : i + 1;
}

// A blank line ends the quote when it is the last line or when the next line
// is neither blank nor quoted.
bool terminateBlockquote(std::string_view data, size_t beg, size_t end) {
  if (isEmpty(data.substr(beg, end - beg)) == 0) return false;
  if (end >= data.size()) return true;
  std::string_view next = data.substr(end);
  return quotePrefix(next) == 0 && isEmpty(next) == 0;
}

// The quote's lines without their prefixes; returns the bytes they span (the
// blank line that ends the quote included).
size_t quoteLines(std::string_view data, Collector& out) {
  size_t beg = 0;
  size_t end = 0;
  while (beg < data.size()) {
    end = lineEnd(data, beg);
    if (size_t n = quotePrefix(data.substr(beg)); n > 0) {
      beg += n;
    } else if (terminateBlockquote(data, beg, end)) {
      break;
    }
    out.append(data.substr(beg, end - beg));
    beg = end;
  }
  return end;
}

size_t quote(Markdown& p, std::string_view data) {
  assert(quotePrefix(data) > 0);
  Node* q = p.addBlock(BlockQuote, {});
  size_t end = 0;
  if (p.nesting >= p.maxNesting) {
    // The nested call would parse nothing: measure without copying.
    Collector measure;
    end = quoteLines(data, measure);
  } else {
    std::string_view content = collect(p, [&](Collector& out) { end = quoteLines(data, out); });
    block(p, content);
  }
  q->open = false;
  p.tip = q->Parent;
  return end;
}

// ---------------------------------------------------------------------------
// Lists

// "*", "+" or "-" after up to three spaces, then a space or a tab.
size_t uliPrefix(std::string_view data) {
  size_t i = countSpaces(data, 3);
  if (i + 1 >= data.size()) return 0;
  if (data[i] != '*' && data[i] != '+' && data[i] != '-') return 0;
  return isSpaceOrTab(data[i + 1]) ? i + 2 : 0;
}

// Digits and "." after up to three spaces, then a space or a tab.
size_t oliPrefix(std::string_view data) {
  size_t i = countSpaces(data, 3);
  const size_t start = i;
  while (i < data.size() && isDigit(data[i])) i++;
  if (i == start || i + 1 >= data.size()) return 0;
  if (data[i] != '.') return 0;
  return isSpaceOrTab(data[i + 1]) ? i + 2 : 0;
}

// ":" then a space or a tab, no indentation.
size_t dliPrefix(std::string_view data) {
  return data.size() >= 2 && data[0] == ':' && isSpaceOrTab(data[1]) ? 2 : 0;
}

// Whether the line starts with a list item marker (a rule is not one).
bool isMarkerLine(std::string_view chunk) {
  return (uliPrefix(chunk) > 0 && !isHRule(chunk)) || oliPrefix(chunk) > 0 || dliPrefix(chunk) > 0;
}

// What gathering an item found: where it stopped, the running flags after
// it, where a nested list starts in the item's text (0: none), and whether
// the text holds a fenced code block.
struct Gathered {
  size_t end = 0;
  uint8_t flags = 0;
  size_t sublist = 0;
  bool fenced = false;
};

// Gathers an item's text: its first line from `first`, then every following
// line that belongs to it, less one tab or up to four spaces. With `fences`,
// the lines of a fenced code block opened in the item are content, blank or
// not, as long as they are indented past the item's marker.
Gathered gatherItem(std::string_view data, size_t first, size_t itemIndent, uint8_t flags,
                    bool fences, Collector& out) {
  size_t line = lineEnd(data, first);
  out.append(data.substr(first, line - first));
  bool containsBlank = false;
  size_t sublist = 0;
  bool fenced = false;
  Fence open;
  if (fences) open = fenceOpening(data.substr(first, line - first));
  fenced = open.length > 0;
  while (line < data.size()) {
    size_t i = lineEnd(data, line);
    std::string_view text = data.substr(line, i - line);
    const bool blank = isEmpty(text) > 0;
    if (blank && open.length == 0) {
      containsBlank = true;
      line = i;
      continue;
    }
    size_t indent = 4;
    size_t strip = 1;
    if (text[0] != '\t') indent = strip = countSpaces(text, 4);
    std::string_view chunk = text.substr(strip);
    if (open.length > 0) {
      if (blank) {
        out.append(chunk);  // the spaces past the strip stay in the code
      } else if (indent <= itemIndent) {
        if (!isMarkerLine(chunk)) flags |= ListItemEndsList;
        break;
      } else {
        if (closesFence(chunk, open)) open = Fence{};
        out.append(chunk);
      }
      line = i;
      continue;
    }
    if (isMarkerLine(chunk)) {
      if (containsBlank) flags |= ListItemHasBlocks;
      if (indent <= itemIndent) break;  // the next item of this list
      if (sublist == 0) sublist = out.size();
    } else if (isPrefixHeading(chunk)) {
      if (containsBlank && indent < 4) {
        flags |= ListItemEndsList;
        break;
      }
      flags |= ListItemHasBlocks;
    } else if (containsBlank) {
      if (indent < 4) {
        flags |= ListItemEndsList;
        break;
      }
      out.newline();
      flags |= ListItemHasBlocks;
    } else if (fences) {
      open = fenceOpening(chunk);
      if (open.length > 0 && indent <= itemIndent) {
        // A fence at the marker's indentation is no lazy continuation.
        flags |= ListItemEndsList;
        break;
      }
      fenced = fenced || open.length > 0;
    }
    if (containsBlank) {
      out.newline();
      containsBlank = false;
    }
    out.append(chunk);
    line = i;
  }
  return {line, flags, sublist, fenced};
}

// A task item: when the first block of `item` is a paragraph that begins
// with "[ ]", "[x]" or "[X]" and a space or a tab, the marker leaves the
// text and the item is flagged (a ticked box for "x").
void taskItem(Node* item) {
  Node* para = item->FirstChild;
  if (para == nullptr || para->Type != Paragraph) return;
  std::string_view text = para->literal();
  if (text.size() < 4 || text[0] != '[' || text[2] != ']' || !isSpaceOrTab(text[3])) return;
  const char box = text[1];
  if (box != ' ' && box != 'x' && box != 'X') return;
  para->setLiteral(text.substr(3));
  item->ListData.ListFlags |= ListItemTask;
  if (box != ' ') item->ListData.ListFlags |= ListItemChecked;
}

// Adds one item of a list; `flags` is the list's running flag set. Returns
// the bytes consumed, 0 if the text does not begin with an item.
size_t listItem(Markdown& p, std::string_view data, uint8_t& flags) {
  const size_t itemIndent = !data.empty() && data[0] == '\t' ? 4 : countSpaces(data, 3);
  char bullet = '*';
  size_t i = uliPrefix(data);
  if (i > 0) {
    bullet = data[i - 2];
  } else {
    i = oliPrefix(data);
  }
  if (i == 0) i = dliPrefix(data);
  if (i == 0) return 0;
  i = skipChar(data, i, ' ');

  const bool fences = (p.extensions & kFencedCode) != 0;
  Gathered g;
  std::string_view text =
      collect(p, [&](Collector& out) { g = gatherItem(data, i, itemIndent, flags, fences, out); });
  flags = g.flags;

  Node* item = p.addBlock(Item, {});
  item->ListData.ListFlags = flags;
  item->ListData.Tight = false;
  item->ListData.BulletChar = bullet;
  item->ListData.Delimiter = '.';
  std::string_view head = g.sublist > 0 ? text.substr(0, g.sublist) : text;
  if ((flags & ListItemHasBlocks) != 0 || g.fenced) {
    block(p, head);
  } else {
    // Kept as collected: no trimming, the final line feed stays.
    p.addChild(Paragraph)->setLiteral(head);
  }
  if ((p.extensions & kTaskLists) != 0) taskItem(item);
  if (g.sublist > 0) block(p, text.substr(g.sublist));
  return g.end;
}

size_t list(Markdown& p, std::string_view data, uint8_t given) {
  assert(uliPrefix(data) > 0 || oliPrefix(data) > 0);
  uint8_t flags = given | ListItemStartsList;
  Node* l = p.addBlock(List, {});
  l->ListData.ListFlags = flags;
  l->ListData.Tight = true;
  size_t i = 0;
  while (i < data.size()) {
    size_t n = listItem(p, data.substr(i), flags);
    if ((flags & ListItemHasBlocks) != 0) l->ListData.Tight = false;
    i += n;
    if (n == 0 || (flags & ListItemEndsList) != 0) break;
    flags &= ~ListItemStartsList;
  }
  l->open = false;
  p.tip = l->Parent;
  return i;
}

// ---------------------------------------------------------------------------
// Raw HTML blocks

// Tag names that open a raw HTML block, matched exactly (lowercase only),
// sorted for lower_bound.
constexpr std::string_view kBlockTags[] = {
    "address",  "article",    "aside",    "blockquote", "canvas", "del",    "div", "dl",
    "fieldset", "figcaption", "figure",   "footer",     "form",   "h1",     "h2",  "h3",
    "h4",       "h5",         "h6",       "header",     "hgroup", "iframe", "ins", "main",
    "math",     "nav",        "noscript", "ol",         "output", "p",      "pre", "progress",
    "script",   "section",    "style",    "table",      "ul",     "video",
};
static_assert(std::ranges::is_sorted(kBlockTags));

// The slot of the comment-end search in an HtmlScanCache, after the tags'.
constexpr size_t kCommentSlot = std::size(kBlockTags);

constexpr size_t kMaxBlockTagLength =
    std::ranges::max(kBlockTags, {}, &std::string_view::size).size();

// The index of `name` in kBlockTags, or -1.
int blockTagIndex(std::string_view name) {
  const auto* it = std::ranges::lower_bound(kBlockTags, name);
  if (it == std::end(kBlockTags) || *it != name) return -1;
  return static_cast<int>(it - std::begin(kBlockTags));
}

struct TagName {
  std::string_view name;
  int index = -1;  // in kBlockTags; -1: not a block tag
};

// The run of ASCII letters and digits after "<" and whether it is a block
// tag. A run longer than every tag is cut there: it cannot be one.
TagName htmlFindTag(std::string_view data) {
  size_t i = 0;
  while (i < data.size() && i <= kMaxBlockTagLength && isAsciiAlnum(data[i])) i++;
  std::string_view name = data.substr(0, i);
  return {name, blockTagIndex(name)};
}

// For `rest` starting at "</": the closing tag's length plus the blank rest
// of its line plus, when text follows, one blank line; 0 if it does not end
// the block.
size_t htmlFindEnd(std::string_view tag, std::string_view rest) {
  const size_t w = tag.size() + 3;
  if (rest.size() < w || rest[0] != '<' || rest[1] != '/' || rest.substr(2, tag.size()) != tag ||
      rest[w - 1] != '>') {
    return 0;
  }
  size_t k = isEmpty(rest.substr(w));
  if (k == 0) return 0;
  size_t m = w + k;
  if (m >= rest.size()) return m;
  size_t k2 = isEmpty(rest.substr(m));
  return k2 == 0 ? 0 : m + k2;
}

// The first "</" at or after `from` that ends a block of `tag`, or npos.
// The end needs at least one byte after the closing tag, so candidates that
// leave none stop the search.
size_t findClosing(std::string_view data, size_t from, std::string_view tag) {
  for (size_t q = data.find("</", from); q != npos; q = data.find("</", q + 1)) {
    if (q + 3 + tag.size() >= data.size()) return npos;
    if (htmlFindEnd(tag, data.substr(q)) > 0) return q;
  }
  return npos;
}

// The first match at or after `from` of `find` in `data`, through the
// remembered search `e` when there is one: a match depends only on the bytes
// from its own position to the end of the text, so the first match found
// from an earlier start is also the first from any start up to it.
template <class Find>
size_t cachedFind(std::string_view data, size_t from, HtmlScanCache::Entry* e, const Find& find) {
  if (e == nullptr) return find(from);
  const char* start = data.data() + from;
  if (e->from != nullptr && e->from <= start && (e->found == nullptr || e->found >= start)) {
    return e->found == nullptr ? npos : static_cast<size_t>(e->found - data.data());
  }
  size_t at = find(from);
  e->from = start;
  e->found = at == npos ? nullptr : data.data() + at;
  return at;
}

// The same as inlineHTMLComment(data), remembered in `cache`.
size_t commentEnd(std::string_view data, HtmlScanCache* cache) {
  if (cache == nullptr) return inlineHTMLComment(data);
  if (data.size() < 5 || data.substr(0, 4) != "<!--") return 0;
  // The closing "-->" must end at index 5 or later: "<!--->" is complete.
  HtmlScanCache::Entry* e = &cache->at(kCommentSlot, data.data() + data.size());
  size_t at = cachedFind(data, 3, e, [&](size_t from) { return data.find("-->", from); });
  return at == npos ? 0 : at + 3;
}

// Adds an HTMLBlock for `bytes` less its trailing line feeds.
void addHTMLBlock(Markdown& p, std::string_view bytes) {
  size_t n = bytes.size();
  while (n > 0 && bytes[n - 1] == '\n') n--;
  p.addBlock(HTMLBlock, {})->setLiteral(bytes.substr(0, n));
}

// The length of a comment block at the front of `data`, or 0.
size_t htmlComment(std::string_view data, HtmlScanCache* cache) {
  size_t m = commentEnd(data, cache);
  size_t k = isEmpty(data.substr(m));
  return k == 0 ? 0 : m + k;
}

// The length of an "<hr>" block at the front of `data`, or 0.
size_t htmlHr(std::string_view data) {
  if (data.size() < 4 || data[0] != '<' || (data[1] != 'h' && data[1] != 'H') ||
      (data[2] != 'r' && data[2] != 'R') || (data[3] != ' ' && data[3] != '/' && data[3] != '>')) {
    return 0;
  }
  size_t q = data.find_first_of(">\n", 3);
  if (q == npos || data[q] == '\n') return 0;
  size_t k = isEmpty(data.substr(q + 1));
  return k == 0 ? 0 : q + 1 + k;
}

// ---------------------------------------------------------------------------
// The dispatcher

// Tries the block rules in order at the front of `data`; the paragraph rule
// is the fallback. Returns the bytes consumed, at least 1.
size_t blockRule(Markdown& p, std::string_view data, HtmlScanCache& cache) {
  if (isPrefixHeading(data)) return prefixHeading(p, data);
  if (data[0] == '<') {
    if (size_t n = html(p, data, &cache); n > 0) return n;
  }
  if (size_t n = isEmpty(data); n > 0) return n;
  if ((p.extensions & kFencedCode) != 0) {
    if (Fence f = fenceOpening(data); f.length > 0) return fencedCode(p, data, f);
  }
  if (codeLinePrefix(data) > 0) return code(p, data);
  if (isHRule(data)) {
    p.addBlock(HorizontalRule, {});
    return skipUntilChar(data, 0, '\n');  // the line feed goes as a blank line
  }
  if (quotePrefix(data) > 0) return quote(p, data);
  if (uliPrefix(data) > 0) return list(p, data, 0);
  if (oliPrefix(data) > 0) return list(p, data, ListOrdered);
  return paragraph(p, data, cache);
}

bool isTitleOpener(char c) { return c == '\'' || c == '"' || c == '('; }
bool isTitleCloser(char c) { return c == '\'' || c == '"' || c == ')'; }

}  // namespace

void block(Markdown& p, std::string_view data) {
  if (p.nesting >= p.maxNesting) return;
  p.nesting++;
  HtmlScanCache cache;
  size_t i = 0;
  while (i < data.size()) {
    size_t n = blockRule(p, data.substr(i), cache);
    assert(n > 0);
    i += n;
  }
  p.nesting--;
}

HtmlScanCache::Entry& HtmlScanCache::at(size_t slot, const char* end) {
  if (end != end_ || entries_.empty()) {
    entries_.assign(kCommentSlot + 1, Entry{});
    end_ = end;
  }
  return entries_[slot];
}

size_t htmlBlockLength(std::string_view data, HtmlScanCache* cache) {
  if (data.empty() || data[0] != '<') return 0;
  TagName tag = htmlFindTag(data.substr(1));
  if (tag.index < 0) {
    if (size_t n = htmlComment(data, cache); n > 0) return n;
    return htmlHr(data);
  }
  if (tag.name == "ins" || tag.name == "del") return 0;
  HtmlScanCache::Entry* e =
      cache == nullptr ? nullptr
                       : &cache->at(static_cast<size_t>(tag.index), data.data() + data.size());
  size_t q = cachedFind(data, 1, e, [&](size_t from) { return findClosing(data, from, tag.name); });
  if (q == npos) return 0;
  return q + htmlFindEnd(tag.name, data.substr(q));
}

size_t html(Markdown& p, std::string_view data, HtmlScanCache* cache) {
  size_t n = htmlBlockLength(data, cache);
  if (n > 0) addHTMLBlock(p, data.substr(0, n));
  return n;
}

// ---------------------------------------------------------------------------
// Link reference definitions

LinkRefScan scanLinkRef(std::string_view data, size_t i) {
  LinkRefScan r;
  const size_t n = data.size();
  bool angle = i < n && data[i] == '<';
  if (angle) i++;
  r.linkStart = i;
  while (i < n && !isSpaceOrTab(data[i]) && !isLineBreak(data[i])) i++;
  r.linkEnd = i;
  if (angle && r.linkEnd > r.linkStart && data[r.linkEnd - 1] == '>') r.linkEnd--;
  i = skipBlanks(data, i);
  if (i < n && !isLineBreak(data[i]) && !isTitleOpener(data[i])) return r;

  size_t end = 0;  // 0 while a title opened on the destination's line
  if (i >= n || isLineBreak(data[i])) {
    end = i + 1 < n && data[i] == '\r' && data[i + 1] == '\n' ? i + 1 : i;
    i = skipBlanks(data, end + 1);  // the title may stand on the next line
  }
  if (i + 1 < n && isTitleOpener(data[i])) {
    const size_t start = i + 1;
    size_t brk = start;
    while (brk < n && !isLineBreak(data[brk])) brk++;
    size_t q = brk - 1;
    while (q > start && isSpaceOrTab(data[q])) q--;
    // The closing byte need not match the opening one.
    if (q > start && isTitleCloser(data[q])) {
      r.titleStart = start;
      r.titleEnd = q;
      end = brk + 1 < n && data[brk] == '\r' && data[brk + 1] == '\n' ? brk + 1 : brk;
    }
  }
  r.lineEnd = end;
  return r;
}

namespace {
// isReference past its first test: the "[" at `i`. Out of line, so that the
// test, which most paragraphs fail, stays cheap.
[[gnu::noinline]] size_t referenceFrom(Markdown& p, std::string_view data, size_t i) {
  const size_t n = data.size();
  const size_t labelStart = ++i;
  while (i < n && !isLineBreak(data[i]) && data[i] != ']') i++;
  if (i >= n || data[i] != ']' || i == labelStart) return 0;
  std::string_view label = data.substr(labelStart, i - labelStart);
  if (++i >= n || data[i] != ':') return 0;
  i = skipBlanks(data, i + 1);
  if (i < n && data[i] == '\r') {
    i++;
    if (i < n && data[i] == '\n') i++;
  } else if (i < n && data[i] == '\n') {
    i++;
  }
  i = skipBlanks(data, i);
  if (i >= n) return 0;
  LinkRefScan s = scanLinkRef(data, i);
  if (s.lineEnd == 0) return 0;
  // The key is the label under the Unicode simple lower-case mapping. Bytes
  // that are not valid UTF-8 are kept as they are; lookups go through the
  // same mapping, so such a label is still found by the same bytes.
  reference& r = p.refs[platform::simpleLower(label)];
  r = reference{};  // the last definition of a label wins
  r.link = data.substr(s.linkStart, s.linkEnd - s.linkStart);
  r.title = data.substr(s.titleStart, s.titleEnd - s.titleStart);
  return s.lineEnd;
}
}  // namespace

size_t isReference(Markdown& p, std::string_view data) {
  const size_t n = data.size();
  if (n < 4) return 0;
  const size_t i = countSpaces(data, 3);
  if (i >= n || data[i] != '[') return 0;
  return referenceFrom(p, data, i);
}

const reference* Markdown::lookUp(const std::unordered_map<std::string, reference>& d,
                                  std::string_view label) const {
  refKey.clear();
  platform::appendSimpleLower(label, refKey);
  auto it = d.find(refKey);
  return it == d.end() ? nullptr : &it->second;
}

const reference* Markdown::getNote(std::string_view label) const {
  return lookUp(noteDefs(), label);
}

const reference* Markdown::getRef(std::string_view label) const { return lookUp(defs(), label); }

}  // namespace md
