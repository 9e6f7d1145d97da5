// SPDX-License-Identifier: MIT
// The index of the block that an inline parse is reading: tables over its
// bytes, built on first need, that answer the forward and backward scans of
// the inline rules exactly as a plain scan from the same offset would.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace md {

// "No position": every query answers an absolute offset into the block or this.
inline constexpr size_t kNone = SIZE_MAX;

// Byte sets whose runs are skipped forward or backward: spaces; spaces and
// line feeds; the whitespace of the link rule (space, tab, LF, CR, FF, VT).
enum RunSet { kRunSpace, kRunSpaceLf, kRunWhite, kRunSets };

// Stop sets of the scans in which a backslash skips itself and the byte after
// it: a link destination, a link title, and the rest of a URL autolink.
enum StopSet { kStopDest, kStopTitle, kStopUrl, kStopSets };

// The searches of the emphasis rule whose outcomes are memoized: the next
// closing candidate, and the closer of double emphasis, for each delimiter;
// then those of strikethrough: the next tilde candidate, and the closing run
// of one and of two tildes.
enum ChainKind {
  kFindStar,
  kFindUnderscore,
  kDoubleStar,
  kDoubleUnderscore,
  kFindTilde,
  kSingleTilde,
  kDoubleTilde,
  kChainKinds
};

// How a link text becomes a reference label: a line break at offset i of `s`
// becomes one space, or nothing when a space comes before it.
bool lineBreakBecomesSpace(std::string_view s, size_t i);

// The hash of a label as the folded block hashes it (see InlineIndex), with a
// base drawn once per process so that no input can be prepared to collide.
uint64_t labelHash(std::string_view s);

// What label lookups need to know about the stored definitions: the longest
// key and the hash of every key. The definitions are all known before the
// first inline parse, so the document keeps one summary for every block.
class LabelKeys {
 public:
  // Whether the summary was made for `count` definitions.
  bool covers(size_t count) const { return count_ == count; }
  // Starts a summary of `count` definitions; add() each of their keys.
  void reset(size_t count);
  void add(std::string_view key);

  size_t longest() const { return longest_; }
  bool mayHold(uint64_t hash) const { return hashes_.contains(hash); }

 private:
  size_t count_ = SIZE_MAX;
  size_t longest_ = 0;
  std::unordered_set<uint64_t> hashes_;
};

// A table made by `build(table)` on its first use and then kept until
// release(), which gives its memory back.
template <class T>
class Lazy {
 public:
  template <class Build>
  const T& get(Build&& build) {
    if (!built_) {
      build(value_);
      built_ = true;
    }
    return value_;
  }
  void release() {
    if (!built_) return;
    value_ = T{};
    built_ = false;
  }

 private:
  bool built_ = false;
  T value_{};
};

// Outcomes by 64-bit key, in one flat array probed from a hashed slot: a
// search that stores millions of them touches one cache line per lookup,
// where a node-based map would allocate and chase a pointer for each. The
// hash multiplies by an odd number drawn from the process seed, so input
// cannot be prepared to collide.
class OutcomeTable {
 public:
  bool empty() const noexcept { return size_ == 0; }
  // The value stored for `key`, if any.
  bool find(uint64_t key, uint32_t* value) const noexcept;
  // Stores `value` for `key` unless the key already has one.
  void insert(uint64_t key, uint32_t value);

 private:
  static constexpr uint64_t kEmpty = UINT64_MAX;  // no key is all ones
  size_t slot(uint64_t key) const noexcept {
    return static_cast<size_t>((key * multiplier_) >> shift_);
  }
  void grow();

  std::vector<uint64_t> keys_;
  std::vector<uint32_t> values_;
  size_t size_ = 0;
  unsigned shift_ = 64;
  uint64_t multiplier_ = 0;
};

// The memo of a forward search whose outcome, from any offset it resumes at
// after its start, depends only on that offset and the end of its view: the
// outcomes by (offset, end), and the offsets the running search has passed.
struct ChainMemo {
  OutcomeTable outcomes;
  std::vector<size_t> trail;
};

