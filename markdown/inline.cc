// SPDX-License-Identifier: MIT
// Inline dispatcher and inline rules: text, hard breaks, escapes, entities,
// emphasis, code spans, links, images, autolinks and inline HTML. Each rule
// answers exactly as a plain forward scan from its trigger would; scans that
// many triggers could repeat over the same bytes ask the index of the block
// (inline_index.h), which keeps the whole parse near-linear.
#include "markdown/inline.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The candidate scan uses SSSE3's byte shuffle where the processor has it.
#define MD_SHUFFLE_SCAN 1
#include <cpuid.h>
#include <tmmintrin.h>
#endif
#endif

#include "markdown/inline_index.h"
#include "platform/ascii.h"

namespace md {

namespace {

using platform::byteSet;
using platform::kAsciiAlnum;

// The whitespace of the emphasis, link and tag rules.
constexpr auto kIsSpace = byteSet({" \t\n\r\f\v"});
constexpr auto kEscapable = byteSet({"\\`*_{}[]()#+-.!:|&<>~"});
// Bytes of a tag name or a URL scheme, and of the part of an address before "@".
constexpr auto kTagNameByte = byteSet({platform::kAsciiAlpha, platform::kAsciiDigit, ".+-"});
// Bytes of an address domain; "@" is counted separately.
constexpr auto kMailByte = byteSet({platform::kAsciiAlpha, platform::kAsciiDigit, "-._"});

bool spaceAt(const char* b, size_t i) { return kIsSpace[static_cast<unsigned char>(b[i])]; }

void appendText(Markdown& p, Node* parent, std::string_view text) {
  Node* t = p.NewNode(Text);
  t->setLiteral(text);
  AppendChild(parent, t);
}

Node* textNode(Markdown& p, std::string_view text) {
  Node* t = p.NewNode(Text);
  t->setLiteral(text);
  return t;
}

// Appends `s` with every backslash removed and the byte after it kept; a
// final lone backslash is dropped.
void unescapeText(std::string& out, std::string_view s) {
  size_t i = 0;
  for (;;) {
    size_t b = s.find('\\', i);
    if (b == std::string_view::npos) {
      out.append(s.substr(i));
      return;
    }
    out.append(s.substr(i, b - i));
    if (b + 1 == s.size()) return;
    out += s[b + 1];
    i = b + 2;
  }
}

// The bytes of a destination after unescapeText: the destination itself
// when it holds no backslash, else made in a work buffer; nullopt when that
// leaves nothing.
std::optional<std::string_view> unescapedDestination(Markdown& p, std::string_view s) {
  if (s.empty() || s == "\\") return std::nullopt;
  if (s.find('\\') == std::string_view::npos) return s;
  std::string& buf = p.buffers.make();
  buf.reserve(s.size());
  unescapeText(buf, s);
  return std::string_view(buf);
}

// At a space: two or more spaces before a line feed make a hard break; returns
// the spaces and the line feed, or 1 for a lone space before one (dropped).
size_t maybeLineBreak(Markdown& p, std::string_view data, size_t offset, Node** node) {
  // Most spaces stand before a word.
  if (offset + 1 < data.size() && data[offset + 1] != ' ' && data[offset + 1] != '\n') return 0;
  InlineIndex& m = *p.inlineIndex;
  size_t o = m.origin(data);
  size_t i = m.runEnd(kRunSpace, o + offset, o + data.size()) - o;
  if (i >= data.size() || data[i] != '\n') return 0;
  size_t n = i - offset;
  if (n == 1) return 1;
  *node = p.NewNode(Hardbreak);
  return n + 1;
}

// A line feed is plain text: only two spaces before it make a break.
size_t lineBreak(Markdown&, std::string_view, size_t, Node**) { return 0; }

// At a backslash: an escapable byte after it becomes text; returns 2, also for
// a backslash that ends the text (dropped).
size_t escape(Markdown& p, std::string_view data, size_t offset, Node** node) {
  if (offset + 1 >= data.size()) return 2;
  if (!kEscapable[static_cast<unsigned char>(data[offset + 1])]) return 0;
  *node = textNode(p, data.substr(offset + 1, 1));
  return 2;
}

// At "&": a name or number reference up to ";" becomes text as written
// ("&amp;" as "&"); returns its length.
size_t entity(Markdown& p, std::string_view data, size_t offset, Node** node) {
  std::string_view t = data.substr(offset);
  size_t i = t.size() > 1 && t[1] == '#' ? 2 : 1;
  while (i < t.size() && kAsciiAlnum[static_cast<unsigned char>(t[i])]) i++;
  if (i >= t.size() || t[i] != ';') return 0;
  std::string_view ent = t.substr(0, i + 1);
  *node = textNode(p, ent == "&amp;" ? std::string_view("&") : ent);
  return i + 1;
}

// --- Emphasis ---------------------------------------------------------------
//
// Positions in this section are absolute offsets into the memo's block; a
// text V is given as [s, end).

// One step of the candidate search: the outcome (`done`), or where the
// search resumes.
struct SearchStep {
  bool done;
  size_t at;
};

// The step of the candidate search for d at a "[" at j, before `end`: the
// first delimiter inside the brackets is remembered; what follows the "]"
// decides whether it is reported.
SearchStep bracketStep(InlineIndex& m, size_t j, size_t end, char d) {
  size_t k = m.nextByte(']', j + 1, end);
  size_t remembered = m.nextByte(d, j + 1, k == kNone ? end : k);
  size_t q = k == kNone ? end : m.runEnd(kRunSpaceLf, k + 1, end);
  if (q >= end) return {true, remembered};
  char c = m.base()[q];
  if (c != '[' && c != '(')
    return remembered != kNone ? SearchStep{true, remembered} : SearchStep{false, q};
  size_t same = m.nextByte(c, q + 1, end);
  if (remembered == kNone) {
    size_t first = m.nextByte(d, q + 1, same == kNone ? end : same);
    if (first != kNone) return {true, first};
  }
  if (same == kNone) return {true, remembered};
  return {false, same + 1};
}

// Despite the name, a position: the next closing candidate for d in
// V = [s, end), or kNone (also for a candidate at V's first byte). From
// every offset other than s the search depends only on that offset and
// `end`, so the outcome is memoized for each offset the search resumes at,
// and a later search that reaches one of them stops there.
size_t helperFindEmphChar(InlineIndex& m, size_t s, size_t end, char d) {
  const char* b = m.base();
  if (s >= end || b[s] == d) return kNone;
  Chain chain(m, d == '_' ? kFindUnderscore : d == '~' ? kFindTilde : kFindStar, end);
  size_t i = s;
  size_t result = kNone;
  for (;;) {
    if (i != s) {
      if (i >= end) break;
      if (chain.known(i, &result)) break;
    }
    size_t j = m.emphasisStop(d, i, end);
    if (j == kNone) break;
    if (j > s && b[j - 1] == '\\') {
      i = j + 1;
      continue;
    }
    if (b[j] == d) {
      result = j;
      break;
    }
    if (b[j] == '`') {
      // A backtick pair hides the delimiters between; an unclosed one yields
      // its first delimiter.
      size_t k = m.nextByte('`', j + 1, end);
      if (k == kNone) {
        result = m.nextByte(d, j + 1, end);
        break;
      }
      i = k + 1;
      continue;
    }
    SearchStep step = bracketStep(m, j, end, d);
    if (step.done) {
      result = step.at;
      break;
    }
    i = step.at;
  }
  chain.finish(result);
  return result;
}

// Parses [s, e) of the block into `parent`.
void parseRange(Markdown& p, Node* parent, size_t s, size_t e) {
  parseInline(p, parent, std::string_view(p.inlineIndex->base() + s, e - s));
}

// Single emphasis after a one-byte opener; U = [s, end). Returns the count
// consumed from s.
size_t helperEmphasis(Markdown& p, size_t s, size_t end, char d, Node** node) {
  InlineIndex& m = *p.inlineIndex;
  size_t c = helperFindEmphChar(m, s, end, d);
  if (c == kNone) return 0;
  if (c + 1 < end && m.base()[c + 1] == d) return 0;
  if (spaceAt(m.base(), c - 1)) return 0;
  Node* emph = p.NewNode(Emph);
  parseRange(p, emph, s, c);
  *node = emph;
  return c - s + 1;
}

// The closing "dd" of double emphasis in U = [s, end), or kNone. The loop
// from any offset after s depends only on that offset and `end`, and is
// memoized like the candidate search.
size_t doubleCloser(InlineIndex& m, size_t s, size_t end, char d) {
  Chain chain(m, d == '_' ? kDoubleUnderscore : kDoubleStar, end);
  size_t i = s;
  size_t result = kNone;
  while (i < end) {
    if (i != s && chain.known(i, &result)) break;
    size_t c = helperFindEmphChar(m, i, end, d);
    if (c == kNone) break;
    if (c + 1 < end && m.base()[c] == d && m.base()[c + 1] == d && !spaceAt(m.base(), c - 1)) {
      result = c;
      break;
    }
    i = c + 1;
  }
  chain.finish(result);
  return result;
}

// Double emphasis after a two-byte opener; U = [s, end). Returns the count
// consumed from s, through the closing pair.
size_t helperDoubleEmphasis(Markdown& p, size_t s, size_t end, char d, Node** node) {
  size_t c = doubleCloser(*p.inlineIndex, s, end, d);
  if (c == kNone) return 0;
  Node* strong = p.NewNode(Strong);
  parseRange(p, strong, s, c);
  *node = strong;
  return c - s + 2;
}

// Triple emphasis after a three-byte opener, as strong around emphasis;
// U = [s, end). Returns the count consumed from s, through the closing three.
size_t helperTripleEmphasis(Markdown& p, size_t s, size_t end, char d, Node** node) {
  InlineIndex& m = *p.inlineIndex;
  size_t c = helperFindEmphChar(m, s, end, d);
  if (c == kNone) return 0;
  if (spaceAt(m.base(), c - 1)) return 0;
  if (c + 2 >= end || m.base()[c + 1] != d || m.base()[c + 2] != d) return 0;
  Node* strong = p.NewNode(Strong);
  Node* emph = p.NewNode(Emph);
  AppendChild(strong, emph);
  parseRange(p, emph, s, c);
  *node = strong;
  return c - s + 3;
}

// At "*" or "_": single, double or triple emphasis up to its closer; returns
// the bytes through the closing delimiters.
size_t emphasis(Markdown& p, std::string_view data, size_t offset, Node** node) {
  std::string_view t = data.substr(offset);
  size_t n = t.size();
  char d = t[0];
  size_t s = p.inlineIndex->origin(data) + offset;
  size_t end = s + n;
  auto space = [&](size_t i) { return kIsSpace[static_cast<unsigned char>(t[i])]; };
  if (n > 2 && t[1] != d) {
    if (space(1)) return 0;
    size_t k = helperEmphasis(p, s + 1, end, d, node);
    return k ? k + 1 : 0;
  }
  if (n > 3 && t[1] == d && t[2] != d) {
    if (space(2)) return 0;
    size_t k = helperDoubleEmphasis(p, s + 2, end, d, node);
    return k ? k + 2 : 0;
  }
  if (n > 4 && t[1] == d && t[2] == d && t[3] != d) {
    if (space(3)) return 0;
    size_t k = helperTripleEmphasis(p, s + 3, end, d, node);
    return k ? k + 3 : 0;
  }
  return 0;
}

// --- Code spans ---------------------------------------------------------------

// At a backtick run: a code span up to the next run of the same length;
// returns the bytes through that run.
size_t codeSpan(Markdown& p, std::string_view data, size_t offset, Node** node) {
  InlineIndex& m = *p.inlineIndex;
  size_t o = m.origin(data);
  size_t end = o + data.size();
  size_t t = o + offset;
  size_t n = m.tickRun(t, end);
  if (t + n >= end) return 0;
  size_t close = m.closingTicks(t + n, n, end);
  if (close == kNone) return 0;
  size_t e = close - t;
  size_t b = n;
  size_t f = e - n;
  while (b < f && data[offset + b] == ' ') b++;
  while (f > b && data[offset + f - 1] == ' ') f--;
  if (b < f) {
    Node* code = p.NewNode(Code);
    code->setLiteral(data.substr(offset + b, f - b));
    *node = code;
  }
  return e;
}

// --- Links and images -------------------------------------------------------

// The summary of the stored keys, made on first need.
const LabelKeys& labelKeys(Markdown& p) {
  if (p.definitions != nullptr) return p.definitions->labelKeys;
  LabelKeys& keys = p.labelKeys;
  if (!keys.covers(p.refs.size())) {
    keys.reset(p.refs.size());
    for (const auto& kv : p.refs) keys.add(kv.first);
  }
  return keys;
}

// A label far longer than every stored key cannot lower-case to one of them
// (simple lower-casing shrinks a code point at most from three bytes to one,
// and a link text's line breaks may shrink further), so it is not built or
// looked up at all. These are the factors for an explicit label and for a
// link text.
constexpr size_t kLabelSlack = 4;
constexpr size_t kTextSlack = 8;

// The definition for the explicit label of "[text][label]", taken as
// written, or nullptr.
const reference* explicitLabelRef(Markdown& p, std::string_view label) {
  if (p.defs().empty() || label.size() > kLabelSlack * (labelKeys(p).longest() + 1)) return nullptr;
  return p.getRef(label);
}

// The definition for a link's own text taken as its label, or nullptr.
// `text` views the block right after its "["; when it spans lines
// (`multiLine`), its line breaks are rebuilt first.
const reference* textLabelRef(Markdown& p, std::string_view text, bool multiLine) {
  if (p.defs().empty()) return nullptr;
  const LabelKeys& keys = labelKeys(p);
  if (text.size() > kTextSlack * (keys.longest() + 1)) return nullptr;
  if (!p.inlineIndex->mayBeKey(text, keys)) return nullptr;
  if (!multiLine) return p.getRef(text);
  std::string& l = p.inlineIndex->labelBuffer();
  l.clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\n') {
      l += text[i];
    } else if (lineBreakBecomesSpace(text, i)) {
      l += ' ';
    }
  }
  return p.getRef(l);
}

