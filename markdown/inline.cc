// Inline dispatcher and inline rules: text, hard breaks, escapes, entities,
// emphasis, code spans, links, images, autolinks and inline HTML. Each rule
// answers exactly as a plain forward scan from its trigger would; scans that
// many triggers could repeat over the same bytes go through memos of the
// block being parsed (InlineMemo), which keeps the whole parse near-linear.
#include "markdown/inline.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/random.h>

#include "platform/unicode.h"

namespace md {

namespace {

// "No position": every scan result below is an absolute offset or this.
constexpr size_t kNone = SIZE_MAX;

// A scan looks at this many bytes by itself before it turns to the memo
// tables of the block: short scans, the usual case, cost nothing extra, and
// no trigger scans more than this many bytes without the tables.
constexpr size_t kDirect = 32;

constexpr auto makeSet = [](std::string_view bytes) {
  std::array<bool, 256> t{};
  for (unsigned char c : bytes) t[c] = true;
  return t;
};

// The whitespace of the emphasis, link and tag rules.
constexpr auto kIsSpace = makeSet(" \t\n\r\f\v");
constexpr auto kEscapable = makeSet("\\`*_{}[]()#+-.!:|&<>~");
constexpr auto kIsAlnum = [] {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; c++) t[c] = true;
  for (int c = 'a'; c <= 'z'; c++) t[c] = true;
  for (int c = 'A'; c <= 'Z'; c++) t[c] = true;
  return t;
}();
// Bytes of a tag name or a URL scheme, and of the part of an address before "@".
constexpr auto kTagNameByte = [] {
  std::array<bool, 256> t = kIsAlnum;
  for (unsigned char c : std::string_view(".+-")) t[c] = true;
  return t;
}();
// Bytes of an address domain; "@" is counted separately.
constexpr auto kMailByte = [] {
  std::array<bool, 256> t = kIsAlnum;
  for (unsigned char c : std::string_view("-._")) t[c] = true;
  return t;
}();

// Bytes whose positions the block index lists, for "next occurrence" queries.
constexpr std::string_view kIndexedBytes = "]`([*_\n>";
constexpr auto kIndexSlot = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (size_t i = 0; i < kIndexedBytes.size(); i++)
    t[static_cast<unsigned char>(kIndexedBytes[i])] = static_cast<int8_t>(i);
  return t;
}();

// Byte sets whose runs are skipped forward or backward.
enum RunSet { kRunSpace, kRunSpaceLf, kRunWhite, kRunSets };
constexpr std::array<std::array<bool, 256>, kRunSets> kInRun = {makeSet(" "), makeSet(" \n"),
                                                                makeSet(" \t\n\r\f\v")};

// Stop sets of the scans in which a backslash skips itself and the next byte:
// a link destination, a link title, and the rest of a URL autolink.
enum StopSet { kStopDest, kStopTitle, kStopUrl, kStopSets };
constexpr std::array<std::array<bool, 256>, kStopSets> kStops = {makeSet(")'\""), makeSet(")"),
                                                                 makeSet(">'\" \t\n\r\f\v")};

inline unsigned char at(const char* b, size_t i) { return static_cast<unsigned char>(b[i]); }

}  // namespace

// Memo tables for the block that the outermost inline call is parsing. The
// recursive calls of emphasis and links parse sub-views of the same bytes,
// so every table is keyed by absolute offsets into that block and serves all
// of them; a sub-view only clamps an answer to its own end. Tables are built
// on first need, each in one pass over the block.
namespace {

// The index of the first element of sorted `v` that is at least `x`. Queries
// mostly come in ascending order, so the slot after the previous answer is
// tried before a binary search.
size_t seek(const std::vector<uint32_t>& v, size_t x, size_t* hint) {
  size_t h = *hint;
  if (h <= v.size() && (h == v.size() || v[h] >= x) && (h == 0 || v[h - 1] < x)) return h;
  if (h < v.size() && v[h] < x && (h + 1 == v.size() || v[h + 1] >= x)) return *hint = h + 1;
  return *hint = static_cast<size_t>(
             std::lower_bound(v.begin(), v.end(), static_cast<uint32_t>(x)) - v.begin());
}

}  // namespace

struct InlineMemo {
  const char* base = nullptr;
  size_t len = 0;
  int active = 0;       // inline calls running on this block
  bool usable = false;  // offsets fit the 32-bit tables

  bool indexed = false;
  std::array<std::vector<uint32_t>, kIndexedBytes.size()> positions;
  std::vector<uint32_t> commentEnds;  // offsets of each ">" that ends "-->"

  std::array<bool, kRunSets> runsBuilt{};
  // Maximal runs at least kDirect long, as [start, end).
  std::array<std::vector<std::pair<uint32_t, uint32_t>>, kRunSets> longRuns;

