// SPDX-License-Identifier: MIT
// The inline parser against a straightforward version of its rules written
// here: every scan runs plainly from its trigger, however often that repeats
// (quadratic on bad input, but obviously the rules). The parser answers from
// shared per-block memos instead; both must build the same tree on random
// and adversarial texts, including long ones that take the memo paths.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/inline.h"
#include "markdown/markdown.h"
#include "platform/unicode.h"
#include "test_text.h"
#include "tree_dump.h"

namespace md {
namespace {

// Compares the char directly, so no locale is involved and bytes of multi-byte UTF-8 characters
// never count as whitespace.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// ASCII only, for the same reason; a non-ASCII letter therefore ends an entity name or a URL
// scheme.
bool isAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The link is stored with its backslash escapes, which link() removes on use; the title is output
// as stored.
struct Ref {
  std::string link, title;
};

// The plain rules. Nodes are written straight into the tree dump's format.
class Plain {
 public:
  // Keeps a reference to the map, so the map must outlive this object.
  explicit Plain(const std::map<std::string, Ref>& refs) : refs_(refs) {}

  // The root line stands at depth 0, so the paragraph's children start at depth 1.
  std::string block(std::string_view text) { return "Paragraph\n" + parse(text, 1); }

 private:
  // Keys must already be lower-case, because lookup() maps the query but not the keys.
  const std::map<std::string, Ref>& refs_;
  // Number of parse() calls in progress; the block's own call counts as the first.
  int nesting_ = 0;
  // True while the text of a link is being parsed. Images do not set it, since their text is never
  // parsed.
  bool insideLink_ = false;

  static std::string indent(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }
  static std::string leaf(int depth, std::string_view type, std::string_view lit) {
    return indent(depth) + std::string(type) + " \"" + std::string(lit) + "\"\n";
  }
  // A null title leaves the attribute out, while an empty one is written as title="". The two are
  // different results and must stay distinguishable.
  static std::string linkLine(int depth, bool image, std::string_view dest,
                              const std::string* title) {
    std::string s =
        indent(depth) + (image ? "Image" : "Link") + "(dest=\"" + std::string(dest) + "\"";
    if (title != nullptr) s += " title=\"" + *title + "\"";
    return s + ")\n";
  }

  // Tries rule() at each byte and collects the bytes it refuses into one Text. Text is emitted
  // before a node even when empty, so "`a`" gives an empty Text and then the Code.
  std::string parse(std::string_view d, int depth) {
    // Returns before the increment, so the counter stays balanced. Past the limit a link or
    // emphasis is still made, but without children.
    if (nesting_ >= 16 || d.empty()) return "";
    nesting_++;
    std::string out;
    size_t start = 0, pos = 0;
    while (pos < d.size()) {
      std::string node;
      // Zero means no construct starts here. A nonzero length with an empty node means the bytes
      // are swallowed: the pending text is cut there and nothing takes their place.
      size_t n = rule(d, pos, depth, &node);
      if (n == 0) {
        pos++;
        continue;
      }
      out += leaf(depth, "Text", d.substr(start, pos - start)) + node;
      // May step one past the end after a final backslash; the loop condition and the check after
      // the loop both allow for that.
      start = pos = pos + n;
    }
    if (start < d.size()) {
      // Only the last stretch loses a line feed, and only one: "x\n\n" leaves "x\n". Since start
      // is below d.size(), stop cannot fall below start.
      size_t stop = d.back() == '\n' ? d.size() - 1 : d.size();
      out += leaf(depth, "Text", d.substr(start, stop - start));
    }
    nesting_--;
    return out;
  }

  // Returns how many bytes the construct at o takes, or 0 for plain text. Handlers that must look
  // at the byte before o, or count from it in the whole view, get d and o; the others get the text
  // from o on.
  size_t rule(std::string_view d, size_t o, int depth, std::string* node) {
    switch (d[o]) {
      case ' ':
        return lineBreak(d, o, depth, node);
      case '*':
      case '_':
        return emphasis(d.substr(o), depth, node);
      case '`':
        return codeSpan(d.substr(o), depth, node);
      case '[':
        return link(d, o, depth, node);
      case '!':
      case '^':
        // Without a following "[" these characters are plain text.
        return o + 1 < d.size() && d[o + 1] == '[' ? link(d, o, depth, node) : 0;
      case '<':
        return angle(d.substr(o), depth, node);
      case '\\':
        return escape(d, o, depth, node);
      case '&':
        return entity(d.substr(o), depth, node);
      default:
        return 0;
    }
  }