// What follows the text of a link or image: where the construct ends (kNone:
// it is no link), the raw destination and the title.
struct LinkTail {
  size_t stop = kNone;
  std::string_view dest;
  std::optional<std::string_view> title;
};

// The inline destination and optional title in parentheses, the "(" at `i`.
LinkTail inlineDestination(InlineIndex& m, size_t i, size_t end) {
  const char* b = m.base();
  LinkTail r;
  size_t ds = m.runEnd(kRunWhite, i + 1, end);
  size_t de = m.escapedStop(kStopDest, ds, end);
  if (de == kNone) return {};
  if (b[de] == ')') {
    r.stop = de + 1;
  } else {
    size_t ts = de + 1;
    size_t close = m.escapedStop(kStopTitle, ts, end);
    if (close == kNone) return {};
    r.stop = close + 1;
    size_t te = close - 1;
    if (te > ts) te = m.runStart(kRunWhite, te + 1, ts + 1) - 1;
    if (b[te] != '\'' && b[te] != '"') {
      de = close;  // no closing quote: the "title" is part of the destination
    } else if (te > ts) {
      r.title = std::string_view(b + ts, te - ts);
    }
  }
  de = m.runStart(kRunWhite, de, ds);
  if (b[ds] == '<') ds++;
  if (b[de - 1] == '>') de--;
  if (de > ds) r.dest = std::string_view(b + ds, de - ds);
  return r;
}

