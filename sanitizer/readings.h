// SPDX-License-Identifier: MIT
// The parts of one document, read in order: where a part's reading by a new
// pass stands, and where the pass over the whole has to read on or the
// document has to be read again from a byte of its output.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sanitizer/policy.h"

namespace sanitizer {

// The one place that decides whether the parts' own readings stand. The
// parts of one document come in order, each with its reading by a new pass
// when one was made ahead (SanitizePart, on any thread); the output goes to
// `write` as it is decided. A part read afresh stands where the pass over
// the whole comes to rest before it (see SanitizePart). Where one does not,
// that pass, fed part by part (the follower), reads on until a part comes
// to rest. A guess over a content-skipping element left open makes the
// output wait for the end, since a later part may show it wrong; then, or
// when the follower cannot go on, the parts cannot give the output, and the
// output from byte written() on is SanitizeTo's on the whole HTML. Told
// that no part holds an end tag of a content-skipping element (SkippedEnds),
// no guess can be shown wrong, and the output goes out part by part.
class Policy::Parts {
 public:
  Parts(const Policy& p, const Write& write, SkippedEnds ends = SkippedEnds::Maybe);
  ~Parts();
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;

  // The next part; `own`: its reading made ahead, or null. False when the
  // document must be read from byte written() on instead.
  bool take(Part* own, std::string_view html, const PartPlace& at);
  // The same, the part's HTML asked of `html` (the same bytes each time)
  // only where it is read: where the part's own reading does not stand, or
  // while a guess over raw text may end in it.
  using HTMLOf = std::function<std::string_view()>;
  bool take(Part* own, const HTMLOf& html, const PartPlace& at);
  // After the last part: writes the output that waited for the end.
  void finish();
  size_t written() const noexcept { return written_; }
  // Whether a part's own reading made now would likely go unused, since
  // the pass over the whole has read on over several parts; safe from any
  // thread. (Most times it reads on over one or two: the parts made
  // meanwhile are better read as usual, on their own threads.)
  bool following() const noexcept { return following_.load(std::memory_order_relaxed); }

 private:
  class Follower;
  bool fail() {
    failed_ = true;
    return false;
  }
  void emit(std::string& out);
  // The part read by the follower; false when the parts cannot go on.
  bool follow(std::string_view html, const PartPlace& at, Part& got);
  bool mayEndRawGuess(std::string_view html) const;
  // Enough of a part's last bytes to hold the start of an end tag that
  // the next part completes.
  static constexpr size_t kTail = 16;

  const Policy& policy_;
  const Write& write_;
  const bool holdsGuess_;  // false: told that no guess can fail
  std::unique_ptr<Follower> follower_;
  std::string followed_;  // the follower's output for the part at hand
  std::atomic<bool> following_ = false;
  // The parts the follower has read on over without coming to rest, and
  // how many make it following().
  size_t followedParts_ = 0;
  static constexpr size_t kLongFollow = 2;
  bool first_ = true;
  bool failed_ = false;
  bool prevAtRest_ = false;  // the part before ended at rest
  bool prevCloses_ = false;  // ... and its HTML with a line break
  bool guessed_ = false;     // a part has ended guessing: the output waits
  uint32_t rawGuessed_ = 0;  // the raw-text elements guessed over
  size_t written_ = 0;
  std::string tail_;  // the last bytes of the part before
  std::vector<std::string> held_;
};

// One document's HTML as its renderer makes it, read as SanitizePieces
// reads the same bytes in pieces, without reading back what the renderer
// says it wrote: a tag of its own with no attributes, or text before its
// escaping (&, <, > and the double quote as character references). While
// the pass rests between tokens (every byte given read, the tokenizer at
// the start of a token in the data state, and nothing carried: no element
// skipped, waiting for its end tag to be dropped, no style or script text),
// such a tag is the token its bytes read as, and such text is the text
// token its escaped form reads as, which decodes back to it (text with a
// CR, which the tokenizer turns into a line feed, is left to it). Otherwise
// their bytes are read as any markup is. `ends`: as for SanitizePieces.
class Policy::Direct {
 public:
  Direct(const Policy& p, const Write& write, SkippedEnds ends = SkippedEnds::Maybe);
  // A part of a document (at.last, at.inside and at.insideNext say where),
  // read afresh as SanitizePart reads its HTML; part() gives the reading.
  Direct(const Policy& p, const PartPlace& at);
  ~Direct();
  Direct(const Direct&) = delete;
  Direct& operator=(const Direct&) = delete;