// The inline rules recurse: emphasis and links parse sub-views of the text
// they were given, so one block can be scanned from many triggers. Each scan
// first looks at a short window of bytes by itself (kDirect): short scans,
// the usual case, cost nothing extra. A longer scan goes on by itself while
// the block's allowance lasts (kAllowance bytes for each byte of the block;
// every byte a scan reads past its window is taken from it), so a block that
// no trigger rescans needs no table at all, and the scans of a block cost at
// most a constant times its length before the tables take over. A scan that
// leaves its window with the allowance spent asks a table, built in one pass
// over the whole block the first time any scan needs it:
//
// - byte positions: the sorted offsets of each byte that a rule looks for
//   next ("]", "`", "(", "[", "*", "_", LF, ">", "~") and of every "-->";
// - long runs: the maximal runs of at least kDirect bytes of each RunSet;
// - stops: for each offset, the first byte of a StopSet that a scan skipping
//   backslash pairs reaches from there;
// - brackets: for each "[" (and "^", where the link rule also starts), the
//   "]" that closes it;
// - backtick runs: the maximal runs, with a segment tree of their lengths
//   that finds the first run holding at least n backticks;
// - the folded block: the block as a reference label is formed from link
//   text (line breaks rebuilt, then lower-cased), with prefix hashes. Many
//   long link texts can end at one "]", and lower-casing each in full would
//   cost their total length; with the prefix hashes a text's label hashes in
//   constant time, and only a label whose hash is a stored key's is built and
//   looked up in full.
//
// Beside the tables it keeps the memos of the emphasis rule's closer
// searches (ChainMemo, Chain): a search that many openers would repeat over
// the same bytes stops where an earlier one already knows the outcome.
//
// The recursive calls view the same bytes, so every table is keyed by
// absolute offsets into the block and serves all of them; a sub-view only
// clamps an answer to its own end. The outermost inline parse of a block
// starts the index on it and releases it after; its recursive calls borrow
// it. One index serves every block of a document in turn. Offsets are stored
// in 32 bits: a block too large for that (usable() false) is scanned
// plainly, in full.
class InlineIndex {
 public:
  InlineIndex() = default;
  InlineIndex(const InlineIndex&) = delete;
  InlineIndex& operator=(const InlineIndex&) = delete;

  // Makes the index one of `block`, with no table built.
  void start(std::string_view block);
  // Gives back the memory of the tables and memos built for the block.
  void release();

  const char* base() const { return base_; }
  bool usable() const { return usable_; }
  // Where `view`, a part of the block, starts in it.
  size_t origin(std::string_view view) const { return static_cast<size_t>(view.data() - base_); }

  // The first `c` in [from, end), or kNone. `c` must be one the index lists.
  size_t nextByte(char c, size_t from, size_t end);
  // The first byte in [from, end) that is `d`, a backtick or "[", or kNone.
  size_t emphasisStop(char d, size_t from, size_t end);
  // The end of the run of bytes in set `s` that starts at `from`, at most `end`.
  size_t runEnd(RunSet s, size_t from, size_t end);
  // The start of the run of bytes in set `s` that ends at `to` (exclusive),
  // not before `lo`.
  size_t runStart(RunSet s, size_t to, size_t lo);
  // From `from`, the first byte in stop set `s`, a backslash skipping itself
  // and the byte after it; kNone when the scan runs past `end` first.
  size_t escapedStop(StopSet s, size_t from, size_t end);
  // The "]" that closes the bracket opened at `open`: depth counting from 1,
  // a bracket right after a backslash not counted; kNone if the view ends
  // first. *multiLine tells whether a line feed lies between.
  size_t closingBracket(size_t open, size_t end, bool* multiLine);
  // The number of backticks from `from` on, within `end`.
  size_t tickRun(size_t from, size_t end);
  // The end of the first n backticks of the first backtick run at or after
  // `from` that holds at least n of them within `end`; kNone if there is
  // none. `from` must not lie inside a backtick run.
  size_t closingTicks(size_t from, size_t n, size_t end);
  // The end of the first "-->" whose ">" lies at `from` or later, before
  // `end`, or kNone; on a block too large for the tables, `from` (a comment
  // may close, and the comment rule scans).
  size_t commentEnd(size_t from, size_t end);
  // Whether the label that link text `text` (a view into the block right
  // after its "[", ending at a "]") makes may be one of `keys`: false only
  // when it surely is not. A short text always may; a long one is checked by
  // the hash of its folded form.
  bool mayBeKey(std::string_view text, const LabelKeys& keys);

  // Whether a tilde in [from, end) could close strikethrough: one with
  // neither white space nor an unescaped tilde before it. False says that
  // no closing run is there.
  bool mayCloseTilde(size_t from, size_t end);

  // A work buffer for building one label at a time.
  std::string& labelBuffer() { return label_; }
  // Where the inline parser keeps the offsets of the block at which a rule
  // may match, a bit each (filled before start(), kept across blocks).
  std::vector<uint64_t>& candidateBits() { return candidates_; }
  const std::vector<uint64_t>& candidateBits() const { return candidates_; }
  // The memo of the searches of one kind.
  ChainMemo& chainMemo(ChainKind kind) { return chains_[kind]; }