// The destination and title of the definition that a reference link names:
// an explicit "[label]" at `i`, else the text itself (its "]" at `k`).
LinkTail referenceLookup(Markdown& p, std::string_view text, bool multiLine, size_t k, size_t i,
                         size_t end) {
  InlineIndex& m = *p.inlineIndex;
  const char* b = m.base();
  const reference* ref;
  size_t stop;
  if (i + 1 < end && b[i] == '[' && b[i + 1] != '^') {
    size_t ls = i + 1;
    size_t le = m.nextByte(']', ls, end);
    if (le == kNone) return {};
    ref = le == ls ? textLabelRef(p, text, multiLine)
                   : explicitLabelRef(p, std::string_view(b + ls, le - ls));
    stop = le + 1;
  } else {
    ref = textLabelRef(p, text, multiLine);
    stop = k + 1;
  }
  if (ref == nullptr) return {};
  return {stop, ref->link, ref->title};
}

// The link or image rule, at "[" (or at the "!" of "![" and the "^" of
// "^["): bracketed text, then an inline destination or a reference. Returns
// the bytes through the construct's end.
size_t link(Markdown& p, std::string_view data, size_t offset, Node** node) {
  InlineIndex& m = *p.inlineIndex;
  if (p.insideLink && ((offset > 0 && data[offset - 1] == '[') ||
                       (offset + 1 < data.size() && data[offset + 1] == '^'))) {
    return 0;
  }
  const bool image = data[offset] == '!';
  const size_t o = m.origin(data);
  const size_t end = o + data.size();
  const size_t open = o + offset + (image ? 1 : 0);

  bool multiLine = false;
  size_t k = m.closingBracket(open, end, &multiLine);
  if (k == kNone) return 0;
  if (!image && k == open + 1) return 0;  // a link needs text, an image does not
  std::string_view text(m.base() + open + 1, k - open - 1);

  size_t i = m.runEnd(kRunWhite, k + 1, end);
  LinkTail tail = i < end && m.base()[i] == '(' ? inlineDestination(m, i, end)
                                                : referenceLookup(p, text, multiLine, k, i, end);
  if (tail.stop == kNone) return 0;
  std::optional<std::string_view> target = unescapedDestination(p, tail.dest);
  if (!target) return 0;
  Node* n = p.NewLinkNode(image ? Image : Link);
  n->LinkData->Destination = *target;
  n->LinkData->Title = tail.title;
  if (image) {
    AppendChild(n, textNode(p, text));
  } else {
    bool wasInside = p.insideLink;
    p.insideLink = true;
    parseInline(p, n, text);
    p.insideLink = wasInside;
  }
  *node = n;
  return tail.stop - (o + offset);
}

