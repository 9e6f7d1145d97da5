// SPDX-License-Identifier: MIT
// The inline index: each query scans its window by itself and turns to a
// table, built in one pass over the block, only when the window runs out.
#include "markdown/inline_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/ascii.h"
#include "platform/random.h"
#include "platform/unicode.h"

namespace md {

namespace {

using platform::byteSet;

// Rows are picked by RunSet value, so their order must match that enum.
constexpr std::array<platform::ByteSet, kRunSets> kInRun = {byteSet({" "}), byteSet({" \n"}),
                                                            byteSet({" \t\n\r\f\v"})};
// Rows follow the order of StopSet. The backslash is in no row, because the scans handle it before
// they look at the set.
constexpr std::array<platform::ByteSet, kStopSets> kStops = {byteSet({")'\""}), byteSet({")"}),
                                                             byteSet({">'\" \t\n\r\f\v"})};

// The slot of a byte the index does not list.
constexpr uint8_t kNotListed = 0xFF;

// The index of the first element of sorted `v` that is at least `x`. The slot
// after the previous answer (*hint) is tried before a binary search.
size_t seek(const std::vector<uint32_t>& v, size_t x, size_t* hint) {
  size_t h = *hint;
  // A hint is checked against both neighbours before use, so a stale one costs time but cannot
  // give a wrong answer. With v = {3, 9, 20}, hint 1 and x = 10, this line fails since 9 < 10, and
  // the next returns 2 since 20 >= 10. An answer of v.size() means no such element.
  if (h <= v.size() && (h == v.size() || v[h] >= x) && (h == 0 || v[h - 1] < x)) return h;
  if (h < v.size() && v[h] < x && (h + 1 == v.size() || v[h + 1] >= x)) return *hint = h + 1;
  return *hint = static_cast<size_t>(
             std::lower_bound(v.begin(), v.end(), static_cast<uint32_t>(x)) - v.begin());
}

// Polynomial hashing modulo the Mersenne prime 2^61 - 1.
constexpr uint64_t kHashMod = (uint64_t{1} << 61) - 1;

__extension__ typedef unsigned __int128 Uint128;

// Both factors must be below the modulus. As 2^61 is 1 modulo 2^61 - 1, the bits above the low 61
// are simply added to them; the sum stays below twice the modulus, so one subtraction reduces it.
uint64_t mulMod(uint64_t a, uint64_t b) {
  Uint128 x = static_cast<Uint128>(a) * b;
  uint64_t r = static_cast<uint64_t>(x >> 61) + (static_cast<uint64_t>(x) & kHashMod);
  return r >= kHashMod ? r - kHashMod : r;
}

// The base lies between 1000 and kHashMod - 1001, so it is a valid factor for mulMod. It stays
// fixed for the process, which keeps hashes made at different times comparable.
uint64_t hashBase() {
  static const uint64_t base = 1000 + platform::processSeed() % (kHashMod - 2000);
  return base;
}

// The added 1 makes a zero byte count: without it, a label of one zero byte would hash like the
// empty one.
uint64_t hashAppend(uint64_t h, unsigned char c) {
  uint64_t r = mulMod(h, hashBase()) + c + 1;
  return r >= kHashMod ? r - kHashMod : r;
}

}  // namespace

// "a\nb" and "a \nb" both give "a b". Only the raw byte before the break is tested, so two line
// feeds in a row give two spaces.
bool lineBreakBecomesSpace(std::string_view s, size_t i) { return i == 0 || s[i - 1] != ' '; }

// Uses the same step as the prefix hashes of buildFolded; if the two differed, mayBeKey would turn
// away labels that are defined.
uint64_t labelHash(std::string_view s) {
  uint64_t h = 0;
  for (unsigned char c : s) h = hashAppend(h, c);
  return h;
}

// covers(count) is true from here on, even before any key is added, so every add() must follow
// before a lookup relies on the summary.
void LabelKeys::reset(size_t count) {
  count_ = count;
  longest_ = 0;
  hashes_.clear();
}

// The key must already be in folded form: it is hashed as it stands and later compared with hashes
// of folded text.
void LabelKeys::add(std::string_view key) {
  longest_ = std::max(longest_, key.size());
  hashes_.insert(labelHash(key));
}

// Drops no table: those of the previous block must have been released, or their offsets would be
// applied to the new bytes.
void InlineIndex::start(std::string_view block) {
  base_ = block.data();
  len_ = block.size();
  // Leaves room for UINT32_MAX as the "none" mark and for the two extra slots of the stop tables.
  usable_ = block.size() < UINT32_MAX - 2;
  allowance_ = kAllowance * block.size();
  positionHint_.fill(0);
  bracketHint_ = 0;
  tildeHint_ = 0;
}

void InlineIndex::release() {
  positions_.release();
  for (auto& r : longRuns_) r.release();
  for (auto& r : stops_) r.release();
  brackets_.release();
  ticks_.release();
  folded_.release();
  tildeClosers_.release();
  // A fresh table for every block that used one: clearing would keep (and
  // touch) all of a large table's memory.
  for (ChainMemo& c : chains_) {
    if (!c.outcomes.empty()) c.outcomes = {};
  }
}

// --- Tables -------------------------------------------------------------------

void InlineIndex::buildPositions(Positions& t) const {
  constexpr auto kSlot = [] {
    std::array<uint8_t, 256> s{};
    s.fill(kNotListed);
    for (size_t i = 0; i < kIndexedBytes.size(); i++) {
      s[static_cast<unsigned char>(kIndexedBytes[i])] = static_cast<uint8_t>(i);
    }
    return s;
  }();
  for (size_t x = 0; x < len_; x++) {
    uint8_t slot = kSlot[byteAt(x)];
    if (slot == kNotListed) continue;
    t.of[slot].push_back(static_cast<uint32_t>(x));
    // This is reached only because ">" is itself a listed byte; the check above skips the others.
    if (base_[x] == '>' && x >= 2 && base_[x - 1] == '-' && base_[x - 2] == '-') {
      t.commentEnds.push_back(static_cast<uint32_t>(x));
    }
  }
}

void InlineIndex::buildRuns(RunSet s, Runs& t) const {
  const auto& in = kInRun[s];
  for (size_t x = 0; x < len_;) {
    if (!in[byteAt(x)]) {
      x++;
      continue;
    }
    size_t y = x;
    while (y < len_ && in[byteAt(y)]) y++;
    // Shorter runs can be left out: a query comes to this table only after reading at least
    // kDirect bytes of one run.
    if (y - x >= kDirect) t.emplace_back(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    x = y;
  }
}

void InlineIndex::buildStops(StopSet s, Stops& t) const {
  const auto& stop = kStops[s];
  // Two slots beyond the block let a backslash on the last byte read t[x + 2]. The value len_
  // means that no stop follows.
  t.assign(len_ + 2, static_cast<uint32_t>(len_));
  // Runs backward because each entry copies a later one. For "\)a)" with kStopTitle, t[3] = 3,
  // t[2] = 3, t[1] = 1, and t[0] takes t[2] = 3, passing over the escaped parenthesis.
  for (size_t x = len_; x-- > 0;) {
    unsigned char c = byteAt(x);
    t[x] = c == '\\' ? t[x + 2] : stop[c] ? static_cast<uint32_t>(x) : t[x + 1];
  }
}

// The closer of an opener at o is the first "]" after it where the running
// bracket balance falls below its level at o; pending openers sit on a stack
// in non-decreasing level order.
void InlineIndex::buildBrackets(Brackets& t) const {
  std::vector<std::pair<size_t, int64_t>> pending;
  int64_t level = 0;
  for (size_t x = 0; x < len_; x++) {
    char c = base_[x];
    // Only the one byte before is looked at, even if it is an escaped backslash, to agree with the
    // direct scan in closingBracket.
    bool counts = x == 0 || base_[x - 1] != '\\';
    if (c == ']' && counts) {
      level--;
      // In "[a[b]c]" the openers get levels 1 and 2. The "]" at 4 lowers the level to 1 and closes
      // the second; the one at 6 lowers it to 0 and closes the first. A loop is needed because "^"
      // and escaped brackets are entered without raising the level, so several entries can share
      // one.
      while (!pending.empty() && pending.back().second == level + 1) {
        t.to[pending.back().first] = static_cast<uint32_t>(x);
        pending.pop_back();
      }
    } else if (c == '[' && counts) {
      level++;
    }
    if (c == '[' || c == '^') {
      pending.emplace_back(t.from.size(), level);
      t.from.push_back(static_cast<uint32_t>(x));
      // Stays in place for an opener that is never closed; it is beyond any view's end, so
      // closingBracket answers kNone.
      t.to.push_back(UINT32_MAX);
    }
  }
}

void InlineIndex::buildTicks(Ticks& t) const {
  for (size_t x = 0; x < len_;) {
    if (base_[x] != '`') {
      x++;
      continue;
    }
    size_t y = x;
    while (y < len_ && base_[y] == '`') y++;
    t.start.push_back(static_cast<uint32_t>(x));
    t.end.push_back(static_cast<uint32_t>(y));
    x = y;
  }
  t.leaves = 1;
  while (t.leaves < t.start.size()) t.leaves *= 2;
  // Node 1 is the root and node i has children 2i and 2i + 1. Run lengths 1, 3, 2 fill leaves 4 to
  // 7 as 1, 3, 2, 0, giving max[2] = 3, max[3] = 2 and max[1] = 3. The padding of 0 matches no
  // search for one or more backticks.
  t.max.assign(2 * t.leaves, 0);
  for (size_t i = 0; i < t.start.size(); i++) t.max[t.leaves + i] = t.end[i] - t.start[i];
  for (size_t i = t.leaves; i-- > 1;) t.max[i] = std::max(t.max[2 * i], t.max[2 * i + 1]);
}

void InlineIndex::buildFolded(Folded& t) const {
  std::string folded;
  folded.reserve(len_ + len_ / 2);
  t.at.assign(len_ + 1, 0);
  for (size_t x = 0; x < len_;) {
    t.at[x] = static_cast<uint32_t>(folded.size());
    unsigned char c = byteAt(x);
    if (c == '\n') {
      if (lineBreakBecomesSpace(std::string_view(base_, len_), x)) folded += ' ';
      x++;
    } else if (c < 0x80) {
      folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      x++;
    } else {
      platform::Utf8Char u = platform::decodeUtf8(std::string_view(base_ + x, len_ - x));
      // Bytes that do not decode are taken one at a time, so the loop always advances.
      size_t n = u.len == 0 ? 1 : u.len;
      platform::appendSimpleLower(std::string_view(base_ + x, n), folded);
      // Lower-casing can change the byte length, so offsets inside a character have no exact
      // counterpart and get that of its first byte.
      for (size_t y = x + 1; y < x + n; y++) t.at[y] = t.at[x];
      x += n;
    }
  }
  t.at[len_] = static_cast<uint32_t>(folded.size());
  // hash[i] covers the first i folded bytes and pow[i] is the base to the power i, hence one entry
  // more than there are bytes.
  t.hash.assign(folded.size() + 1, 0);
  t.pow.assign(folded.size() + 1, 1);
  for (size_t i = 0; i < folded.size(); i++) {
    t.hash[i + 1] = hashAppend(t.hash[i], static_cast<unsigned char>(folded[i]));
    t.pow[i + 1] = mulMod(t.pow[i], hashBase());
  }
}

void InlineIndex::buildTildeClosers(std::vector<uint32_t>& t) const {
  for (const char* q = base_;
       (q = static_cast<const char*>(std::memchr(q, '~', static_cast<size_t>(base_ + len_ - q))));
       q++) {
    const size_t x = static_cast<size_t>(q - base_);
    if (x == 0) continue;
    const unsigned char before = byteAt(x - 1);
    if (kInRun[kRunWhite][before]) continue;
    // In "a~~" only the tilde at 1 is listed. In "a\~~" both are, since the first is escaped and
    // does not count as a tilde before the second.
    if (before == '~' && !(x >= 2 && base_[x - 2] == '\\')) continue;
    t.push_back(static_cast<uint32_t>(x));
  }
}

const InlineIndex::Positions& InlineIndex::positions() {
  return positions_.get([this](Positions& t) { buildPositions(t); });
}

const InlineIndex::Runs& InlineIndex::longRuns(RunSet s) {
  return longRuns_[s].get([this, s](Runs& t) { buildRuns(s, t); });
}

const InlineIndex::Stops& InlineIndex::stops(StopSet s) {
  return stops_[s].get([this, s](Stops& t) { buildStops(s, t); });
}

const InlineIndex::Brackets& InlineIndex::brackets() {
  return brackets_.get([this](Brackets& t) { buildBrackets(t); });
}

const InlineIndex::Ticks& InlineIndex::ticks() {
  return ticks_.get([this](Ticks& t) { buildTicks(t); });
}

const InlineIndex::Folded& InlineIndex::folded() {
  return folded_.get([this](Folded& t) { buildFolded(t); });
}

const std::pair<uint32_t, uint32_t>& InlineIndex::longRunAt(RunSet s, size_t i) {
  const Runs& runs = longRuns(s);
  // Pairing i with UINT32_MAX sorts it after a run that starts exactly at i, so the entry before
  // the result is the last run starting at or before i.
  auto it = std::upper_bound(runs.begin(), runs.end(),
                             std::make_pair(static_cast<uint32_t>(i), UINT32_MAX));
  return *(it - 1);
}

// --- Queries ------------------------------------------------------------------

size_t InlineIndex::nextByte(char c, size_t from, size_t end) {
  // Also guards window(), whose unsigned end - from would wrap. closingBracket passes an empty
  // range when "]" directly follows the opener.
  if (from >= end) return kNone;
  size_t lim = window(from, end);
  if (const void* hit = std::memchr(base_ + from, c, lim - from)) {
    size_t at = static_cast<size_t>(static_cast<const char*>(hit) - base_);
    spend(at - from);
    return at;
  }
  spend(lim - from);
  if (lim == end) return kNone;
  size_t slot = kIndexedBytes.find(c);
  assert(slot != std::string_view::npos);
  const auto& v = positions().of[slot];
  // The window held no match, so the search can begin at its end.
  size_t i = seek(v, lim, &positionHint_[slot]);
  return i < v.size() && v[i] < end ? v[i] : kNone;
}

size_t InlineIndex::emphasisStop(char d, size_t from, size_t end) {
  size_t lim = window(from, end);
  size_t i = from;
  for (; i < lim; i++) {
    char c = base_[i];
    if (c == d || c == '`' || c == '[') break;
  }
  spend(i - from);
  if (i < lim) return i;
  if (i >= end) return kNone;
  // kNone is the largest size_t, so the minimum picks a real hit whenever there is one.
  return std::min({nextByte(d, i, end), nextByte('`', i, end), nextByte('[', i, end)});
}

size_t InlineIndex::runEnd(RunSet s, size_t from, size_t end) {
  const auto& in = kInRun[s];
  size_t lim = window(from, end);
  size_t i = from;
  while (i < lim && in[byteAt(i)]) i++;
  spend(i - from);
  if (i < lim || i >= end) return i;
  // The whole window lay in the run, so it is long enough to be in the table. The run may go on
  // past the view, hence the clamp.
  return std::min<size_t>(longRunAt(s, from).second, end);
}

size_t InlineIndex::runStart(RunSet s, size_t to, size_t lo) {
  const auto& in = kInRun[s];
  size_t lim = windowBack(to, lo);
  size_t i = to;
  while (i > lim && in[byteAt(i - 1)]) i--;
  spend(to - i);
  if (i > lim || i <= lo) return i;
  // `to` is exclusive, so the byte that surely lies in the run is to - 1.
  return std::max<size_t>(longRunAt(s, to - 1).first, lo);
}

size_t InlineIndex::escapedStop(StopSet s, size_t from, size_t end) {
  const auto& stop = kStops[s];
  size_t lim = window(from, end);
  size_t i = from;
  while (i < lim) {
    unsigned char c = byteAt(i);
    if (c == '\\') {
      // This can step one past the window or the view. The table is then asked from i, not from
      // lim, because the byte at lim is the escaped one.
      i += 2;
    } else if (stop[c]) {
      spend(i - from);
      return i;
    } else {
      i++;
    }
  }
  spend(i - from);
  if (i >= end) return kNone;
  const Stops& r = stops(s);
  return r[i] < end ? r[i] : kNone;
}

size_t InlineIndex::closingBracket(size_t open, size_t end, bool* multiLine) {
  size_t lim = window(open + 1, end);
  int depth = 1;
  bool lf = false;
  for (size_t i = open + 1; i < lim; i++) {
    char c = base_[i];
    if (c == '\n') {
      lf = true;
    } else if (base_[i - 1] == '\\') {
      continue;
    } else if (c == '[') {
      depth++;
    } else if (c == ']' && --depth == 0) {
      spend(i - (open + 1));
      *multiLine = lf;
      return i;
    }
  }
  spend(lim - (open + 1));
  // Both kNone returns leave *multiLine unwritten, so a caller may read it only after a hit.
  if (lim >= end) return kNone;
  const Brackets& t = brackets();
  // The lookup goes by the opener, not by where the window ended, since the depth counted so far
  // is of no use to the table.
  size_t i = seek(t.from, open, &bracketHint_);
  assert(i < t.from.size() && t.from[i] == open);  // the link rule starts only at "[" or "^"
  size_t k = t.to[i];
  if (k >= end) return kNone;
  *multiLine = nextByte('\n', open + 1, k) != kNone;
  return k;
}

size_t InlineIndex::tickRun(size_t from, size_t end) {
  size_t lim = window(from, end);
  size_t i = from;
  while (i < lim && base_[i] == '`') i++;
  spend(i - from);
  if (i < lim || i >= end) return i - from;
  const Ticks& t = ticks();
  auto it = std::upper_bound(t.start.begin(), t.start.end(), static_cast<uint32_t>(from));
  // `from` may lie inside the run, so the count is taken from it and not from the run's start.
  return std::min<size_t>(t.end[static_cast<size_t>(it - t.start.begin()) - 1], end) - from;
}

namespace {

// The first run from index `from` on in the segment tree's leaves [lo, hi)
// under `node` whose length is at least n, or kNone.
size_t firstRunAtLeast(const std::vector<uint32_t>& max, size_t node, size_t lo, size_t hi,
                       size_t from, size_t n) {
  // Cuts off subtrees that end before `from` or whose longest run is too short.
  if (hi <= from || max[node] < n) return kNone;
  if (hi - lo == 1) return lo;
  size_t mid = lo + (hi - lo) / 2;
  // The left half goes first, which makes the answer the earliest run that fits.
  size_t r = firstRunAtLeast(max, 2 * node, lo, mid, from, n);
  return r != kNone ? r : firstRunAtLeast(max, 2 * node + 1, mid, hi, from, n);
}

}  // namespace

size_t InlineIndex::closingTicks(size_t from, size_t n, size_t end) {
  size_t lim = window(from, end);
  // From one backtick run to the next; the bytes between are passed by memchr.
  for (size_t i = from; i < lim;) {
    const void* hit = std::memchr(base_ + i, '`', lim - i);
    if (hit == nullptr) break;
    const size_t run = static_cast<size_t>(static_cast<const char*>(hit) - base_);
    size_t r = run;
    while (r < lim && base_[r] == '`') {
      // A longer run closes too: for n = 2 in "a`b```" the run at 1 is too short, and the one at 3
      // gives 5, the end of its second backtick.
      if (++r - run == n) {
        spend(r - 1 - from);
        return r;
      }
    }
    i = r;
  }
  spend(lim - from);
  if (lim >= end) return kNone;
  const Ticks& t = ticks();
  // Starts again at `from`, because the window may have cut a run in two and counted only its
  // first part.
  size_t first = static_cast<size_t>(
      std::lower_bound(t.start.begin(), t.start.end(), static_cast<uint32_t>(from)) -
      t.start.begin());
  size_t r = firstRunAtLeast(t.max, 1, 0, t.leaves, first, n);
  // If the first long enough run does not fit before `end`, no later one can.
  if (r == kNone || r >= t.start.size() || t.start[r] + n > end) return kNone;
  return t.start[r] + n;
}

size_t InlineIndex::commentEnd(size_t from, size_t end) {
  if (!usable_) return from;
  size_t lim = window(from, end);
  for (size_t x = from; x < lim; x++) {
    if (base_[x] == '>' && x >= 2 && base_[x - 1] == '-' && base_[x - 2] == '-') {
      spend(x - from);
      return x + 1;
    }
  }
  spend(lim - from);
  if (lim >= end) return kNone;
  const auto& v = positions().commentEnds;
  auto it = std::lower_bound(v.begin(), v.end(), static_cast<uint32_t>(from));
  return it != v.end() && *it < end ? *it + 1 : kNone;
}

bool InlineIndex::mayCloseTilde(size_t from, size_t end) {
  // Without tables the answer must be "maybe", so that the caller still searches.
  if (!usable_) return true;
  const auto& v = tildeClosers_.get([this](std::vector<uint32_t>& t) { buildTildeClosers(t); });
  const size_t i = seek(v, from, &tildeHint_);
  return i < v.size() && v[i] < end;
}

uint64_t InlineIndex::foldedLabelHash(size_t from, size_t to) {
  const Folded& t = folded();
  size_t a = t.at[from], b = t.at[to];
  // Takes the bytes before `from` out of the prefix hash: hash[b] equals hash[a] * base^(b - a)
  // plus the hash of the slice.
  uint64_t sub = mulMod(t.hash[a], t.pow[b - a]);
  uint64_t h = t.hash[b];
  // Adds the modulus where the unsigned difference would wrap.
  return h >= sub ? h - sub : h + kHashMod - sub;
}

bool InlineIndex::mayBeKey(std::string_view text, const LabelKeys& keys) {
  // The caller builds and looks up a label that may be a key: the allowance
  // pays for that as it pays for a scan.
  if (text.size() <= kDirect + allowance_ || !usable_) {
    spend(text.size());
    return true;
  }
  size_t from = origin(text);
  // The block's folding fits the text alone because "[" comes before it: a line feed at its very
  // start becomes a space in both.
  return keys.mayHold(foldedLabelHash(from, from + text.size()));
}

// --- Chains -------------------------------------------------------------------

// Chains shorter than this are not memoized: they cost a constant anyway,
// and ordinary text makes only such chains.
constexpr size_t kShortChain = 8;

// The trail belongs to the memo, not to this object, so a second Chain of the same kind wipes the
// trail of one still running.
Chain::Chain(InlineIndex& index, ChainKind kind, size_t end)
    : usable_(index.usable()), memo_(index.chainMemo(kind)), end_(end) {
  memo_.trail.clear();
}

bool Chain::known(size_t i, size_t* result) {
  if (!usable_) return false;
  // Recorded before the lookup, so that finish() also stores the outcome for this offset. Lookups
  // begin with the eighth offset.
  memo_.trail.push_back(i);
  if (memo_.trail.size() < kShortChain) return false;
  uint32_t hit = 0;
  if (!memo_.outcomes.find(key(i), &hit)) return false;
  *result = hit == UINT32_MAX ? kNone : hit;
  return true;
}

void Chain::finish(size_t result) {
  // Covers unusable blocks as well: known() records nothing there, so the trail is empty and no
  // offset is cut to 32 bits.
  if (memo_.trail.size() < kShortChain) return;
  uint32_t stored = result == kNone ? UINT32_MAX : static_cast<uint32_t>(result);
  for (size_t r : memo_.trail) memo_.outcomes.insert(key(r), stored);
}

bool OutcomeTable::find(uint64_t key, uint32_t* value) const noexcept {
  // An empty table may have no slots at all, and then neither the mask nor the shift would be
  // valid.
  if (size_ == 0 || key == kEmpty) return false;
  const size_t mask = keys_.size() - 1;
  for (size_t i = slot(key);; i = (i + 1) & mask) {
    if (keys_[i] == key) {
      *value = values_[i];
      return true;
    }
    // Entries are not removed one by one, so a gap proves the key absent; the half-full limit
    // guarantees that there is a gap.
    if (keys_[i] == kEmpty) return false;
  }
}

void OutcomeTable::insert(uint64_t key, uint32_t value) {
  if (key == kEmpty) return;  // not stored: found never, which is always safe
  // At most half full, so that a probe ends soon.
  if (2 * (size_ + 1) > keys_.size()) grow();
  const size_t mask = keys_.size() - 1;
  for (size_t i = slot(key);; i = (i + 1) & mask) {
    if (keys_[i] == key) return;
    if (keys_[i] == kEmpty) {
      keys_[i] = key;
      values_[i] = value;
      ++size_;
      return;
    }
  }
}

void OutcomeTable::grow() {
  // Drawn once per table and kept as it grows; the low bit is set to make it odd.
  if (multiplier_ == 0) multiplier_ = (platform::processSeed() * 0x9E3779B97F4A7C15u) | 1;
  std::vector<uint64_t> keys = std::move(keys_);
  std::vector<uint32_t> values = std::move(values_);
  const size_t capacity = keys.empty() ? 64 : 2 * keys.size();
  keys_.assign(capacity, kEmpty);
  values_.assign(capacity, 0);
  // Leaves the top log2(capacity) bits of the product: 64 slots give a shift of 58 and slots 0 to
  // 63.
  shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
  size_ = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Cannot call grow() again: the old entries fill at most a quarter of the new table.
    if (keys[i] != kEmpty) insert(keys[i], values[i]);
  }
}

}  // namespace md