 private:
  // A scan looks at this many bytes by itself before it turns to the
  // allowance, and at this many times the block's length in all past its
  // windows before it turns to the tables. (The tests of the tables spend
  // the allowance with eight unclosed backticks.)
  static constexpr size_t kDirect = 32;
  static constexpr size_t kAllowance = 4;
  static constexpr std::string_view kIndexedBytes = "]`([*_\n>~";

  struct Positions {
    std::array<std::vector<uint32_t>, kIndexedBytes.size()> of;
    std::vector<uint32_t> commentEnds;  // offsets of each ">" that ends "-->"
  };
  using Runs = std::vector<std::pair<uint32_t, uint32_t>>;  // [start, end)
  using Stops = std::vector<uint32_t>;                      // first stop from each offset
  struct Brackets {
    std::vector<uint32_t> from, to;  // each "[" and "^", and its closing "]"
  };
  struct Ticks {
    std::vector<uint32_t> start, end;  // maximal backtick runs
    std::vector<uint32_t> max;         // segment tree of run lengths
    size_t leaves = 0;
  };
  struct Folded {
    std::vector<uint32_t> at;    // where each block offset lands in the folded text
    std::vector<uint64_t> hash;  // prefix hashes of the folded text
    std::vector<uint64_t> pow;   // powers of the hash base
  };

  // The end of the window a forward scan from `from` reads by itself: its
  // direct bytes and what is left of the allowance.
  size_t window(size_t from, size_t end) const {
    return usable_ && end - from > kDirect + allowance_ ? from + kDirect + allowance_ : end;
  }
  // The start of the window a backward scan ending at `to` reads by itself.
  size_t windowBack(size_t to, size_t lo) const {
    return usable_ && to - lo > kDirect + allowance_ ? to - kDirect - allowance_ : lo;
  }
  // Takes what a scan read past its direct bytes from the allowance.
  void spend(size_t bytes) {
    if (bytes > kDirect) allowance_ -= std::min(allowance_, bytes - kDirect);
  }
  unsigned char byteAt(size_t i) const { return static_cast<unsigned char>(base_[i]); }

  // The tables, each built on first use.
  const Positions& positions();
  const Runs& longRuns(RunSet s);
  const Stops& stops(StopSet s);
  const Brackets& brackets();
  const Ticks& ticks();
  const Folded& folded();

  void buildPositions(Positions& t) const;
  void buildRuns(RunSet s, Runs& t) const;
  void buildStops(StopSet s, Stops& t) const;
  void buildBrackets(Brackets& t) const;
  void buildTicks(Ticks& t) const;
  void buildFolded(Folded& t) const;
  void buildTildeClosers(std::vector<uint32_t>& t) const;
  // The run of `s` that holds offset i; i must lie in a run of at least kDirect.
  const std::pair<uint32_t, uint32_t>& longRunAt(RunSet s, size_t i);
  // The labelHash of the folded form of block[from, to), both code point
  // boundaries.
  uint64_t foldedLabelHash(size_t from, size_t to);

  const char* base_ = nullptr;
  size_t len_ = 0;
  bool usable_ = true;
  size_t allowance_ = 0;

  Lazy<Positions> positions_;
  std::array<Lazy<Runs>, kRunSets> longRuns_;
  std::array<Lazy<Stops>, kStopSets> stops_;
  Lazy<Brackets> brackets_;
  Lazy<Ticks> ticks_;
  Lazy<Folded> folded_;
  Lazy<std::vector<uint32_t>> tildeClosers_;  // the offsets mayCloseTilde looks for

  // Where the previous answers were found: queries mostly come in ascending
  // order, so the slot after the previous answer is tried first.
  std::array<size_t, kIndexedBytes.size()> positionHint_{};
  size_t bracketHint_ = 0;
  size_t tildeHint_ = 0;

  std::string label_;
  std::vector<uint64_t> candidates_;
  std::array<ChainMemo, kChainKinds> chains_;
};

// One run of such a search. Once the search is long, the offsets it passed
// are stored with its outcome, and a later search that reaches one of them
// stops there.
class Chain {
 public:
  Chain(InlineIndex& index, ChainKind kind, size_t end);

  // Records that the search resumes at `i`; true when the outcome from there
  // is known, which is then stored in *result.
  bool known(size_t i, size_t* result);
  // Stores the outcome of a long search for every offset it passed.
  void finish(size_t result);

 private:
  uint64_t key(size_t i) const { return (static_cast<uint64_t>(i) << 32) | end_; }

  bool usable_;
  ChainMemo& memo_;
  size_t end_;
};

}  // namespace md