  std::array<bool, kStopSets> stopsBuilt{};
  std::array<std::vector<uint32_t>, kStopSets> stops;  // first stop reached from each offset

  bool bracketsBuilt = false;
  std::vector<uint32_t> bracketFrom, bracketTo;  // each "[" and "^", and its closing "]"
  size_t bracketHint = 0;
  std::array<size_t, kIndexedBytes.size()> positionHint{};

  bool ticksBuilt = false;
  std::vector<uint32_t> tickStart, tickEnd;  // maximal backtick runs
  std::vector<uint32_t> tickMax;             // segment tree of run lengths
  size_t tickLeaves = 0;

  // Results of closing-candidate chains and of double-emphasis loops, by
  // (offset, end of view), one table per delimiter and kind.
  std::array<std::unordered_map<uint64_t, uint32_t>, 4> emph;
  std::vector<size_t> findTrail, loopTrail;

  size_t refsSeen = SIZE_MAX;
  size_t maxKey = 0;
  std::string label;

  // Long reference labels taken from link text are looked up by hash first:
  // many long texts can end at one "]", and lower-casing each in full would
  // cost their total length. The block is folded once as such a label is
  // (line breaks rebuilt, then lower-cased), with prefix hashes over the
  // result; a text's label then hashes in constant time, and only a label
  // whose hash is a stored key's is built and looked up in full.
  std::unordered_set<uint64_t> keyHashes;
  bool foldedBuilt = false;
  std::vector<uint32_t> foldedAt;    // where each block offset lands in the folded text
  std::vector<uint64_t> foldedHash;  // prefix hashes of the folded text
  std::vector<uint64_t> hashPow;
  void buildFolded();
  // The hash of the folded form of block[from, to); `from` must follow a
  // "[" and `to` stand at a "]", so that both are code point boundaries.
  uint64_t foldedRangeHash(size_t from, size_t to) const;

  void reset(std::string_view block);
  void buildIndex();

  size_t nextByte(char c, size_t from, size_t end);
  size_t runEnd(RunSet s, size_t from, size_t end);
  size_t runStart(RunSet s, size_t to, size_t lo);
  size_t escapedStop(StopSet s, size_t from, size_t end);
  size_t closingBracket(size_t o, size_t end, bool* multiLine);
  size_t tickRun(size_t from, size_t end);
  size_t closingTicks(size_t from, size_t n, size_t end);
  void buildTicks();
  size_t commentEnd(size_t from, size_t end);

 private:
  const std::pair<uint32_t, uint32_t>& longRunAt(RunSet s, size_t i);
  size_t firstTickRunAtLeast(size_t node, size_t lo, size_t hi, size_t from, size_t n) const;
};

void InlineMemo::reset(std::string_view block) {
  base = block.data();
  len = block.size();
  usable = len < UINT32_MAX - 2;
  indexed = false;
  runsBuilt.fill(false);
  stopsBuilt.fill(false);
  bracketsBuilt = false;
  ticksBuilt = false;
  bracketHint = 0;
  foldedBuilt = false;
  positionHint.fill(0);
  for (auto& t : emph) {
    if (!t.empty()) t = {};  // a fresh table: clearing keeps the old buckets
  }
}

// How a link text becomes a reference label: a line break at offset i of
// `s` becomes one space, or nothing when a space comes before it.
bool lineBreakBecomesSpace(std::string_view s, size_t i) { return i == 0 || s[i - 1] != ' '; }

// Polynomial hashing modulo the Mersenne prime 2^61 - 1, with a base drawn
// once per process so that no input can be prepared to collide.
constexpr uint64_t kHashMod = (uint64_t{1} << 61) - 1;

__extension__ typedef unsigned __int128 Uint128;

uint64_t mulMod(uint64_t a, uint64_t b) {
  Uint128 x = static_cast<Uint128>(a) * b;
  uint64_t r = static_cast<uint64_t>(x >> 61) + (static_cast<uint64_t>(x) & kHashMod);
  return r >= kHashMod ? r - kHashMod : r;
}

uint64_t hashBase() {
  static const uint64_t base = [] {
    uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != sizeof seed) {
      seed = reinterpret_cast<uintptr_t>(&seed) * 0x9E3779B97F4A7C15u;
    }
    return 1000 + seed % (kHashMod - 2000);
  }();
  return base;
}

uint64_t hashAppend(uint64_t h, unsigned char c) {
  uint64_t r = mulMod(h, hashBase()) + c + 1;
  return r >= kHashMod ? r - kHashMod : r;
}

uint64_t hashOf(std::string_view s) {
  uint64_t h = 0;
  for (unsigned char c : s) h = hashAppend(h, c);
  return h;
}