// At "!": the link rule for an image when "[" follows.
size_t maybeImage(Markdown& p, std::string_view data, size_t offset, Node** node) {
  if (offset + 1 >= data.size() || data[offset + 1] != '[') return 0;
  return link(p, data, offset, node);
}

// No footnotes exist here, but "^[" still goes to the link rule, which takes
// the "^" for the opening bracket.
size_t maybeInlineFootnote(Markdown& p, std::string_view data, size_t offset, Node** node) {
  if (offset + 1 >= data.size() || data[offset + 1] != '[') return 0;
  return link(p, data, offset, node);
}

// --- Footnote references (an optional construct) ----------------------------

// The longest footnote label, as the block parser reads definitions.
constexpr size_t kMaxNoteLabel = 999;

// At "[", with footnotes on: "[^label]" whose label, free of white space and
// brackets, names a defined footnote becomes a FootnoteReference; anything
// else goes to the link rule. The reference's literal is its HTML: the
// note's number, given at its first reference, in a link to the note.
size_t footnoteReference(Markdown& p, std::string_view data, size_t offset, Node** node) {
  if (offset + 1 >= data.size() || data[offset + 1] != '^' || p.insideLink) {
    return link(p, data, offset, node);
  }
  const size_t start = offset + 2;
  size_t i = start;
  while (i < data.size() && i - start < kMaxNoteLabel && data[i] != ']' && data[i] != '[' &&
         !spaceAt(data.data(), i)) {
    i++;
  }
  if (i == start || i >= data.size() || data[i] != ']') return link(p, data, offset, node);
  const reference* note = p.getNote(data.substr(start, i - start));
  if (note == nullptr) return link(p, data, offset, node);
  auto [at, added] = p.noteIndex.try_emplace(note, p.notesUsed.size());
  if (added) p.notesUsed.push_back({note, 0});
  const int uses = ++p.notesUsed[at->second].uses;
  const std::string number = std::to_string(at->second + 1);
  std::string& html = p.buffers.make();
  html.append("<sup><a href=\"#").append(p.noteIDPrefix).append("fn-").append(number);
  html.append("\" id=\"").append(p.noteIDPrefix).append("fnref-").append(number);
  if (uses > 1) html.append("-").append(std::to_string(uses));
  html.append("\">").append(number).append("</a></sup>");
  Node* n = p.NewNode(FootnoteReference);
  n->setLiteral(html);
  *node = n;
  return i + 1 - offset;
}

// --- Autolinks and inline HTML ----------------------------------------------

enum class AutoLink { None, Url, Email };

// For a text from an "@": the length through the closing ">" of an address
// with exactly one "@", or 0.
size_t isMailtoAutoLink(std::string_view e) {
  int ats = 0;
  for (size_t i = 0; i < e.size(); i++) {
    unsigned char c = static_cast<unsigned char>(e[i]);
    if (c == '@') {
      ats++;
    } else if (c == '>') {
      return ats == 1 ? i + 1 : 0;
    } else if (!kMailByte[c]) {
      return 0;
    }
  }
  return 0;
}

// The text shown for an autolink: its destination without a leading "mailto:" or
// "mailto://".
std::string_view stripMailto(std::string_view s) {
  if (s.starts_with("mailto://")) return s.substr(9);
  if (s.starts_with("mailto:")) return s.substr(7);
  return s;
}

// The kind and length of the autolink or tag at the "<" that starts `a`
// (0: none). `o` is where `a` starts in the memo's block.
std::pair<AutoLink, size_t> tagLength(InlineIndex& m, std::string_view a, size_t o) {
  if (a.size() < 3 || a[0] != '<') return {AutoLink::None, 0};
  size_t i = a[1] == '/' ? 2 : 1;
  if (!kAsciiAlnum[static_cast<unsigned char>(a[i])]) return {AutoLink::None, 0};
  while (i < a.size() && kTagNameByte[static_cast<unsigned char>(a[i])]) i++;
  if (i > 1 && i < a.size() && a[i] == '@') {
    if (size_t j = isMailtoAutoLink(a.substr(i))) return {AutoLink::Email, i + j};
  }
  AutoLink kind = AutoLink::None;
  if (i > 2 && i < a.size() && a[i] == ':') {
    i++;
    kind = AutoLink::Url;
  }
  if (i >= a.size()) return {AutoLink::None, 0};
  const size_t end = o + a.size();
  if (kind == AutoLink::Url) {
    size_t j = i;
    size_t stop = m.escapedStop(kStopUrl, o + i, end);
    if (stop == kNone) return {AutoLink::None, 0};
    i = stop - o;
    if (a[i] == '>' && i > j) return {AutoLink::Url, i + 1};
  }
  size_t gt = m.nextByte('>', o + i, end);
  if (gt == kNone) return {AutoLink::None, 0};
  return {AutoLink::None, gt - o + 1};
}

// At "<": a URL or address autolink, an inline tag or a closed comment;
// returns its length.
size_t leftAngle(Markdown& p, std::string_view data, size_t offset, Node** node) {
  InlineIndex& m = *p.inlineIndex;
  std::string_view a = data.substr(offset);
  size_t o = m.origin(data) + offset;
  auto [kind, length] = tagLength(m, a, o);
  // Only a comment that closes is measured, so that a run of unclosed
  // openers costs no scan each.
  if (a.starts_with("<!--") && a.size() >= 6 && m.commentEnd(o + 5, o + a.size()) != kNone) {
    if (size_t c = inlineHTMLComment(a)) length = c;
  }
  if (length == 0) return 0;
  if (kind == AutoLink::None) {
    Node* span = p.NewNode(HTMLSpan);
    span->setLiteral(a.substr(0, length));
    *node = span;
    return length;
  }
  std::string& buf = p.buffers.make();
  if (kind == AutoLink::Email) buf = "mailto:";
  size_t prefix = buf.size();
  unescapeText(buf, a.substr(1, length - 2));
  std::string_view dest(buf);
  Node* n = p.NewLinkNode(Link);
  n->LinkData->Destination = dest;
  AppendChild(n, textNode(p, stripMailto(dest.substr(prefix))));
  *node = n;
  return length;
}