  void markup(std::string_view html);
  void tag(std::string_view bytes);
  // False when the text is to come as markup instead, escaped.
  bool text(std::string_view raw);
  // After the last bytes. False when, as with SanitizePieces, the output
  // from byte written() on is SanitizeTo's on the whole HTML instead.
  bool finish();
  size_t written() const noexcept;
  // For a part, after its last bytes: SanitizePart's reading of its HTML,
  // or one not ok where that may still be ok (this reading, unlike
  // SanitizePart's, does not recover from a guess that the part shows
  // wrong).
  Part part();
  // Whether the reading is inside a skipped element (whose end may not
  // come: then the part is better read from its HTML, see part()).
  bool skipping() const noexcept;
  // Whether the output waits for the end behind a guess that may still
  // fail, while the pass rests as a GuessCheck begins: the next token
  // starts in the data state, nothing but text is left unread, and no
  // element is skipped or to be read as absent.
  bool guessCheckable() const noexcept;
  // Told, where guessCheckable() was true, that a GuessCheck over the rest
  // of the HTML passed: the guess cannot fail, and the output that waited
  // goes out, then the rest as it is made.
  void guessHolds();

 private:
  struct State;
  std::string out_;  // a part's output
  Write toOut_;
  PartPlace at_;
  bool opened_ = true;
  std::unique_ptr<State> s_;
};

// Whether a guess over a content-skipping element left open can still be
// shown wrong by the rest of a document's HTML, told in the same pieces as
// a Direct reading is (markup, tag, text), from where the reading guessing
// over it rests (Direct::guessCheckable). A pass that guesses from there
// shows it wrong only at an end tag of such an element read while none is
// open, and what leads there is the tokenizer's state, the count of
// skipped elements open and the start tags still to read as absent: the
// rest of what a pass carries (containment, the end tags to drop, style or
// script text) changes only what is written. A new pass that guesses has
// the same three where the reading rests (text left unread in the data
// state ends where the next "<" begins a tag either way), so, reading the
// same bytes from there, it fails where the reading would fail. It need not
// read what cannot change them: while it rests, a tag of the renderer's own
// (no attributes, and not of an element that is skipped or switches to
// raw text) or escaped text leaves it resting, and so does the HTML of a
// range of blocks that holds no raw HTML (md::BlockRanges::mayHoldRawHTML),
// which is made of those alone; so resting() tells when they may be left
// out. Going back over a stretch left open at the end, the pass reads again
// only bytes it was given: none are left out while a stretch is open.
class Policy::GuessCheck {
 public:
  explicit GuessCheck(const Policy& p);
  ~GuessCheck();
  GuessCheck(const GuessCheck&) = delete;
  GuessCheck& operator=(const GuessCheck&) = delete;

  // Whether the check rests: escaped text, the renderer's own tags and HTML
  // without raw HTML may be left out.
  bool resting() const noexcept;
  void markup(std::string_view html);
  void tag(std::string_view bytes);
  // False when the text is to come as markup instead, escaped.
  bool text(std::string_view raw);
  // The bytes read so far, but for the tags and text left out.
  size_t read() const noexcept { return read_; }
  // After the last bytes: true when the guess cannot fail.
  bool finish();

 private:
  Write discard_;
  std::unique_ptr<Reading> reading_;
  size_t read_ = 0;
};

}  // namespace sanitizer