void InlineMemo::buildFolded() {
  if (foldedBuilt) return;
  foldedBuilt = true;
  std::string folded;
  folded.reserve(len + len / 2);
  foldedAt.assign(len + 1, 0);
  for (size_t x = 0; x < len;) {
    foldedAt[x] = static_cast<uint32_t>(folded.size());
    unsigned char c = at(base, x);
    if (c == '\n') {
      if (lineBreakBecomesSpace(std::string_view(base, len), x)) folded += ' ';
      x++;
    } else if (c < 0x80) {
      folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      x++;
    } else {
      platform::Utf8Char u = platform::decodeUtf8(std::string_view(base + x, len - x));
      size_t n = u.len == 0 ? 1 : u.len;
      platform::appendSimpleLower(std::string_view(base + x, n), folded);
      for (size_t y = x + 1; y < x + n; y++) foldedAt[y] = foldedAt[x];
      x += n;
    }
  }
  foldedAt[len] = static_cast<uint32_t>(folded.size());
  foldedHash.assign(folded.size() + 1, 0);
  hashPow.assign(folded.size() + 1, 1);
  for (size_t i = 0; i < folded.size(); i++) {
    foldedHash[i + 1] = hashAppend(foldedHash[i], static_cast<unsigned char>(folded[i]));
    hashPow[i + 1] = mulMod(hashPow[i], hashBase());
  }
}

uint64_t InlineMemo::foldedRangeHash(size_t from, size_t to) const {
  size_t a = foldedAt[from], b = foldedAt[to];
  uint64_t sub = mulMod(foldedHash[a], hashPow[b - a]);
  uint64_t h = foldedHash[b];
  return h >= sub ? h - sub : h + kHashMod - sub;
}

void InlineMemo::buildIndex() {
  if (indexed) return;
  indexed = true;
  for (auto& v : positions) v.clear();
  commentEnds.clear();
  for (size_t x = 0; x < len; x++) {
    int slot = kIndexSlot[at(base, x)];
    if (slot < 0) continue;
    positions[static_cast<size_t>(slot)].push_back(static_cast<uint32_t>(x));
    if (base[x] == '>' && x >= 2 && base[x - 1] == '-' && base[x - 2] == '-') {
      commentEnds.push_back(static_cast<uint32_t>(x));
    }
  }
}

// The first `c` in [from, end), or kNone. `c` must be one of kIndexedBytes.
size_t InlineMemo::nextByte(char c, size_t from, size_t end) {
  if (from >= end) return kNone;
  size_t lim = usable ? std::min(end, from + kDirect) : end;
  if (const void* hit = std::memchr(base + from, c, lim - from)) {
    return static_cast<size_t>(static_cast<const char*>(hit) - base);
  }
  if (lim == end) return kNone;
  buildIndex();
  size_t slot = static_cast<size_t>(kIndexSlot[static_cast<unsigned char>(c)]);
  const auto& v = positions[slot];
  size_t at = seek(v, lim, &positionHint[slot]);
  return at < v.size() && v[at] < end ? v[at] : kNone;
}