// --- Strikethrough (kStrikethrough) -------------------------------------------
//
// A run of one or two tildes with no space after it opens; the first later
// run of exactly as many, with no space before it, closes. Candidates are
// found as emphasis finds its own, code spans and link constructs hiding
// what they hold; runs of three or more tildes open and close nothing.

// The closing run for an opening run of n tildes, in U = [s, end), or
// kNone. Memoized like the closer of double emphasis.
size_t tildeCloser(InlineIndex& m, size_t s, size_t end, size_t n) {
  const char* b = m.base();
  // A closing run begins with a tilde after neither a space nor a tilde.
  if (!m.mayCloseTilde(s, end)) return kNone;
  Chain chain(m, n == 1 ? kSingleTilde : kDoubleTilde, end);
  size_t i = s;
  size_t result = kNone;
  while (i < end) {
    if (i != s && chain.known(i, &result)) break;
    size_t c = helperFindEmphChar(m, i, end, '~');
    if (c == kNone) break;
    size_t r = c;
    while (r < end && b[r] == '~') r++;
    if (r - c == n && !spaceAt(b, c - 1)) {
      result = c;
      break;
    }
    i = r;
  }
  chain.finish(result);
  return result;
}

// At "~": strikethrough up to its closing run; returns the bytes through it.
size_t strikethrough(Markdown& p, std::string_view data, size_t offset, Node** node) {
  InlineIndex& m = *p.inlineIndex;
  const char* b = m.base();
  const size_t s = m.origin(data) + offset;
  const size_t end = m.origin(data) + data.size();
  // Only the first tilde of a run opens (an escaped one before it is text).
  if (s > 0 && b[s - 1] == '~' && !(s > 1 && b[s - 2] == '\\')) return 0;
  size_t r = s;
  while (r < end && b[r] == '~') r++;
  const size_t n = r - s;
  if (n > 2 || r >= end || spaceAt(b, r)) return 0;
  const size_t c = tildeCloser(m, r, end, n);
  if (c == kNone) return 0;
  Node* del = p.NewNode(Del);
  parseRange(p, del, r, c);
  *node = del;
  return c + n - s;
}

// --- Bare-word autolinks (kAutolinks) ------------------------------------------
//
// "www." and a domain (the link gets "http://"), "http://" or "https://"
// and a domain, and e-mail addresses (the link gets "mailto:"). A link
// begins at the start of the block or after white space, "*", "_", "~" or
// "("; the rules at ":" and "@" find where it began behind them, within
// the text not yet taken by another rule. Never inside a link's text; code
// spans and raw HTML are taken whole by their own rules first.

constexpr auto kDomainByte = byteSet({platform::kAsciiAlpha, platform::kAsciiDigit, "_-"});
constexpr auto kLocalPartByte = byteSet({platform::kAsciiAlpha, platform::kAsciiDigit, ".-_+"});
constexpr auto kBeforeBareLink = byteSet({" \t\n\r\f\v*_~("});
constexpr auto kTrailingPunctuation = byteSet({"?!.,:*_~"});

