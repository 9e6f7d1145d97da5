// SPDX-License-Identifier: MIT
#include "driver/filter.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "driver/direct_events.h"
#include "markdown/markdown.h"
#include "platform/ascii.h"
#include "platform/cpus.h"
#include "platform/html_tokenizer.h"
#include "platform/pages.h"
#include "platform/prefault.h"
#include "sanitizer/policies.h"
#include "sanitizer/readings.h"

namespace driver {

namespace {

// Below this much Markdown, a second thread costs more than it saves.
constexpr size_t kPipeFrom = size_t{1} << 20;
// From this much Markdown on, the one-thread route hands the renderer's
// own tags and text to the sanitizer (filterDirect), which costs about a
// quarter fewer instructions than sanitizing the whole HTML; below it, the
// direct reading's set-up costs more than it saves.
constexpr size_t kDirectFrom = size_t{4} << 10;
constexpr size_t kPipePiece = size_t{1} << 16;
// From this much Markdown on, a one-thread reading whose output waits for
// the end behind a guess checks whether the guess can fail (filterDirect),
// rendering the blocks a range of kDirectRange bytes at a time. The check
// looks at ranges of kCheckPiece bytes or more (every block, or about),
// renders those that may hold raw HTML, and gives up past a kCheckShare-th
// of the Markdown. It is off by default: on large.md it cuts the peak from
// 28.7 to 20.4 MB, but reading ahead costs a fifth more instructions and
// about 14% more CPU time than the memory it saves, and the route exists
// to be fast per core. filterCheckedTo runs it for the checks.
constexpr size_t kCheckFrom = SIZE_MAX;
constexpr size_t kDirectRange = size_t{64} << 10;
constexpr size_t kCheckPiece = 1;
constexpr size_t kCheckShare = 4;
// How much Markdown the one-thread route renders before sanitizing it: its
// HTML stays in the cache, and one string holds it.
constexpr size_t kSerialPiece = size_t{1} << 16;
// The most threads that share a large document's parts, and how many parts
// each has on average (more, smaller parts even out the threads' work and
// shorten the wait for the last one).
constexpr size_t kMostThreads = 8;
constexpr size_t kPartsPerThread = 8;
// The least Markdown in a part.
constexpr size_t kLeastPart = size_t{64} << 10;

// The policy that goes with the engine's extension set: the user-content
// policy for the exact dialect, the profile's policy with any extension on.
// Each is built once, on first use, and only read afterwards.
const sanitizer::Policy& policyFor(md::Extensions extensions) {
  if (extensions == 0) {
    static const sanitizer::Policy ugc = sanitizer::UGCPolicy();
    return ugc;
  }
  static const sanitizer::Policy gfm = sanitizer::GFMPolicy();
  return gfm;
}

// What the engine is asked for: its extension set, and the prefix of the
// footnote ids (empty: none).
struct Dialect {
  md::Extensions extensions = 0;
  std::string_view notePrefix;
};

std::vector<md::Option> engineOptions(const Dialect& dialect) {
  if (dialect.extensions == 0) return {md::WithNoExtensions()};
  std::vector<md::Option> options = {md::WithNoExtensions(),
                                     md::WithExtensions(dialect.extensions)};
  if (!dialect.notePrefix.empty()) options.push_back(md::WithFootnoteIDPrefix(dialect.notePrefix));
  return options;
}

using SkippedEnds = sanitizer::Policy::SkippedEnds;

// Whether the engine's HTML of `markdown` may hold an end tag of an element
// that the sanitizer removes with its content; None lets the sanitizer
// write the output of its guess over such an element left open as it goes,
// instead of holding it to the end in case a later end tag shows it wrong
// (only such an end tag can).
//
// An end tag is "</" and its name, the bytes up to white space, "/" or ">",
// compared after ASCII lower-casing only (a non-ASCII letter never folds
// into an ASCII one; a NUL in a name keeps it from matching); raw text and
// RCDATA end only at "</" and their element's name too. So when the HTML
// holds no "</" followed, in any case, by such a name that ends there, no
// reading of it meets such an end tag, whatever state raw HTML leaves the
// tokenizer in. And the HTML holds none when the Markdown and the footnote
// prefix hold none (Policy::mayHoldSkippedEnd), since every "<" in it is
// either the renderer's own (its tags name no such element: p, em, a, li,
// pre, code, table, section, sup, del, input...; text, code, titles and
// attribute values are escaped, and URLs percent-encoded, so that no "<" of
// theirs is written as it is) or comes from raw HTML (HTML blocks, inline
// HTML), which is copied byte for byte from the Markdown within a line, NUL
// and CR included. What the engine drops or changes around raw HTML (the
// prefixes of block quotes and list items, a paragraph line's indentation,
// spaces before a line break, line ends) it drops only next to a line end,
// which ends any tag name: it never joins "</" to a name, and a name ends
// in the HTML where it ends in the Markdown (a line end, or the end of the
// Markdown, counts as an end there). Footnote ids are the prefix and
// numbers. The parts of a document are that HTML cut up, so the same holds
// for each.
SkippedEnds skippedEnds(const sanitizer::Policy& policy, std::string_view markdown,
                        const Dialect& dialect) {
  return policy.mayHoldSkippedEnd(markdown) || policy.mayHoldSkippedEnd(dialect.notePrefix)
             ? SkippedEnds::Maybe
             : SkippedEnds::None;
}

// The engine's HTML on its way from the thread that renders it to the one
// that sanitizes it, in pieces. Strings go back and forth so that their
// memory is used again, and at most a few pieces wait: a renderer that runs
// ahead waits for the sanitizer instead of filling fresh memory (which
// costs a page fault per 4 KiB) with HTML that has long left the cache by
// the time it is read.
class Pipe {
 public:
  explicit Pipe(size_t pieceSize) : pieceSize_(pieceSize) {}