const std::pair<uint32_t, uint32_t>& InlineMemo::longRunAt(RunSet s, size_t i) {
  auto& runs = longRuns[s];
  if (!runsBuilt[s]) {
    runsBuilt[s] = true;
    runs.clear();
    const auto& in = kInRun[s];
    for (size_t x = 0; x < len;) {
      if (!in[at(base, x)]) {
        x++;
        continue;
      }
      size_t y = x;
      while (y < len && in[at(base, y)]) y++;
      if (y - x >= kDirect) runs.emplace_back(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      x = y;
    }
  }
  // Callers only ask inside a run of at least kDirect bytes.
  auto it = std::upper_bound(runs.begin(), runs.end(),
                             std::make_pair(static_cast<uint32_t>(i), UINT32_MAX));
  return *(it - 1);
}

// The end of the run of bytes in set `s` that starts at `from`, at most `end`.
size_t InlineMemo::runEnd(RunSet s, size_t from, size_t end) {
  const auto& in = kInRun[s];
  size_t lim = usable ? std::min(end, from + kDirect) : end;
  size_t i = from;
  while (i < lim && in[at(base, i)]) i++;
  if (i < lim || i >= end) return i;
  return std::min<size_t>(longRunAt(s, from).second, end);
}

// The start of the run of bytes in set `s` that ends at `to` (exclusive),
// not before `lo`.
size_t InlineMemo::runStart(RunSet s, size_t to, size_t lo) {
  const auto& in = kInRun[s];
  size_t lim = usable && to - lo > kDirect ? to - kDirect : lo;
  size_t i = to;
  while (i > lim && in[at(base, i - 1)]) i--;
  if (i > lim || i <= lo) return i;
  return std::max<size_t>(longRunAt(s, to - 1).first, lo);
}

// From `from`, the first byte in stop set `s`, a backslash skipping itself
// and the byte after it; kNone when the scan runs past `end` first.
size_t InlineMemo::escapedStop(StopSet s, size_t from, size_t end) {
  const auto& stop = kStops[s];
  size_t i = from;
  for (size_t steps = 0; i < end; steps++) {
    if (usable && steps == kDirect) {
      auto& r = stops[s];
      if (!stopsBuilt[s]) {
        stopsBuilt[s] = true;
        r.assign(len + 2, static_cast<uint32_t>(len));
        for (size_t x = len; x-- > 0;) {
          unsigned char c = at(base, x);
          r[x] = c == '\\' ? r[x + 2] : stop[c] ? static_cast<uint32_t>(x) : r[x + 1];
        }
      }
      return r[i] < end ? r[i] : kNone;
    }
    unsigned char c = at(base, i);
    if (c == '\\') {
      i += 2;
    } else if (stop[c]) {
      return i;
    } else {
      i++;
    }
  }
  return kNone;
}

// The "]" that closes the bracket opened at `o`: depth counting from 1, a
// bracket right after a backslash not counted; kNone if the view ends first.
// *multiLine tells whether a line feed lies between.
size_t InlineMemo::closingBracket(size_t o, size_t end, bool* multiLine) {
  size_t lim = usable ? std::min(end, o + 1 + kDirect) : end;
  int depth = 1;
  bool lf = false;
  for (size_t i = o + 1; i < lim; i++) {
    char c = base[i];
    if (c == '\n') {
      lf = true;
    } else if (base[i - 1] == '\\') {
      continue;
    } else if (c == '[') {
      depth++;
    } else if (c == ']' && --depth == 0) {
      *multiLine = lf;
      return i;
    }
  }
  if (lim >= end) return kNone;
  if (!bracketsBuilt) {
    // The closer of an opener at o is the first "]" after it where the
    // running bracket balance falls below its level at o; pending openers
    // sit on a stack in non-decreasing level order.
    bracketsBuilt = true;
    bracketFrom.clear();
    bracketTo.clear();
    std::vector<std::pair<size_t, int64_t>> pending;
    int64_t level = 0;
    for (size_t x = 0; x < len; x++) {
      char c = base[x];
      bool counts = x == 0 || base[x - 1] != '\\';
      if (c == ']' && counts) {
        level--;
        while (!pending.empty() && pending.back().second == level + 1) {
          bracketTo[pending.back().first] = static_cast<uint32_t>(x);
          pending.pop_back();
        }
      } else if (c == '[' && counts) {
        level++;
      }
      if (c == '[' || c == '^') {
        pending.emplace_back(bracketFrom.size(), level);
        bracketFrom.push_back(static_cast<uint32_t>(x));
        bracketTo.push_back(UINT32_MAX);
      }
    }
  }
  size_t at = seek(bracketFrom, o, &bracketHint);
  assert(at < bracketFrom.size() && bracketFrom[at] == o);  // the rule starts only at "[" or "^"
  size_t k = bracketTo[at];
  if (k >= end) return kNone;
  *multiLine = nextByte('\n', o + 1, k) != kNone;
  return k;
}

// The number of backticks from `from` on, within `end`.
size_t InlineMemo::tickRun(size_t from, size_t end) {
  size_t lim = usable ? std::min(end, from + kDirect) : end;
  size_t i = from;
  while (i < lim && base[i] == '`') i++;
  if (i < lim || i >= end) return i - from;
  buildTicks();
  auto it = std::upper_bound(tickStart.begin(), tickStart.end(), static_cast<uint32_t>(from));
  return std::min<size_t>(tickEnd[static_cast<size_t>(it - tickStart.begin()) - 1], end) - from;
}

size_t InlineMemo::firstTickRunAtLeast(size_t node, size_t lo, size_t hi, size_t from,
                                       size_t n) const {
  if (hi <= from || tickMax[node] < n) return kNone;
  if (hi - lo == 1) return lo;
  size_t mid = lo + (hi - lo) / 2;
  size_t r = firstTickRunAtLeast(2 * node, lo, mid, from, n);
  return r != kNone ? r : firstTickRunAtLeast(2 * node + 1, mid, hi, from, n);
}

void InlineMemo::buildTicks() {
  if (ticksBuilt) return;
  ticksBuilt = true;
  tickStart.clear();
  tickEnd.clear();
  for (size_t x = 0; x < len;) {
    if (base[x] != '`') {
      x++;
      continue;
    }
    size_t y = x;
    while (y < len && base[y] == '`') y++;
    tickStart.push_back(static_cast<uint32_t>(x));
    tickEnd.push_back(static_cast<uint32_t>(y));
    x = y;
  }
  tickLeaves = 1;
  while (tickLeaves < tickStart.size()) tickLeaves *= 2;
  tickMax.assign(2 * tickLeaves, 0);
  for (size_t i = 0; i < tickStart.size(); i++) tickMax[tickLeaves + i] = tickEnd[i] - tickStart[i];
  for (size_t i = tickLeaves; i-- > 1;) tickMax[i] = std::max(tickMax[2 * i], tickMax[2 * i + 1]);
}

// The end of the first n backticks of the first backtick run at or after
// `from` that holds at least n of them within `end`; kNone if there is none.
// `from` must not lie inside a backtick run.
size_t InlineMemo::closingTicks(size_t from, size_t n, size_t end) {
  size_t lim = usable ? std::min(end, from + kDirect) : end;
  size_t count = 0;
  for (size_t i = from; i < lim; i++) {
    count = base[i] == '`' ? count + 1 : 0;
    if (count == n) return i + 1;
  }
  if (lim >= end) return kNone;
  buildTicks();
  size_t first = static_cast<size_t>(
      std::lower_bound(tickStart.begin(), tickStart.end(), static_cast<uint32_t>(from)) -
      tickStart.begin());
  size_t r = firstTickRunAtLeast(1, 0, tickLeaves, first, n);
  if (r == kNone || r >= tickStart.size() || tickStart[r] + n > end) return kNone;
  return tickStart[r] + n;
}

// The end of the first "-->" whose ">" lies at `from` or later, before `end`,
// or kNone; on a block too large for the tables, `from` (a comment may close).
size_t InlineMemo::commentEnd(size_t from, size_t end) {
  if (!usable) return from;  // no table: let the comment rule scan
  buildIndex();
  auto it = std::lower_bound(commentEnds.begin(), commentEnds.end(), static_cast<uint32_t>(from));
  return it != commentEnds.end() && *it < end ? *it + 1 : kNone;
}

namespace {

// Where a view starts in the memo's block.
size_t origin(const InlineMemo& m, std::string_view data) {
  return static_cast<size_t>(data.data() - m.base);
}

void appendText(Markdown& p, Node* parent, std::string_view text) {
  Node* t = p.NewNode(Text);
  t->Literal = text;
  AppendChild(parent, t);
}

Node* textNode(Markdown& p, std::string_view text) {
  Node* t = p.NewNode(Text);
  t->Literal = text;
  return t;
}

// Appends `s` with every backslash removed and the byte after it kept; a
// final lone backslash is dropped.
void unescapeText(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\') {
      if (++i == s.size()) break;
    }
    out += s[i];
  }
}