bool byteIn(const platform::ByteSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

// Whether a bare link may begin at block offset `at`.
bool bareLinkMayStart(const InlineIndex& m, size_t at) {
  return at == 0 || byteIn(kBeforeBareLink, m.base()[at - 1]);
}

// The end of the domain at `from` in `d`: segments of letters, digits, "_"
// and "-" joined by single periods. kNone unless there are two segments or
// more and `underscores` or the last two hold no "_".
size_t domainEnd(std::string_view d, size_t from, bool underscores) {
  size_t i = from;
  size_t segments = 0;
  bool last = false;      // the last segment holds "_"
  bool previous = false;  // ... the one before it
  for (;;) {
    const size_t segment = i;
    bool underscore = false;
    while (i < d.size() && byteIn(kDomainByte, d[i])) underscore |= d[i++] == '_';
    if (i == segment) return kNone;
    segments++;
    previous = last;
    last = underscore;
    if (i + 1 < d.size() && d[i] == '.' && byteIn(kDomainByte, d[i + 1])) {
      i++;
      continue;
    }
    break;
  }
  if (segments < 2 || (!underscores && (last || previous))) return kNone;
  return i;
}

// The end of a URL link whose domain ends at `domain`: the bytes up to white
// space or "<", less its trailing punctuation, closing parentheses that it
// holds more of than opening ones, and an entity-like "&name;" tail, as long
// as any of them is left at its end.
size_t urlLinkEnd(std::string_view d, size_t start, size_t domain) {
  size_t to = domain;
  while (to < d.size() && d[to] != '<' && !byteIn(kIsSpace, d[to])) to++;
  size_t opens = 0;
  size_t closes = 0;
  for (size_t i = start; i < to; i++) {
    opens += d[i] == '(';
    closes += d[i] == ')';
  }
  while (to > domain) {
    const char c = d[to - 1];
    if (byteIn(kTrailingPunctuation, c)) {
      to--;
    } else if (c == ')' && closes > opens) {
      closes--;
      to--;
    } else if (c == ';') {
      size_t k = to - 1;
      while (k > domain && kAsciiAlnum[static_cast<unsigned char>(d[k - 1])]) k--;
      if (k == to - 1 || k == domain || d[k - 1] != '&') break;
      to = k - 1;
    } else {
      break;
    }
  }
  return to;
}

// A Link node to `dest` showing `text`.
Node* bareLink(Markdown& p, std::string_view dest, std::string_view text) {
  Node* n = p.NewLinkNode(Link);
  n->LinkData->Destination = dest;
  AppendChild(n, textNode(p, text));
  return n;
}

// `prefix` and then `text`, in a buffer that lives as long as the tree.
std::string_view prefixed(Markdown& p, std::string_view prefix, std::string_view text) {
  std::string& buf = p.buffers.make();
  buf.reserve(prefix.size() + text.size());
  buf.append(prefix).append(text);
  return buf;
}

// At "w": "www." and a domain.
size_t wwwAutolink(Markdown& p, std::string_view data, size_t offset, Node** node) {
  if (p.insideLink || data.substr(offset, 4) != "www.") return 0;
  if (!bareLinkMayStart(*p.inlineIndex, p.inlineIndex->origin(data) + offset)) return 0;
  const size_t domain = domainEnd(data, offset, false);
  if (domain == kNone) return 0;
  const std::string_view text = data.substr(offset, urlLinkEnd(data, offset, domain) - offset);
  *node = bareLink(p, prefixed(p, "http://", text), text);
  return text.size();
}

// Whether `s` is `lower` (lower-case letters), ignoring ASCII case.
bool equalsIgnoringCase(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] + 32) : s[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// At ":": "http" or "https" before it, then "//" and a domain.
size_t urlAutolink(Markdown& p, std::string_view data, size_t offset, Node** node) {
  if (p.insideLink || data.substr(offset + 1, 2) != "//") return 0;
  size_t start;
  if (offset >= 5 && equalsIgnoringCase(data.substr(offset - 5, 5), "https")) {
    start = offset - 5;
  } else if (offset >= 4 && equalsIgnoringCase(data.substr(offset - 4, 4), "http")) {
    start = offset - 4;
  } else {
    return 0;
  }
  if (start < p.inlineTextStart) return 0;
  if (!bareLinkMayStart(*p.inlineIndex, p.inlineIndex->origin(data) + start)) return 0;
  const size_t domain = domainEnd(data, offset + 3, false);
  if (domain == kNone) return 0;
  const size_t end = urlLinkEnd(data, start, domain);
  const std::string_view text = data.substr(start, end - start);
  *node = bareLink(p, text, text);
  p.inlineBack = offset - start;
  return end - offset;
}

// At "@": an address, its local part behind it.
size_t emailAutolink(Markdown& p, std::string_view data, size_t offset, Node** node) {
  if (p.insideLink) return 0;
  size_t start = offset;
  while (start > p.inlineTextStart && byteIn(kLocalPartByte, data[start - 1])) start--;
  if (start == offset) return 0;
  if (!bareLinkMayStart(*p.inlineIndex, p.inlineIndex->origin(data) + start)) return 0;
  const size_t end = domainEnd(data, offset + 1, true);
  if (end == kNone || data[end - 1] == '-' || data[end - 1] == '_') return 0;
  const std::string_view text = data.substr(start, end - start);
  *node = bareLink(p, prefixed(p, "mailto:", text), text);
  p.inlineBack = offset - start;
  return end - offset;
}

// A trigger byte of a GitHub-style rule that is switched off.
size_t noRule(Markdown&, std::string_view, size_t, Node**) { return 0; }

}  // namespace

namespace {

// The bytes that start an inline rule (fillInlineCallbacks), apart from the
// space, whose rule needs a space or a line feed after it, and the line
// feed, whose rule never matches.
constexpr char kRuleBytes[] = {'*', '_', '`', '[', '<', '\\', '&', '!', '^'};
// The trigger bytes of the GitHub-style inline rules: candidates too while
// any of those rules is on (kInlineExtensions), and only then. The rules at
// "w" and ":" match only with a given byte after the trigger ("www.",
// "://"), so the scan stops there only before that byte.
constexpr char kExtensionBytes[] = {'~', 'w', ':', '@'};
struct PairedTrigger {
  char trigger;
  char next;
};
constexpr PairedTrigger kPairedTriggers[] = {{'w', 'w'}, {':', '/'}};
constexpr Extensions kInlineExtensions = kStrikethrough | kAutolinks;

// What the candidate scan looks for in a byte: nothing, a rule byte, a
// space (a candidate when a space, a line feed or the end follows), or a
// paired trigger (a candidate when its byte follows); with the extension
// bytes or without.
enum : uint8_t { kPlainByte, kRuleByte, kSpaceByte, kPairedByte };
template <bool kExtended>
constexpr std::array<uint8_t, 256> kCandidateClass = [] {
  std::array<uint8_t, 256> t{};
  for (char r : kRuleBytes) t[static_cast<unsigned char>(r)] = kRuleByte;
  if (kExtended) {
    for (char r : kExtensionBytes) t[static_cast<unsigned char>(r)] = kRuleByte;
    for (auto [r, next] : kPairedTriggers) t[static_cast<unsigned char>(r)] = kPairedByte;
  }
  t[' '] = kSpaceByte;
  return t;
}();

// For a paired trigger, the byte that must follow it.
constexpr std::array<char, 256> kPairedNext = [] {
  std::array<char, 256> t{};
  for (auto [r, next] : kPairedTriggers) t[static_cast<unsigned char>(r)] = next;
  return t;
}();

#if defined(__SSE2__)
// The candidates that need a look at the next byte among the sixteen bytes
// at `v`, as a byte mask; `next` holds the byte after each.
template <bool kExtended>
__m128i pairedCandidates(__m128i v, __m128i next) {
  const auto eq = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
  __m128i hit = _mm_and_si128(eq(v, ' '), _mm_or_si128(eq(next, ' '), eq(next, '\n')));
  if constexpr (kExtended) {
    for (auto [r, after] : kPairedTriggers)
      hit = _mm_or_si128(hit, _mm_and_si128(eq(v, r), eq(next, after)));
  }
  return hit;
}

// The candidates among the sixteen bytes at `v`, as a bit mask: each rule
// byte compared in turn.
struct CompareEach {
  template <bool kExtended>
  static unsigned mask(__m128i v, __m128i next) {
    __m128i hit = pairedCandidates<kExtended>(v, next);
    for (size_t c = 0; c < 256; c++) {
      if (kCandidateClass<kExtended>[c] == kRuleByte)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c))));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
};