  // The renderer's piece: its bytes go in, `buf` gets a spare string.
  void put(std::string& buf) {
    std::unique_lock<std::mutex> lock(m_);
    room_.wait(lock, [this] { return full_.size() < kMostWaiting || abandoned_; });
    if (abandoned_) {
      buf.clear();
      return;
    }
    full_.push_back(std::move(buf));
    buf.clear();
    if (!spare_.empty()) {
      buf.swap(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    ready_.notify_one();
    if (buf.capacity() < pieceSize_) buf.reserve(pieceSize_ + pieceSize_ / 2);
  }
  void close() {
    std::lock_guard<std::mutex> lock(m_);
    closed_ = true;
    ready_.notify_one();
  }
  // The next piece into `piece` (whose string is kept as a spare); false
  // once the pipe is closed and empty.
  bool take(std::string& piece) {
    std::unique_lock<std::mutex> lock(m_);
    ready_.wait(lock, [this] { return !full_.empty() || closed_; });
    if (full_.empty()) return false;
    piece.clear();
    spare_.push_back(std::move(piece));
    piece = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    room_.notify_one();
    return true;
  }
  // No more pieces will be taken: the renderer's later ones are dropped.
  void abandon() {
    std::lock_guard<std::mutex> lock(m_);
    abandoned_ = true;
    full_.clear();
    room_.notify_one();
  }

 private:
  static constexpr size_t kMostWaiting = 8;
  const size_t pieceSize_;
  std::mutex m_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::string> full_;
  std::vector<std::string> spare_;
  bool closed_ = false;
  bool abandoned_ = false;
};

// The output from byte `skip` on, handed to `write`.
class Skipping {
 public:
  Skipping(size_t skip, const std::function<void(std::string_view)>& write)
      : skip_(skip), write_(write) {}
  void operator()(std::string_view piece) {
    if (skip_ >= piece.size()) {
      skip_ -= piece.size();
      return;
    }
    write_(piece.substr(skip_));
    skip_ = 0;
  }

 private:
  size_t skip_;
  const std::function<void(std::string_view)>& write_;
};

// The engine's HTML made whole, then sanitized, the first `skip` bytes of
// the output left out. `owned`: the Markdown, to let go once converted.
void filterWhole(std::string_view markdown, std::string* owned, const Dialect& dialect, size_t skip,
                 const std::function<void(std::string_view)>& write) {
  std::string html = md::Run(markdown, engineOptions(dialect));
  if (owned != nullptr) std::string().swap(*owned);
  if (skip == 0) {
    policyFor(dialect.extensions).SanitizeTo(html, write);
  } else {
    policyFor(dialect.extensions).SanitizeTo(html, Skipping(skip, write));
  }
}

// The engine's HTML, after the block phase (`blocks`), rendered on a
// second thread and sanitized on this one as it comes.
void filterPiped(std::string_view markdown, std::string* owned, const Dialect& dialect,
                 size_t pieceSize, const md::BlockRanges& blocks,
                 const std::function<void(std::string_view)>& write) {
  Pipe pipe(pieceSize);
  std::thread engine;
  try {
    engine = std::thread([&] {
      const std::function<void(std::string&)> put = [&pipe](std::string& buf) { pipe.put(buf); };
      std::string buf;
      buf.reserve(pieceSize + pieceSize / 2);
      blocks.render(blocks.whole(), buf, &put, pieceSize);
      if (!buf.empty()) put(buf);
      pipe.close();
    });
  } catch (const std::system_error&) {
    // No thread to be had (a limit on processes or memory): one thread
    // does it all.
    filterWhole(markdown, owned, dialect, 0, write);
    return;
  }
  size_t written = 0;
  const sanitizer::Policy& policy = policyFor(dialect.extensions);
  const bool whole = policy.SanitizePieces([&pipe](std::string& piece) { return pipe.take(piece); },
                                           write, &written, skippedEnds(policy, markdown, dialect));
  pipe.abandon();
  engine.join();
  // Rarely, the pass cannot follow the pieces (a content-skipping element
  // that it took for unclosed is closed after all): the whole route gives
  // the rest of the output.
  if (!whole) filterWhole(markdown, owned, dialect, written, write);
}

// Whether the text of a block may give raw HTML that takes a resting
// sanitizer::Policy::GuessCheck out of rest. In the data state, where a
// resting check is, the tokenizer reads a "<" followed by neither a letter
// nor "/", "!" or "?" as text, and "<!--" as a comment that ends at the
// next "-->" or before; a "<" that begins a tag that ends at the next ">"
// (no other "<" between) it reads as that tag, which it knows once it has
// read those bytes alone. Those leave it in the data state, and a check at
// rest, unless the tag is a start tag that switches to raw text or an end
// tag of a content-skipping element. The text of an HTML block is written
// as it is, so that each "<" in it that begins a token is read so when the
// check rests before the block; in inline text, each "<" either begins raw
// HTML that is so read, whose span is that tag or comment (or a longer
// one, whose every "<" is looked at too), or is written escaped. Any other
// "<" counts. Each tag is read once, so the scan is linear.
class RawScan {
 public:
  explicit RawScan(const sanitizer::Policy& policy) : policy_(policy) {}

  bool mayUnsettle(std::string_view text) {
    size_t comment = 0;  // the end of a comment ("-->") found last
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
      if (i + 1 == text.size()) return true;
      const char c = text[i + 1];
      if (c == '!' && text.substr(i).starts_with("<!--")) {
        // Found once for all the comments that it may end.
        if (comment < i + 2) comment = text.find("-->", i + 2);
        if (comment == std::string_view::npos) return true;
        continue;
      }
      if (c != '/' && !platform::isAsciiAlpha(c)) {
        if (c == '!' || c == '?') return true;
        continue;
      }
      const size_t close = text.find('>', i);
      if (close == std::string_view::npos) return true;
      const std::string_view tag = text.substr(i, close + 1 - i);
      if (tag.find('<', 1) != std::string_view::npos || !settles(tag)) return true;
    }
    return false;
  }

 private:
  // Whether `tag`, read from the data state, is one start or end tag that
  // leaves a resting check resting.
  bool settles(std::string_view tag) {
    z_.Reset(tag);
    const platform::Token& t = z_.Next();
    if (z_.Offset() != tag.size() || !z_.AtTokenStart()) return false;
    switch (t.Type) {
      case platform::TokenType::StartTag:
      case platform::TokenType::SelfClosingTag:
        return !platform::switchesToRawText(t.Data);
      case platform::TokenType::EndTag:
        return !policy_.skipsContent(t.Data);
      default:
        return false;
    }
  }

  const sanitizer::Policy& policy_;
  platform::HtmlTokenizer z_{{}};
};

// Whether the HTML of the blocks from `begin` on cannot show wrong the
// guess of a reading that rests before them (sanitizer::Policy::GuessCheck):
// the blocks are rendered for the check, but for those whose HTML can only
// be the renderer's own tags, its escaped text and raw tags that leave the
// check resting (RawScan), which the check leaves out while it rests.
// False too when the check would render more than `budget` bytes of
// Markdown text.
bool guessCannotFail(const sanitizer::Policy& policy, const md::BlockRanges& blocks,
                     const md::BlockRanges::Range& begin, size_t budget) {
  sanitizer::Policy::GuessCheck check(policy);
  ReadingEvents<sanitizer::Policy::GuessCheck> events(check);
  RawScan scan(policy);
  std::string rest;
  size_t rendered = 0;
  bool within = true;
  blocks.cutFrom(begin, kCheckPiece, [&](const md::BlockRanges::Range& r) {
    size_t weight = 0;
    bool raw = false;
    blocks.eachText(r, [&](std::string_view text) {
      weight += text.size();
      raw = raw || scan.mayUnsettle(text);
    });
    if (!raw && rest.empty() && check.resting()) return true;
    rendered += weight;
    if (rendered > budget) {
      within = false;
      return false;
    }
    blocks.renderAhead(r, rest, events);
    events.markup(rest);
    return true;
  });
  return within && check.finish();
}

// When a one-thread reading checks its guess (see filterDirect).
struct GuessChecking {
  size_t from = kCheckFrom;     // the least Markdown
  size_t range = kDirectRange;  // the Markdown rendered between two chances
  size_t share = kCheckShare;   // the check gives up past this share of it
  Checked* checked = nullptr;   // how it went
};

// The engine's HTML, after the block phase (`blocks`), rendered on this
// thread and sanitized as it is made, the renderer's own tags and text
// taken as what they are instead of read back (sanitizer::Policy::Direct).
//
// When the Markdown may hold an end tag of a content-skipping element, and
// the reading guesses over such an element left open, its output waits for
// the end (see skippedEnds). With `checking` on for the Markdown's size
// (by default it is not: kCheckFrom), the blocks are then rendered a range
// at a time, and at the first range's end where the reading rests
// guessing, a check of the blocks to come (guessCannotFail) may show that
// the guess cannot fail: the output then goes out as it is made.
void filterDirect(std::string_view markdown, std::string* owned, const Dialect& dialect,
                  const md::BlockRanges& blocks, const std::function<void(std::string_view)>& write,
                  const GuessChecking& checking = {}) {
  size_t written = 0;
  {
    const sanitizer::Policy& policy = policyFor(dialect.extensions);
    const SkippedEnds ends = skippedEnds(policy, markdown, dialect);
    sanitizer::Policy::Direct direct(policy, write, ends);
    DirectEvents events(direct);
    std::string rest;
    std::vector<md::BlockRanges::Range> ranges;
    if (ends == SkippedEnds::Maybe && markdown.size() >= checking.from) {
      ranges = blocks.cut(checking.range);
    }
    if (ranges.size() < 2) {
      blocks.render(blocks.whole(), rest, events);
    } else {
      bool checked = false;
      for (size_t k = 0; k < ranges.size(); ++k) {
        blocks.render(ranges[k], rest, events);
        events.markup(rest);
        if (checked || k + 1 == ranges.size() || !direct.guessCheckable()) continue;
        checked = true;
        if (guessCannotFail(policy, blocks, ranges[k + 1], markdown.size() / checking.share)) {
          direct.guessHolds();
          if (checking.checked != nullptr) checking.checked->held = true;
        }
      }
    }
    events.markup(rest);
    if (direct.finish()) return;
    written = direct.written();
  }
  if (checking.checked != nullptr) checking.checked->fellBack = true;
  // As on the pipe: the pass could not follow the pieces.
  filterWhole(markdown, owned, dialect, written, write);
}

// The engine's HTML, after the block phase (`blocks`), rendered on this
// thread a few blocks at a time into one reused string and sanitized as it
// comes: no second thread, and no intermediate HTML of the whole document
// to fault in. `pieceWeight`: about how much Markdown each piece covers.
void filterSerial(std::string_view markdown, std::string* owned, const Dialect& dialect,
                  size_t pieceWeight, const md::BlockRanges& blocks,
                  const std::function<void(std::string_view)>& write) {
  std::vector<md::BlockRanges::Range> ranges = blocks.cut(pieceWeight);
  if (ranges.empty()) ranges.push_back(blocks.whole());
  size_t k = 0;
  const auto next = [&](std::string& piece) {
    piece.clear();
    while (k < ranges.size() && piece.empty()) blocks.render(ranges[k++], piece);
    return !piece.empty();
  };
  size_t written = 0;
  const sanitizer::Policy& policy = policyFor(dialect.extensions);
  if (policy.SanitizePieces(next, write, &written, skippedEnds(policy, markdown, dialect))) return;
  // As on the pipe: the pass could not follow the pieces.
  filterWhole(markdown, owned, dialect, written, write);
}

// A large document on up to `threads` threads, after the block phase, cut
// into parts (md::BlockRanges::cut): each part is rendered and sanitized on
// its own by whichever thread takes it (sanitizer::Policy::SanitizePart),
// while the first thread hands the parts in order to a
// sanitizer::Policy::Parts, which writes the output or says where the whole
// route must start over.
class PartsRoute {
 public:
  PartsRoute(std::string_view markdown, const md::BlockRanges& blocks,
             std::vector<md::BlockRanges::Range> ranges, size_t threads,
             const sanitizer::Policy& policy, SkippedEnds ends,
             const std::function<void(std::string_view)>& write)
      : markdown_(markdown),
        blocks_(blocks),
        ranges_(std::move(ranges)),
        slots_(ranges_.size()),
        // Parts are made at most this many past the first not yet written,
        // so that finished parts do not pile up in memory.
        window_(threads + 2),
        policy_(policy),
        parts_(policy_, write, ends) {}