// The bytes of a destination after unescapeText, made in a work buffer;
// nullopt when that leaves nothing.
std::optional<std::string_view> unescapedDestination(Markdown& p, std::string_view s) {
  if (s.empty() || s == "\\") return std::nullopt;
  std::string& buf = p.buffers.make();
  buf.reserve(s.size());
  unescapeText(buf, s);
  return std::string_view(buf);
}

size_t maybeLineBreak(Markdown& p, std::string_view data, size_t offset, Node** node) {
  // Most spaces stand before a word.
  if (offset + 1 < data.size() && data[offset + 1] != ' ' && data[offset + 1] != '\n') return 0;
  InlineMemo& m = *p.inlineMemo;
  size_t o = origin(m, data);
  size_t i = m.runEnd(kRunSpace, o + offset, o + data.size()) - o;
  if (i >= data.size() || data[i] != '\n') return 0;
  size_t n = i - offset;
  if (n == 1) return 1;
  *node = p.NewNode(Hardbreak);
  return n + 1;
}

// A line feed is plain text: only two spaces before it make a break.
size_t lineBreak(Markdown&, std::string_view, size_t, Node**) { return 0; }

size_t escape(Markdown& p, std::string_view data, size_t offset, Node** node) {
  if (offset + 1 >= data.size()) return 2;
  if (!kEscapable[static_cast<unsigned char>(data[offset + 1])]) return 0;
  *node = textNode(p, data.substr(offset + 1, 1));
  return 2;
}

size_t entity(Markdown& p, std::string_view data, size_t offset, Node** node) {
  std::string_view t = data.substr(offset);
  size_t i = t.size() > 1 && t[1] == '#' ? 2 : 1;
  while (i < t.size() && kIsAlnum[static_cast<unsigned char>(t[i])]) i++;
  if (i >= t.size() || t[i] != ';') return 0;
  std::string_view ent = t.substr(0, i + 1);
  *node = textNode(p, ent == "&amp;" ? std::string_view("&") : ent);
  return i + 1;
}

// --- Emphasis ---------------------------------------------------------------
//
// Positions in this section are absolute offsets into the memo's block; a
// text V is given as [s, end).

// The first byte in [i, end) that is d, a backtick or "[".
size_t nextEmphStop(InlineMemo& m, char d, size_t i, size_t end) {
  size_t lim = m.usable ? std::min(end, i + kDirect) : end;
  for (; i < lim; i++) {
    char c = m.base[i];
    if (c == d || c == '`' || c == '[') return i;
  }
  if (i >= end) return kNone;
  return std::min({m.nextByte(d, i, end), m.nextByte('`', i, end), m.nextByte('[', i, end)});
}