#if defined(MD_SHUFFLE_SCAN)
// The rule bytes as two tables of sixteen bit sets, by low and by high half
// byte: a byte is a rule byte when the sets of its halves meet. Each high
// half that some rule byte has owns one bit.
struct HalfTables {
  std::array<uint8_t, 16> low{};
  std::array<uint8_t, 16> high{};
};
template <bool kExtended>
constexpr HalfTables kRuleHalves = [] {
  HalfTables t;
  unsigned bit = 1;
  for (size_t c = 0; c < 256; c++) {
    if (kCandidateClass<kExtended>[c] != kRuleByte) continue;
    if (t.high[c >> 4] == 0) {
      t.high[c >> 4] = static_cast<uint8_t>(bit);
      bit <<= 1;
    }
    t.low[c & 15] = static_cast<uint8_t>(t.low[c & 15] | t.high[c >> 4]);
  }
  return t;
}();

template <bool kExtended>
constexpr bool halvesMatchClasses() {
  const HalfTables& t = kRuleHalves<kExtended>;
  for (size_t c = 0; c < 256; c++) {
    const bool rule = (t.low[c & 15] & t.high[c >> 4]) != 0;
    if (rule != (kCandidateClass<kExtended>[c] == kRuleByte)) return false;
  }
  return true;
}
static_assert(halvesMatchClasses<false>() && halvesMatchClasses<true>(),
              "at most eight high halves, and the tables hold exactly the rule bytes");

// The candidates among the sixteen bytes at `v` as a bit mask, the rule
// bytes found by two table lookups.
struct LookUpHalves {
  template <bool kExtended>
  __attribute__((target("ssse3"))) static unsigned mask(__m128i v, __m128i next) {
    const HalfTables& t = kRuleHalves<kExtended>;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.low.data()));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.high.data()));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i lo = _mm_shuffle_epi8(low, _mm_and_si128(v, nibble));
    const __m128i hi = _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    const __m128i plain = _mm_cmpeq_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128());
    const __m128i hit = _mm_or_si128(_mm_andnot_si128(plain, _mm_set1_epi8(-1)),
                                     pairedCandidates<kExtended>(v, next));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
};
#endif
#endif

// Whether a rule may match at the byte `c`, followed by `next` (a line feed
// for the end).
template <bool kExtended>
bool isCandidate(unsigned char c, unsigned char next) {
  switch (kCandidateClass<kExtended>[c]) {
    case kRuleByte:
      return true;
    case kPairedByte:
      return next == static_cast<unsigned char>(kPairedNext[c]);
    case kSpaceByte:
      return next == ' ' || next == '\n';
    default:
      return false;
  }
}

#if defined(__SSE2__)
// The candidate bits of the `n` bytes at `d`, sixteen or more, into `out`
// (the bytes of little-endian words, so sixteen bits at a time), by
// Masker::mask, sixteen bytes a step; the last step reads the final sixteen
// bytes again where they overlap the step before. Returns whether any.
template <bool kExtended, class Masker>
[[gnu::always_inline]] inline bool markWide(const char* d, size_t n, unsigned char* out) {
  unsigned any = 0;
  const auto put = [&](size_t at, unsigned mask) {
    const auto m = static_cast<uint16_t>(mask);
    std::memcpy(out + at / 8, &m, sizeof m);
    any |= mask;
  };
  size_t i = 0;
  for (; i + 16 < n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
    put(i, Masker::template mask<kExtended>(v, next));
  }
  // The end reads as a line feed after the last byte.
  const size_t at = n - 16;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
  const __m128i endLf = _mm_slli_si128(_mm_cvtsi32_si128('\n'), 15);
  const __m128i next = _mm_or_si128(_mm_srli_si128(v, 1), endLf);
  put(i, Masker::template mask<kExtended>(v, next) >> (i - at));
  return any != 0;
}

template <bool kExtended>
bool markComparing(const char* d, size_t n, unsigned char* out) {
  return markWide<kExtended, CompareEach>(d, n, out);
}

#if defined(MD_SHUFFLE_SCAN)
template <bool kExtended>
__attribute__((target("ssse3"))) bool markLookingUp(const char* d, size_t n, unsigned char* out) {
  return markWide<kExtended, LookUpHalves>(d, n, out);
}

// One CPUID, on first use. The compiler's own test (__builtin_cpu_supports)
// links its runtime's reading of every feature, which runs as the program
// starts, whether a scan needs it or not: a dozen and more CPUIDs, each of
// them slow under a hypervisor, a share of the start-up of every request.
bool hasShuffle() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSSE3) != 0;
  }();
  return has;
}
#endif
#endif

// Marks in `bits` each offset of `block` where a rule may match: a rule
// byte, a paired trigger before its byte, or a space before a space, a line
// feed or the end, which reads as a line feed after the last byte. Returns
// whether there is any. One pass; sixteen bytes a step where SSE2 is there,
// a text shorter than that a byte a step.
template <bool kExtended>
bool markCandidates(std::string_view block, std::vector<uint64_t>& bits) {
  const char* d = block.data();
  const size_t n = block.size();
  bits.assign(n / 64 + 1, 0);
#if defined(__SSE2__)
  if (n >= 16) {
    auto* out = reinterpret_cast<unsigned char*>(bits.data());
#if defined(MD_SHUFFLE_SCAN)
    if (hasShuffle()) return markLookingUp<kExtended>(d, n, out);
#endif
    return markComparing<kExtended>(d, n, out);
  }
#endif
  bool any = false;
  for (size_t i = 0; i < n; i++) {
    const unsigned char next = i + 1 < n ? static_cast<unsigned char>(d[i + 1]) : '\n';
    if (isCandidate<kExtended>(static_cast<unsigned char>(d[i]), next)) {
      bits[i / 64] |= uint64_t{1} << (i % 64);
      any = true;
    }
  }
  return any;
}