  // False when the output from byte written() on is the whole route's.
  bool run(size_t threads);
  size_t written() const noexcept { return parts_.written(); }

 private:
  struct Slot {
    std::optional<PartHTML> html;  // until the part is written
    std::optional<sanitizer::Policy::Part> part;
    bool done = false;
  };

  sanitizer::Policy::PartPlace place(size_t k, PartHTML* html) const;
  void make(size_t k);
  std::optional<size_t> take();
  void waitFor(size_t k);
  bool writeInOrder();

  const std::string_view markdown_;
  const md::BlockRanges& blocks_;
  const std::vector<md::BlockRanges::Range> ranges_;
  std::vector<Slot> slots_;
  const size_t window_;
  const sanitizer::Policy& policy_;
  sanitizer::Policy::Parts parts_;
  std::mutex m_;
  std::condition_variable ready_;  // a part is done
  std::condition_variable room_;   // a part is written, or the end
  size_t next_ = 0;                // the next part to make
  size_t writing_ = 0;             // the part being written
  bool stop_ = false;
};

// Renders `r` into `html` a piece at a time. One part may be most of the
// document (one huge block): its room grows as platform::appendLarge grows
// it, where a string's own growth would fault every step in small pages.
void renderLarge(const md::BlockRanges& blocks, const md::BlockRanges::Range& r,
                 std::string& html) {
  std::string piece;
  const std::function<void(std::string&)> take = [&html](std::string& p) {
    platform::appendLarge(html, p);
    p.clear();
  };
  blocks.render(r, piece, &take, kPipePiece);
  take(piece);
}

// Where part `k` stands; with its HTML (`html`), how that HTML meets its
// neighbours.
sanitizer::Policy::PartPlace PartsRoute::place(size_t k, PartHTML* html) const {
  const bool last = k + 1 == ranges_.size();
  return {last, ranges_[k].inside, last ? std::string_view() : ranges_[k + 1].inside,
          html != nullptr && html->opens(), html != nullptr && html->closes()};
}

// Renders part `k` and, unless the pass over the whole is reading on
// (which would most likely leave it unused), reads it afresh: as it is
// rendered, the renderer's own tags and text taken as what they are
// (sanitizer::Policy::Direct), or, where that reading does not stand or is
// abandoned (PartEvents), from its HTML.
void PartsRoute::make(size_t k) {
  Slot s;
  PartHTML& html = s.html.emplace(markdown_);
  if (parts_.following()) {
    renderLarge(blocks_, ranges_[k], html.made());
  } else {
    const sanitizer::Policy::PartPlace at = place(k, nullptr);
    sanitizer::Policy::Direct direct(policy_, at);
    PartEvents events(direct, html);
    std::string rest;
    blocks_.render(ranges_[k], rest, events);
    events.markup(rest);
    if (!events.abandoned()) s.part = direct.part();
    if (!s.part.has_value() || !s.part->ok) {
      s.part = policy_.SanitizePart(html.html(), place(k, &html));
    }
  }
  bool awaited = false;
  {
    std::lock_guard<std::mutex> lock(m_);
    s.done = true;
    slots_[k] = std::move(s);
    awaited = k == writing_;
  }
  // Only the first thread waits for a part, and only for the next to write.
  if (awaited) ready_.notify_one();
}

// The next part to make, once there is one within the window; none when
// there will be none.
std::optional<size_t> PartsRoute::take() {
  std::unique_lock<std::mutex> lock(m_);
  const auto open = [&] { return next_ < writing_ + window_; };
  room_.wait(lock, [&] { return stop_ || next_ >= ranges_.size() || open(); });
  if (stop_ || next_ >= ranges_.size() || !open()) return std::nullopt;
  return next_++;
}

// Until part `k` is done; this thread makes it when no other has begun
// it. It makes no other part: while it did, the parts done after `k`
// would wait to be written, and with them the window for new parts.
void PartsRoute::waitFor(size_t k) {
  std::unique_lock<std::mutex> lock(m_);
  if (slots_[k].done) return;
  if (next_ == k && !stop_) {
    ++next_;
    lock.unlock();
    make(k);
    return;
  }
  ready_.wait(lock, [&] { return slots_[k].done; });
}

bool PartsRoute::writeInOrder() {
  for (size_t k = 0; k < ranges_.size(); ++k) {
    waitFor(k);
    Slot& s = slots_[k];
    sanitizer::Policy::Part* own = s.part.has_value() ? &*s.part : nullptr;
    PartHTML& html = *s.html;
    if (!parts_.take(
            own, [&html] { return html.html(); }, place(k, &html)))
      return false;
    s.html.reset();
    s.part.reset();
    {
      std::lock_guard<std::mutex> lock(m_);
      writing_ = k + 1;
    }
    // One more part may be made: one thread that waits for room is enough.
    room_.notify_one();
  }
  parts_.finish();
  return true;
}

bool PartsRoute::run(size_t threads) {
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads && t < ranges_.size(); ++t) {
    try {
      pool.emplace_back([this] {
        while (const std::optional<size_t> k = take()) make(*k);
      });
    } catch (const std::system_error&) {
      break;  // this thread and those made so far do the work
    }
  }
  const bool whole = writeInOrder();
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& t : pool) t.join();
  return whole;
}

// The block phase, then the parts on up to `threads` threads; a document
// that makes only one part goes through the pipe. `partWeight`: 0 for the
// usual size.
void filterParts(std::string_view markdown, std::string* owned, const Dialect& dialect,
                 size_t threads, size_t partWeight,
                 const std::function<void(std::string_view)>& write) {
  std::unique_ptr<md::BlockRanges> blocks;
  {
    // A helper faults in the tree's next chunk while the block phase fills
    // the current one.
    platform::Prefaulter prefault;
    blocks = std::make_unique<md::BlockRanges>(markdown, &prefault, dialect.extensions,
                                               dialect.notePrefix);
  }
  if (partWeight == 0) {
    partWeight =
        std::max(kLeastPart, markdown.size() / (std::max<size_t>(threads, 1) * kPartsPerThread));
  }
  if (threads < 2) {
    filterDirect(markdown, owned, dialect, *blocks, write);
    return;
  }
  std::vector<md::BlockRanges::Range> ranges = blocks->cut(partWeight);
  if (ranges.size() < 2) {
    filterPiped(markdown, owned, dialect, kPipePiece, *blocks, write);
    return;
  }
  size_t written = 0;
  {
    const sanitizer::Policy& policy = policyFor(dialect.extensions);
    PartsRoute route(markdown, *blocks, std::move(ranges), threads, policy,
                     skippedEnds(policy, markdown, dialect), write);
    if (route.run(threads)) return;
    written = route.written();
  }
  blocks.reset();
  filterWhole(markdown, owned, dialect, written, write);
}

// The threads a conversion takes: as asked, or for 0 as many as the
// process may run on, at most kMostThreads.
size_t threadsToUse(size_t asked) {
  return std::clamp<size_t>(asked == 0 ? platform::usableCPUs() : asked, 1, kMostThreads);
}

// One thread, or a document too small to share out: on the calling thread
// alone, all but the smallest without the HTML held whole (filterDirect). The
// CPU count is read only for a large one.
void filterAny(std::string_view markdown, std::string* owned, const Settings& settings,
               const std::function<void(std::string_view)>& write) {
  const size_t threads =
      settings.threads == 1 || markdown.size() < kPipeFrom ? 1 : threadsToUse(settings.threads);
  const Dialect dialect{settings.extensions, settings.footnotePrefix};
  if (threads >= 2) {
    filterParts(markdown, owned, dialect, threads, 0, write);
  } else if (markdown.size() >= kDirectFrom) {
    const md::BlockRanges blocks(markdown, nullptr, dialect.extensions, dialect.notePrefix);
    filterDirect(markdown, owned, dialect, blocks, write);
  } else {
    filterWhole(markdown, owned, dialect, 0, write);
  }
}

}  // namespace