// Chains shorter than this are not memoized: they cost a constant anyway,
// and ordinary text makes only such chains.
constexpr size_t kShortChain = 8;

// The memo of a forward search whose outcome, from any offset it resumes at
// after its start, depends only on that offset and the end of its view. Once
// the search is long, the offsets it passed are stored with its outcome, and
// a later search that reaches one of them stops there.
class Chain {
 public:
  Chain(InlineMemo& m, std::unordered_map<uint64_t, uint32_t>& table, std::vector<size_t>& trail,
        size_t end)
      : usable_(m.usable), table_(table), trail_(trail), end_(end) {
    trail_.clear();
  }

  // Records that the search resumes at `i`; true when the outcome from there
  // is known, which is then stored in *result.
  bool known(size_t i, size_t* result) {
    if (!usable_) return false;
    trail_.push_back(i);
    if (trail_.size() < kShortChain) return false;
    auto hit = table_.find(key(i));
    if (hit == table_.end()) return false;
    *result = hit->second == UINT32_MAX ? kNone : hit->second;
    return true;
  }

  void finish(size_t result) {
    if (trail_.size() < kShortChain) return;
    uint32_t stored = result == kNone ? UINT32_MAX : static_cast<uint32_t>(result);
    for (size_t r : trail_) table_.emplace(key(r), stored);
  }

 private:
  uint64_t key(size_t i) const { return (static_cast<uint64_t>(i) << 32) | end_; }

  bool usable_;
  std::unordered_map<uint64_t, uint32_t>& table_;
  std::vector<size_t>& trail_;
  size_t end_;
};

// The next closing candidate for d in V = [s, end), or kNone (also for a
// candidate at V's first byte). From every offset other than s the search
// depends only on that offset and `end`, so the outcome is memoized for each
// offset the search resumes at, and a later search that reaches one of them
// stops there.
size_t helperFindEmphChar(InlineMemo& m, size_t s, size_t end, char d) {
  const char* b = m.base;
  if (s >= end || b[s] == d) return kNone;
  Chain chain(m, m.emph[d == '_' ? 1 : 0], m.findTrail, end);
  size_t i = s;
  size_t result = kNone;
  for (;;) {
    if (i != s) {
      if (i >= end) break;
      if (chain.known(i, &result)) break;
    }
    size_t j = nextEmphStop(m, d, i, end);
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
    // "[": the first delimiter inside the brackets is remembered; what follows
    // the "]" decides whether it is reported.
    size_t k = m.nextByte(']', j + 1, end);
    size_t remembered = m.nextByte(d, j + 1, k == kNone ? end : k);
    size_t q = k == kNone ? end : m.runEnd(kRunSpaceLf, k + 1, end);
    if (q >= end) {
      result = remembered;
      break;
    }
    char c = b[q];
    if (c != '[' && c != '(') {
      if (remembered != kNone) {
        result = remembered;
        break;
      }
      i = q;
      continue;
    }
    size_t same = m.nextByte(c, q + 1, end);
    if (remembered == kNone) {
      size_t first = m.nextByte(d, q + 1, same == kNone ? end : same);
      if (first != kNone) {
        result = first;
        break;
      }
    }
    if (same == kNone) {
      result = remembered;
      break;
    }
    i = same + 1;
  }
  chain.finish(result);
  return result;
}

// Parses [s, e) of the block into `parent`.
void parseRange(Markdown& p, Node* parent, size_t s, size_t e) {
  parseInline(p, parent, std::string_view(p.inlineMemo->base + s, e - s));
}

// Single emphasis after a one-byte opener; U = [s, end). Returns the count
// consumed from s.
size_t helperEmphasis(Markdown& p, size_t s, size_t end, char d, Node** node) {
  InlineMemo& m = *p.inlineMemo;
  size_t c = helperFindEmphChar(m, s, end, d);
  if (c == kNone) return 0;
  if (c + 1 < end && m.base[c + 1] == d) return 0;
  if (kIsSpace[at(m.base, c - 1)]) return 0;
  Node* emph = p.NewNode(Emph);
  parseRange(p, emph, s, c);
  *node = emph;
  return c - s + 1;
}

// The closing "dd" of double emphasis in U = [s, end), or kNone. The loop
// from any offset after s depends only on that offset and `end`, and is
// memoized like the candidate search.
size_t doubleCloser(InlineMemo& m, size_t s, size_t end, char d) {
  Chain chain(m, m.emph[d == '_' ? 3 : 2], m.loopTrail, end);
  size_t i = s;
  size_t result = kNone;
  while (i < end) {
    if (i != s && chain.known(i, &result)) break;
    size_t c = helperFindEmphChar(m, i, end, d);
    if (c == kNone) break;
    if (c + 1 < end && m.base[c] == d && m.base[c + 1] == d && !kIsSpace[at(m.base, c - 1)]) {
      result = c;
      break;
    }
    i = c + 1;
  }
  chain.finish(result);
  return result;
}