  // Handles a run of spaces that ends in a line feed. In "a  \nb" the run is two long, so three
  // bytes are taken for the Hardbreak.
  size_t lineBreak(std::string_view d, size_t o, int depth, std::string* node) {
    size_t i = o;
    while (i < d.size() && d[i] == ' ') i++;
    // Spaces at the end of the text or before any other byte stay in the text.
    if (i == d.size() || d[i] != '\n') return 0;
    // A single space is swallowed without a node; the line feed is left to begin the next text.
    if (i - o == 1) return 1;
    *node = indent(depth) + "Hardbreak\n";
    return i - o + 1;
  }

  size_t escape(std::string_view d, size_t o, int depth, std::string* node) {
    // A final backslash vanishes: claiming two bytes moves parse() past the end, so nothing is
    // left to emit.
    if (o + 1 == d.size()) return 2;
    if (std::string_view("\\`*_{}[]()#+-.!:|&<>~").find(d[o + 1]) == std::string_view::npos)
      return 0;
    *node = leaf(depth, "Text", d.substr(o + 1, 1));
    return 2;
  }

  // The name is not checked against a list and may be empty, so "&;" and "&#;" both pass. Only
  // "&amp;" is decoded; the rest are kept as written.
  size_t entity(std::string_view t, int depth, std::string* node) {
    size_t i = t.size() > 1 && t[1] == '#' ? 2 : 1;
    while (i < t.size() && isAlnum(t[i])) i++;
    if (i == t.size() || t[i] != ';') return 0;
    *node = leaf(depth, "Text", t.substr(0, i + 1) == "&amp;" ? "&" : t.substr(0, i + 1));
    return i + 1;
  }

  // Finds the next delimiter d that may close emphasis, stepping over code spans and bracketed
  // parts. Returns its index, or 0 for none; a delimiter at index 0 therefore also reads as none,
  // and emphasis() relies on that.
  static size_t findEmph(std::string_view v, char d) {
    size_t i = 0;
    while (i < v.size()) {
      while (i < v.size() && v[i] != d && v[i] != '`' && v[i] != '[') i++;
      if (i >= v.size()) return 0;
      // Looks at just the one byte before, and covers a backtick or "[" as well as the delimiter.
      if (i > 0 && v[i - 1] == '\\') {
        i++;
        continue;
      }
      if (v[i] == d) return i;
      // First delimiter seen inside a code span or bracket. It becomes the answer if that
      // construct turns out not to close: in "a `b*c" the backtick stays open, so index 4 is
      // returned.
      size_t remembered = 0;
      if (v[i] == '`') {
        // The next single backtick ends the span here, whatever the length of the opening run;
        // codeSpan() is stricter.
        for (i++; i < v.size() && v[i] != '`'; i++) {
          if (remembered == 0 && v[i] == d) remembered = i;
        }
        if (i >= v.size()) return remembered;
        i++;
        continue;
      }
      // Runs to the first "]", without counting nested brackets or honouring escapes.
      for (i++; i < v.size() && v[i] != ']'; i++) {
        if (remembered == 0 && v[i] == d) remembered = i;
      }
      // May move i beyond the end when no "]" was found; the size check below catches both cases.
      i++;
      while (i < v.size() && (v[i] == ' ' || v[i] == '\n')) i++;
      if (i >= v.size()) return remembered;
      // Brackets followed by neither "[" nor "(" are ordinary text, so a delimiter inside them
      // counts after all.
      if (v[i] != '[' && v[i] != '(') {
        if (remembered != 0) return remembered;
        continue;
      }
      // The search is for the same opening character again, not its partner. In "[a](b*c) d*" no
      // second "(" comes before the "*" at index 5, so 5 is returned.
      char c = v[i];
      for (i++; i < v.size() && v[i] != c; i++) {
        if (remembered == 0 && v[i] == d) return i;
      }
      if (i >= v.size()) return remembered;
      i++;
    }
    return 0;
  }