// The first offset at or after `pos` where a rule may match in `data`, a
// view into the block of `index`, whose candidates are marked; data.size()
// when there is none. The bytes of the view but its last have the bytes
// after them that the block has; the last one is followed by the view's end.
template <bool kExtended>
size_t nextCandidate(const InlineIndex& index, std::string_view data, size_t pos) {
  const size_t n = data.size();
  if (pos >= n) return n;
  const size_t o = index.origin(data);
  const size_t last = o + n - 1;  // in the block
  const uint64_t* bits = index.candidateBits().data();
  size_t at = o + pos;
  if (at < last) {
    size_t k = at / 64;
    uint64_t w = bits[k] & (~uint64_t{0} << (at % 64));
    const size_t lastWord = (last - 1) / 64;
    for (;;) {
      if (w != 0) {
        at = k * 64 + static_cast<size_t>(__builtin_ctzll(w));
        if (at < last) return at - o;
        break;
      }
      if (k == lastWord) break;
      w = bits[++k];
    }
  }
  return isCandidate<kExtended>(static_cast<unsigned char>(data[n - 1]), '\n') ? n - 1 : n;
}

// Text up to a rule's match or the end, as the next child of `node`: given to
// `sink` when there is one, else a Text node.
void addText(Markdown& p, Node* node, std::string_view text, InlineSink* sink) {
  if (sink != nullptr) {
    sink->text(node, text);
  } else {
    appendText(p, node, text);
  }
}

// The text after the last match, from `start` on; a final line feed is left out.
void addLastText(Markdown& p, Node* node, std::string_view data, size_t start, InlineSink* sink) {
  if (start >= data.size()) return;
  size_t stop = data.back() == '\n' ? data.size() - 1 : data.size();
  addText(p, node, data.substr(start, stop - start), sink);
  if (sink != nullptr) sink->flush(node);
}

// The inline nodes of `data`, a part of the block being indexed, appended to
// `node`; each time a child of `node` is finished, `sink` (when given) takes
// the children. No rule matches before offset `pos`. `kExtended`: with the
// GitHub-style inline rules, some of which begin their match before their
// trigger byte (Markdown::inlineBack).
template <bool kExtended>
void parseWithIndex(Markdown& p, Node* node, std::string_view data, InlineSink* sink, size_t pos) {
  p.nesting++;
  size_t start = 0;
  for (;;) {
    // The offsets passed over are those where the table's rule, if any, is
    // known to match nothing.
    pos = nextCandidate<kExtended>(*p.inlineIndex, data, pos);
    if (pos >= data.size()) break;
    InlineParser rule = p.inlineCallback[static_cast<unsigned char>(data[pos])];
    Node* made = nullptr;
    if constexpr (kExtended) p.inlineTextStart = start;
    size_t n = rule(p, data, pos, &made);
    if (n == 0) {
      // A space that starts no break: no space after it in its run does
      // either, as their run ends at the same byte.
      if (data[pos] == ' ') {
        while (pos + 1 < data.size() && data[pos + 1] == ' ') pos++;
      }
      pos++;
      continue;
    }
    if constexpr (kExtended) {
      pos -= p.inlineBack;
      n += p.inlineBack;
      p.inlineBack = 0;
    }
    addText(p, node, data.substr(start, pos - start), sink);
    if (made != nullptr) AppendChild(node, made);
    if (sink != nullptr) sink->flush(node);
    start = pos = pos + n;
  }
  addLastText(p, node, data, start, sink);
  p.nesting--;
}

}  // namespace

void prepareDefinitions(Markdown& p) { (void)labelKeys(p); }

namespace {

template <bool kExtended>
void parseInlineWith(Markdown& p, Node* node, std::string_view data) {
  if (p.inlineIndex != nullptr) {
    // A recursive call: a part of the same block.
    parseWithIndex<kExtended>(p, node, data, nullptr, 0);
    return;
  }
  if (!markCandidates<kExtended>(data, p.blockIndex.candidateBits())) {
    // No rule can match (a list item "a", say): the text is one node, and
    // the index, which only the rules read, is not made.
    addLastText(p, node, data, 0, p.inlineSink);
    return;
  }
  p.blockIndex.start(data);
  p.inlineIndex = &p.blockIndex;
  parseWithIndex<kExtended>(p, node, data, p.inlineSink, 0);
  p.inlineIndex = nullptr;
  p.blockIndex.release();
}

}  // namespace

void parseInline(Markdown& p, Node* node, std::string_view data) {
  if (p.nesting >= p.maxNesting || data.empty()) return;
  if ((p.extensions & kInlineExtensions) != 0) {
    parseInlineWith<true>(p, node, data);
  } else {
    parseInlineWith<false>(p, node, data);
  }
}

void fillInlineCallbacks(Markdown& p) {
  auto set = [&p](char c, InlineParser rule) {
    p.inlineCallback[static_cast<unsigned char>(c)] = rule;
  };
  set(' ', maybeLineBreak);
  set('*', emphasis);
  set('_', emphasis);
  set('`', codeSpan);
  set('\n', lineBreak);
  set('[', (p.extensions & kFootnotes) != 0 ? footnoteReference : link);
  set('<', leftAngle);
  set('\\', escape);
  set('&', entity);
  set('!', maybeImage);
  set('^', maybeInlineFootnote);
  const bool extended = (p.extensions & kInlineExtensions) != 0;
  if (extended) {
    for (char c : kExtensionBytes) set(c, noRule);
  }
  if ((p.extensions & kStrikethrough) != 0) set('~', strikethrough);
  if ((p.extensions & kAutolinks) != 0) {
    set('w', wwwAutolink);
    set(':', urlAutolink);
    set('@', emailAutolink);
  }
  // The parser's scan (nextCandidate) passes over every byte but these.
  for (size_t c = 0; c < 256; c++) {
    const InlineParser r = p.inlineCallback[c];
    const uint8_t cls = extended ? kCandidateClass<true>[c] : kCandidateClass<false>[c];
    assert((r != nullptr && r != lineBreak && r != maybeLineBreak) ==
           (cls == kRuleByte || cls == kPairedByte));
    (void)r;
    (void)cls;
  }
}

}  // namespace md