size_t helperDoubleEmphasis(Markdown& p, size_t s, size_t end, char d, Node** node) {
  size_t c = doubleCloser(*p.inlineMemo, s, end, d);
  if (c == kNone) return 0;
  Node* strong = p.NewNode(Strong);
  parseRange(p, strong, s, c);
  *node = strong;
  return c - s + 2;
}

size_t helperTripleEmphasis(Markdown& p, size_t s, size_t end, char d, Node** node) {
  InlineMemo& m = *p.inlineMemo;
  size_t c = helperFindEmphChar(m, s, end, d);
  if (c == kNone) return 0;
  if (kIsSpace[at(m.base, c - 1)]) return 0;
  if (c + 2 >= end || m.base[c + 1] != d || m.base[c + 2] != d) return 0;
  Node* strong = p.NewNode(Strong);
  Node* emph = p.NewNode(Emph);
  AppendChild(strong, emph);
  parseRange(p, emph, s, c);
  *node = strong;
  return c - s + 3;
}

size_t emphasis(Markdown& p, std::string_view data, size_t offset, Node** node) {
  std::string_view t = data.substr(offset);
  size_t n = t.size();
  char d = t[0];
  size_t s = origin(*p.inlineMemo, data) + offset;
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

size_t codeSpan(Markdown& p, std::string_view data, size_t offset, Node** node) {
  InlineMemo& m = *p.inlineMemo;
  size_t o = origin(m, data);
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
    code->Literal = data.substr(offset + b, f - b);
    *node = code;
  }
  return e;
}

// --- Links and images -------------------------------------------------------

// The definition for a label, or nullptr. A label that is far longer than
// every stored key cannot lower-case to one of them (simple lower-casing
// shrinks a code point at most from three bytes to one), so it is not built
// or looked up at all.
// The definition for a reference label, or nullptr. `fromText`: the label is
// a link's text (a view into the block, right after its "["), rebuilt when
// `rebuild` (it spans lines); otherwise an explicit label taken as written.
const reference* lookupLabel(Markdown& p, std::string_view label, bool fromText, bool rebuild,
                             size_t slack) {
  InlineMemo& m = *p.inlineMemo;
  if (p.refs.empty()) return nullptr;
  if (m.refsSeen != p.refs.size()) {
    m.refsSeen = p.refs.size();
    m.maxKey = 0;
    m.keyHashes.clear();
    for (const auto& kv : p.refs) {
      m.maxKey = std::max(m.maxKey, kv.first.size());
      m.keyHashes.insert(hashOf(kv.first));
    }
  }
  if (label.size() > slack * (m.maxKey + 1)) return nullptr;
  if (fromText && label.size() > kDirect && m.usable) {
    m.buildFolded();
    size_t from = static_cast<size_t>(label.data() - m.base);
    if (!m.keyHashes.contains(m.foldedRangeHash(from, from + label.size()))) return nullptr;
  }
  if (!rebuild) return p.getRef(label);
  // A line break in the text becomes one space, or nothing after a space.
  std::string& l = m.label;
  l.clear();
  for (size_t i = 0; i < label.size(); i++) {
    if (label[i] != '\n') {
      l += label[i];
    } else if (lineBreakBecomesSpace(label, i)) {
      l += ' ';
    }
  }
  return p.getRef(l);
}