std::string filter(std::string_view markdown, uint32_t extensions,
                   std::string_view footnotePrefix) {
  std::string html = md::Run(markdown, engineOptions({extensions, footnotePrefix}));
  return policyFor(extensions).SanitizeBytes(html);
}

std::string engine(std::string_view markdown, uint32_t extensions,
                   std::string_view footnotePrefix) {
  return md::Run(markdown, engineOptions({extensions, footnotePrefix}));
}

std::string sanitize(std::string_view html, uint32_t extensions) {
  return policyFor(extensions).SanitizeBytes(html);
}

void filterTo(std::string_view markdown, const std::function<void(std::string_view)>& write,
              const Settings& settings) {
  filterAny(markdown, nullptr, settings, write);
}

void filterTo(std::string&& markdown, const std::function<void(std::string_view)>& write,
              const Settings& settings) {
  filterAny(markdown, &markdown, settings, write);
}

void filterSerialTo(std::string_view markdown, bool direct,
                    const std::function<void(std::string_view)>& write, uint32_t extensions) {
  const md::BlockRanges blocks(markdown, nullptr, extensions);
  if (direct) {
    filterDirect(markdown, nullptr, {extensions, {}}, blocks, write);
  } else {
    filterSerial(markdown, nullptr, {extensions, {}}, kSerialPiece, blocks, write);
  }
}

Checked filterCheckedTo(std::string_view markdown, size_t rangeWeight,
                        const std::function<void(std::string_view)>& write, uint32_t extensions) {
  const md::BlockRanges blocks(markdown, nullptr, extensions);
  Checked checked;
  filterDirect(markdown, nullptr, {extensions, {}}, blocks, write, {0, rangeWeight, 1, &checked});
  return checked;
}

void filterPipedTo(std::string_view markdown, size_t pieceSize,
                   const std::function<void(std::string_view)>& write, uint32_t extensions) {
  const md::BlockRanges blocks(markdown, nullptr, extensions);
  filterPiped(markdown, nullptr, {extensions, {}}, pieceSize, blocks, write);
}

void filterPartsTo(std::string_view markdown, size_t threads, size_t partWeight,
                   const std::function<void(std::string_view)>& write, uint32_t extensions) {
  filterParts(markdown, nullptr, {extensions, {}}, threads, partWeight, write);
}

size_t usableCPUs() { return platform::usableCPUs(); }

}  // namespace driver