  // Handles runs of exactly one, two or three delimiters. A longer run is refused here and parse()
  // retries one byte later, so "****a****" opens at its second star and leaves the first as text.
  size_t emphasis(std::string_view t, int depth, std::string* node) {
    size_t n = t.size();
    char d = t[0];
    if (n > 2 && t[1] != d) {
      if (isSpace(t[1])) return 0;
      std::string_view u = t.substr(1);
      size_t p = findEmph(u, d);
      // Only the first candidate is tried: a doubled delimiter or whitespace before it rejects the
      // emphasis outright. Testing p for 0 first keeps u[p - 1] in range.
      if (p == 0 || (p + 1 < u.size() && u[p + 1] == d) || isSpace(u[p - 1])) return 0;
      *node = indent(depth) + "Emph\n" + parse(u.substr(0, p), depth + 1);
      // p counts from after the opener, so one byte is added for each delimiter: "*a*" has p = 1
      // and length 3.
      return p + 2;
    }
    if (n > 3 && t[1] == d && t[2] != d) {
      if (isSpace(t[2])) return 0;
      std::string_view u = t.substr(2);
      // Unlike the single form, this goes on past unsuitable candidates. In "**a*b**" the star at
      // 1 is single, the search resumes at 2 and finds the pair at 3, giving length 7.
      for (size_t i = 0; i < u.size();) {
        size_t p = findEmph(u.substr(i), d);
        // Also reached when the resumed search begins on a delimiter. In "**a *b **c**" the pair
        // after the space is refused, the next search starts on its second star, and the outer
        // Strong is given up.
        if (p == 0) return 0;
        p += i;
        if (p + 1 < u.size() && u[p] == d && u[p + 1] == d && !isSpace(u[p - 1])) {
          *node = indent(depth) + "Strong\n" + parse(u.substr(0, p), depth + 1);
          return p + 4;
        }
        i = p + 1;
      }
      return 0;
    }
    if (n > 4 && t[1] == d && t[2] == d && t[3] != d) {
      if (isSpace(t[3])) return 0;
      std::string_view u = t.substr(3);
      size_t p = findEmph(u, d);
      if (p == 0 || isSpace(u[p - 1])) return 0;
      // The first candidate must itself begin a triple closer, or nothing is made at this offset.
      if (p + 2 >= u.size() || u[p + 1] != d || u[p + 2] != d) return 0;
      *node = indent(depth) + "Strong\n" + indent(depth + 1) + "Emph\n" +
              parse(u.substr(0, p), depth + 2);
      return p + 6;
    }
    return 0;
  }

  // Closes at the first n backticks in a row, even if more follow: "`a``" ends at the first of the
  // two. If nothing closes, parse() retries from the next backtick with a run one shorter, so
  // "```a``" becomes a backtick and a span.
  size_t codeSpan(std::string_view t, int depth, std::string* node) {
    size_t n = 0;
    while (n < t.size() && t[n] == '`') n++;
    size_t e = 0;
    for (size_t i = n, count = 0; i < t.size(); i++) {
      count = t[i] == '`' ? count + 1 : 0;
      if (count == n) {
        e = i + 1;
        break;
      }
    }
    if (e == 0) return 0;
    // b and f bound the content between the two runs; spaces are trimmed from both ends, but not
    // tabs or line feeds.
    size_t b = n, f = e - n;
    while (b < f && t[b] == ' ') b++;
    while (f > b && t[f - 1] == ' ') f--;
    // A span of nothing but spaces is consumed without a node.
    if (b < f) *node = leaf(depth, "Code", t.substr(b, f - b));
    return e;
  }

  // Drops each backslash and keeps the byte after it, whatever it is; a final lone backslash is
  // dropped too.
  static std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
      if (s[i] == '\\' && ++i == s.size()) break;
      out += s[i];
    }
    return out;
  }

  // The pointer refers into refs_, so it stays valid while the map keeps that entry.
  const Ref* lookup(std::string_view label) const {
    auto it = refs_.find(platform::simpleLower(label));
    return it == refs_.end() ? nullptr : &it->second;
  }

  static std::string rebuild(std::string_view text) { return testtext::joinLabelLines(text); }