size_t link(Markdown& p, std::string_view data, size_t offset, Node** node) {
  InlineMemo& m = *p.inlineMemo;
  if (p.insideLink && ((offset > 0 && data[offset - 1] == '[') ||
                       (offset + 1 < data.size() && data[offset + 1] == '^'))) {
    return 0;
  }
  const bool image = data[offset] == '!';
  const char* b = m.base;
  const size_t o = origin(m, data);
  const size_t end = o + data.size();
  const size_t open = o + offset + (image ? 1 : 0);

  bool multiLine = false;
  size_t k = m.closingBracket(open, end, &multiLine);
  if (k == kNone) return 0;
  if (!image && k == open + 1) return 0;  // a link needs text, an image does not
  std::string_view text(b + open + 1, k - open - 1);

  std::string_view dest;
  std::optional<std::string_view> title;
  size_t stop;  // where the construct ends
  size_t i = m.runEnd(kRunWhite, k + 1, end);
  if (i < end && b[i] == '(') {
    size_t ds = m.runEnd(kRunWhite, i + 1, end);
    size_t de = m.escapedStop(kStopDest, ds, end);
    if (de == kNone) return 0;
    if (b[de] == ')') {
      stop = de + 1;
    } else {
      size_t ts = de + 1;
      size_t close = m.escapedStop(kStopTitle, ts, end);
      if (close == kNone) return 0;
      stop = close + 1;
      size_t te = close - 1;
      if (te > ts) te = m.runStart(kRunWhite, te + 1, ts + 1) - 1;
      if (b[te] != '\'' && b[te] != '"') {
        de = close;  // no closing quote: the "title" is part of the destination
      } else if (te > ts) {
        title = std::string_view(b + ts, te - ts);
      }
    }
    de = m.runStart(kRunWhite, de, ds);
    if (b[ds] == '<') ds++;
    if (b[de - 1] == '>') de--;
    if (de > ds) dest = std::string_view(b + ds, de - ds);
  } else {
    const reference* ref;
    if (i + 1 < end && b[i] == '[' && b[i + 1] != '^') {
      size_t ls = i + 1;
      size_t le = m.nextByte(']', ls, end);
      if (le == kNone) return 0;
      ref = le == ls ? lookupLabel(p, text, true, multiLine, 8)
                     : lookupLabel(p, std::string_view(b + ls, le - ls), false, false, 4);
      stop = le + 1;
    } else {
      ref = lookupLabel(p, text, true, multiLine, 8);
      stop = k + 1;
    }
    if (ref == nullptr) return 0;
    dest = ref->link;
    title = ref->title;
  }

  std::optional<std::string_view> target = unescapedDestination(p, dest);
  if (!target) return 0;
  Node* n = p.NewNode(image ? Image : Link);
  n->LinkData.Destination = *target;
  n->LinkData.Title = title;
  if (image) {
    AppendChild(n, textNode(p, text));
  } else {
    bool wasInside = p.insideLink;
    p.insideLink = true;
    parseInline(p, n, text);
    p.insideLink = wasInside;
  }
  *node = n;
  return stop - (o + offset);
}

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

std::string_view stripMailto(std::string_view s) {
  if (s.starts_with("mailto://")) return s.substr(9);
  if (s.starts_with("mailto:")) return s.substr(7);
  return s;
}

// The kind and length of the autolink or tag at the "<" that starts `a`
// (0: none). `o` is where `a` starts in the memo's block.
std::pair<AutoLink, size_t> tagLength(InlineMemo& m, std::string_view a, size_t o) {
  if (a.size() < 3 || a[0] != '<') return {AutoLink::None, 0};
  size_t i = a[1] == '/' ? 2 : 1;
  if (!kIsAlnum[static_cast<unsigned char>(a[i])]) return {AutoLink::None, 0};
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

size_t leftAngle(Markdown& p, std::string_view data, size_t offset, Node** node) {
  InlineMemo& m = *p.inlineMemo;
  std::string_view a = data.substr(offset);
  size_t o = origin(m, data) + offset;
  auto [kind, length] = tagLength(m, a, o);
  // Only a comment that closes is measured, so that a run of unclosed
  // openers costs no scan each.
  if (a.starts_with("<!--") && a.size() >= 6 && m.commentEnd(o + 5, o + a.size()) != kNone) {
    if (size_t c = inlineHTMLComment(a)) length = c;
  }
  if (length == 0) return 0;
  if (kind == AutoLink::None) {
    Node* span = p.NewNode(HTMLSpan);
    span->Literal = a.substr(0, length);
    *node = span;
    return length;
  }
  std::string& buf = p.buffers.make();
  if (kind == AutoLink::Email) buf = "mailto:";
  size_t prefix = buf.size();
  unescapeText(buf, a.substr(1, length - 2));
  std::string_view dest(buf);
  Node* n = p.NewNode(Link);
  n->LinkData.Destination = dest;
  AppendChild(n, textNode(p, stripMailto(dest.substr(prefix))));
  *node = n;
  return length;
}

}  // namespace

void parseInline(Markdown& p, Node* node, std::string_view data) {
  if (p.nesting >= p.maxNesting || data.empty()) return;
  if (!p.inlineMemo) p.inlineMemo = std::make_shared<InlineMemo>();
  InlineMemo& m = *p.inlineMemo;
  if (m.active == 0) m.reset(data);
  m.active++;
  p.nesting++;
  size_t start = 0;
  size_t pos = 0;
  while (pos < data.size()) {
    InlineParser rule = p.inlineCallback[static_cast<unsigned char>(data[pos])];
    if (rule == nullptr) {
      pos++;
      continue;
    }
    Node* made = nullptr;
    size_t n = rule(p, data, pos, &made);
    if (n == 0) {
      pos++;
      continue;
    }
    appendText(p, node, data.substr(start, pos - start));
    if (made != nullptr) AppendChild(node, made);
    start = pos = pos + n;
  }
  if (start < data.size()) {
    size_t stop = data.back() == '\n' ? data.size() - 1 : data.size();
    appendText(p, node, data.substr(start, stop - start));
  }
  p.nesting--;
  m.active--;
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
  set('[', link);
  set('<', leftAngle);
  set('\\', escape);
  set('&', entity);
  set('!', maybeImage);
  set('^', maybeInlineFootnote);
}

}  // namespace md