  size_t link(std::string_view d, size_t o, int depth, std::string* node) {
    // Inside a link's text, a bracket directly after another "[" or before "^" is refused. d is
    // that text alone, so a link at its very start is still allowed: "[[a](u)](v)" nests, but "[x
    // [[a](u)]](v)" does not.
    if (insideLink_ && ((o > 0 && d[o - 1] == '[') || (o + 1 < d.size() && d[o + 1] == '^')))
      return 0;
    bool image = d[o] == '!';
    // Drops only the "!". With "^" the "[" sits at index 1 and raises the level to 2, so two
    // closing brackets are needed: "^[a]](u)" is a link with the text "[a]".
    std::string_view s = d.substr(o + (image ? 1 : 0));
    size_t k = 0;
    bool multi = false;
    for (size_t i = 1, level = 1; i < s.size(); i++) {
      // Tested before the escape check, so a line feed after a backslash counts as well.
      if (s[i] == '\n') {
        multi = true;
      } else if (s[i - 1] == '\\') {
      } else if (s[i] == '[') {
        level++;
      } else if (s[i] == ']' && --level == 0) {
        k = i;
        break;
      }
    }
    // k is the index of the matching "]"; 0 means the bracket never closes.
    if (k == 0) return 0;
    std::string_view text = s.substr(1, k - 1);
    std::string dest, title;
    bool hasTitle = false;
    size_t end;
    size_t i = k + 1;
    while (i < s.size() && isSpace(s[i])) i++;
    // Whitespace, line feeds included, may separate "]" from "(".
    if (i < s.size() && s[i] == '(') {
      i++;
      while (i < s.size() && isSpace(s[i])) i++;
      size_t ds = i;
      while (i < s.size() && s[i] != ')' && s[i] != '\'' && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
      // A backslash skips two bytes and may jump past the end, hence the comparison with >=.
      if (i >= s.size()) return 0;
      size_t de = i;
      // Stopped at a quote, so a title may follow. It runs to the first ")" and must end in a
      // quote of either kind; the two need not match.
      if (s[i] != ')') {
        size_t ts = i + 1;
        for (i = ts; i < s.size() && s[i] != ')';) i += s[i] == '\\' ? 2 : 1;
        if (i >= s.size()) return 0;
        size_t te = i - 1;
        while (te > ts && isSpace(s[te])) te--;
        // No closing quote: all of it is the destination, as in [a](x "t), which links to x "t.
        if (s[te] != '\'' && s[te] != '"') {
          de = i;
        } else if (te > ts) {
          title = std::string(s.substr(ts, te - ts));
          hasTitle = true;
        }
      }
      while (de > ds && isSpace(s[de - 1])) de--;
      // Each angle bracket is removed on its own, without requiring the other.
      if (s[ds] == '<') ds++;
      if (s[de - 1] == '>') de--;
      if (de > ds) dest = std::string(s.substr(ds, de - ds));
      end = i + 1;
    } else {
      const Ref* ref;
      // A bracket that begins with "^" is not taken as a label; the text is then looked up as a
      // shortcut and that bracket stays behind.
      if (i + 1 < s.size() && s[i] == '[' && s[i + 1] != '^') {
        size_t le = s.find(']', i + 1);
        // An unclosed label rejects the link; there is no fallback to the shortcut form.
        if (le == std::string_view::npos) return 0;
        std::string_view label = s.substr(i + 1, le - i - 1);
        // Only the link text is joined across lines. A separate label is looked up as written, so
        // "[x][foo\nbar]" does not find "foo bar".
        ref = label.empty() ? lookup(multi ? rebuild(text) : std::string(text)) : lookup(label);
        end = le + 1;
      } else {
        ref = lookup(multi ? rebuild(text) : std::string(text));
        // Counts from the bracket, not from i, so whitespace skipped after a shortcut remains in
        // the text.
        end = k + 1;
      }
      if (ref == nullptr) return 0;
      dest = ref->link;
      title = ref->title;
      // A definition gives a title even when it is empty, unlike an inline link without one.
      hasTitle = true;
    }
    std::string target = unescape(dest);
    // Tested after unescaping, so a destination of one lone backslash also counts as empty. Empty
    // text rules out a link but not an image.
    if (target.empty() || (!image && k == 1)) return 0;
    *node = linkLine(depth, image, target, hasTitle ? &title : nullptr);
    if (image) {
      *node += leaf(depth + 1, "Text", text);
      // end counts from the "[", so the "!" adds one byte. The text was written verbatim, without
      // parsing its markup.
      return end + 1;
    }
    // Saved and restored rather than cleared, because links nest: leaving the inner one must not
    // end the outer one's state.
    bool was = insideLink_;
    insideLink_ = true;
    *node += parse(text, depth + 1);
    insideLink_ = was;
    return end;
  }

  // Takes the text from "@" on and returns its length through ">", or 0. A second "@" fails:
  // "@c.d>" gives 5, "@b@c>" gives 0.
  static size_t mailto(std::string_view e) {
    int ats = 0;
    for (size_t i = 0; i < e.size(); i++) {
      if (e[i] == '@') {
        ats++;
      } else if (e[i] == '>') {
        return ats == 1 ? i + 1 : 0;
      } else if (!isAlnum(e[i]) && e[i] != '-' && e[i] != '.' && e[i] != '_') {
        return 0;
      }
    }
    return 0;
  }

  // 0: tag or nothing, 1: URL, 2: e-mail.
  static size_t tagLength(std::string_view a, int* kind) {
    *kind = 0;
    // Three bytes at least make a[i] below valid even after "</".
    if (a.size() < 3 || a[0] != '<') return 0;
    size_t i = a[1] == '/' ? 2 : 1;
    if (!isAlnum(a[i])) return 0;
    while (i < a.size() && (isAlnum(a[i]) || a[i] == '.' || a[i] == '+' || a[i] == '-')) i++;
    if (i > 1 && i < a.size() && a[i] == '@') {
      if (size_t j = mailto(a.substr(i))) {
        *kind = 2;
        return i + j;
      }
    }
    // Needs two or more bytes between "<" and ":", so "<a:b>" has i = 2 and is treated as a tag.
    if (i > 2 && i < a.size() && a[i] == ':') {
      i++;
      *kind = 1;
    }
    if (i >= a.size()) return 0;
    if (*kind == 1) {
      size_t j = i;
      while (i < a.size() && a[i] != '>' && a[i] != '\'' && a[i] != '"' && !isSpace(a[i])) {
        i += a[i] == '\\' ? 2 : 1;
      }
      // A URL that reaches the end of the text is nothing at all; the tag rule is not tried.
      if (i >= a.size()) {
        *kind = 0;
        return 0;
      }
      // At least one byte must follow the colon. "<ab:>" and "<ab:c d>" therefore fall through to
      // the tag rule.
      if (a[i] == '>' && i > j) return i + 1;
      *kind = 0;
    }
    // Takes the first ">" even inside a quoted attribute value.
    size_t gt = a.find('>', i);
    return gt == std::string_view::npos ? 0 : gt + 1;
  }

  size_t angle(std::string_view a, int depth, std::string* node) {
    int kind;
    size_t len = tagLength(a, &kind);
    // The "!" of a comment is not alphanumeric, so tagLength() has returned with kind 0 and the
    // comment is written as an HTMLSpan.
    if (size_t c = inlineHTMLComment(a)) len = c;
    if (len == 0) return 0;
    if (kind == 0) {
      *node = leaf(depth, "HTMLSpan", a.substr(0, len));
      return len;
    }
    // The length includes both angle brackets, hence the 2.
    std::string address = unescape(a.substr(1, len - 2));
    std::string_view shown = address;
    // The longer prefix is tested first, since "mailto:" matches it too and would leave the
    // slashes. Only the shown text is shortened; the destination keeps its prefix.
    if (shown.starts_with("mailto://")) {
      shown.remove_prefix(9);
    } else if (shown.starts_with("mailto:")) {
      shown.remove_prefix(7);
    }
    *node = linkLine(depth, false, (kind == 2 ? "mailto:" : "") + address, nullptr) +
            leaf(depth + 1, "Text", shown);
    return len;
  }
};

// Built once and never freed, so references to it hold for the whole run. The entry with an empty
// link can be found, yet makes no link because its target is empty.
const std::map<std::string, Ref>& definitions() {
  static const auto* refs = new std::map<std::string, Ref>{
      {"a", {"/a", "A"}}, {"foo", {"/f\\*", ""}}, {"b c", {"/bc", "t"}}, {"[x", {"", ""}}};
  return *refs;
}

// The parser's tree for `text` as one paragraph, with the same definitions.
std::string parsed(std::string_view text) {
  // A new parser for each text, so no state carries over. The copy lives until the function
  // returns, and thus still exists while the tree is dumped.
  auto p = New({WithNoExtensions()});
  for (const auto& [key, ref] : definitions())
    p->refs[key] = reference{ref.link, ref.title, 0, false, nullptr, {}};
  Node* para = p->NewNode(Paragraph);
  AppendChild(p->doc, para);
  testtext::ExactCopy copy(text);
  parseInline(*p, para, copy.view());
  return dumpTree(para);
}

// A new object per call starts with no nesting and outside any link.
std::string plain(std::string_view text) { return Plain(definitions()).block(text); }

// Pieces that make the rules' interesting paths likely; the long ones carry
// scans beyond the parser's direct window into its memo tables.
const std::vector<std::string>& pieces() {
  static const auto* v = new std::vector<std::string>{"*",
                                                      "_",
                                                      "**",
                                                      "__",
                                                      "***",
                                                      "`",
                                                      "``",
                                                      "```",
                                                      "[",
                                                      "]",
                                                      "(",
                                                      ")",
                                                      "!",
                                                      "^",
                                                      "<",
                                                      ">",
                                                      "\\",
                                                      "&",
                                                      ";",
                                                      "#",
                                                      "\"",
                                                      "'",
                                                      " ",
                                                      "  ",
                                                      "\n",
                                                      "\t",
                                                      "a",
                                                      "b",
                                                      "c",
                                                      "foo",
                                                      "@",
                                                      ":",
                                                      "/",
                                                      "-",
                                                      "--",
                                                      ".",
                                                      "<!--",
                                                      "-->",
                                                      "<ab:",
                                                      "<a@b.c>",
                                                      "](",
                                                      "][",
                                                      "[a]",
                                                      "[foo]",
                                                      "[b\nc]",
                                                      "(x ",
                                                      " \"t\"",
                                                      "[\\\\",
                                                      "\\\\",
                                                      "&amp;",
                                                      std::string(70, ' '),
                                                      std::string(70, 'a'),
                                                      std::string(70, '`'),
                                                      std::string(40, '['),
                                                      std::string(40, ']'),
                                                      std::string(70, '\n'),
                                                      " \n \n \n \n",
                                                      std::string(66, '-')};
  return *v;
}

// maxPieces must be at least 1, as the distribution needs a valid range. The fixed seeds repeat
// the same texts with one standard library, but another may map the generator's values
// differently.
std::string randomText(std::mt19937& rng, size_t maxPieces) {
  const auto& v = pieces();
  std::uniform_int_distribution<size_t> count(1, maxPieces), pick(0, v.size() - 1);
  std::string s;
  for (size_t n = count(rng); n > 0; n--) s += v[pick(rng)];
  return s;
}

TEST(InlineReference, ShortRandomTexts) {
  std::mt19937 rng(1);
  for (int i = 0; i < 20000; i++) {
    // Few pieces per text keep a failing input short enough to trace by hand.
    std::string s = randomText(rng, 12);
    ASSERT_EQ(parsed(s), plain(s)) << "input: " << s;
  }
}

// Eight backticks that nothing closes: the scans from their offsets read to
// the end of the text, eight times its length, which spends the parser's
// allowance for the text (four times its length), so that every later scan
// that leaves its direct window asks the tables.
std::string spent(const std::string& s) { return std::string(8, '`') + " " + s; }

TEST(InlineReference, LongRandomTexts) {
  std::mt19937 rng(2);
  for (int i = 0; i < 3000; i++) {
    std::string s = randomText(rng, 120);
    // Half of the texts get the prefix, so both ways of scanning are compared.
    if (i % 2 == 1) s = spent(s);
    ASSERT_EQ(parsed(s), plain(s)) << "input: " << s;
  }
}

// Repeated shapes, each long enough that every scan leaves the direct window,
// with the allowance to go on scanning directly and without it.
TEST(InlineReference, AdversarialShapes) {
  const std::string shapes[] = {"*[*](x(",      "**a[**b](x(", "[**b](x(",  "**a[**b](x( *c",
                                "*`",           "_[a]",        "[a](",      "[a](\"",
                                "[\\\\",        "`a``",        "<ab:",      "<a",
                                "<!--",         "&a",          "*a ",       "a* ",
                                "[a] ",         "![",          "^[",        "[a][",
                                "*a\\*",        "[a](b \"",    "** a **b*", "_a_b",
                                "[\n",          "\\[",         "``a`",      "*[a]\n(",
                                "[x](<y> ')",   "  ",          "*a  \n",    "[a]  [",
                                "a  *[b](c)* ", "***a**",      "](",        "[a\\]",
                                "<a@b",         "*\\`"};
  for (const std::string& shape : shapes) {
    for (size_t reps : {30, 200}) {
      std::string s;
      for (size_t r = 0; r < reps; r++) s += shape;
      std::string singles;
      // Single stars that cannot close a Strong: the search in emphasis() must step over them one
      // after another, finding a pair only in the variant that ends in "**".
      for (int r = 0; r < 40; r++) singles += " *c";
      for (std::string t :
           {s, "*" + s, "**" + s + "**", s + "a*", "[" + s + "](u)", s + std::string(80, ' ') + ")",
            s + singles, s + singles + "**", spent(s), spent("*" + s), spent("[" + s + "](u)")}) {
        // Stops at the first difference and prints the whole input, which can be long here.
        ASSERT_EQ(parsed(t), plain(t)) << "input: " << t;
      }
    }
  }
}

}  // namespace
}  // namespace md
