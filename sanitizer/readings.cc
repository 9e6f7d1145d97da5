// SPDX-License-Identifier: MIT
// The readings of the sanitizing pass: over a whole input, forking at an
// unclosed content-skipping element; over pieces as they come; and over the
// parts of a document (readings.h), each read afresh and taken in order.
#include "sanitizer/readings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/html_canonical.h"
#include "platform/html_tokenizer.h"
#include "platform/name_key.h"
#include "platform/pages.h"
#include "platform/unicode.h"
#include "sanitizer/contain.h"
#include "sanitizer/policy.h"
#include "sanitizer/sanitize.h"

namespace sanitizer {
namespace {

using platform::Token;
using platform::TokenType;

}  // namespace

std::string Policy::SanitizeBytes(std::string_view b) const {
  if (platform::trimWhiteSpace(b).empty()) return std::string(b);
  return sanitize(b);
}

void Policy::SanitizeTo(std::string_view b, const Write& write) const {
  if (platform::trimWhiteSpace(b).empty()) {
    write(b);
    return;
  }
  const std::string rest = run(b, &write);
  if (!rest.empty()) write(rest);
}

std::string Policy::sanitize(std::string_view r) const { return run(r, nullptr); }

std::string Policy::sanitizeForking(std::string_view r, bool forks, size_t forkSpacing) const {
  return run(r, nullptr, forks, forkSpacing);
}

// A tokenizer and a pass reading its tokens; copied whole when the pass
// forks (see run).
struct Policy::Reader {
  Reader(const Policy& p, std::string_view input) : z(input), pass(p, z) {}
  Reader(const Reader& o) : z(o.z), pass(o.pass) { pass.z = &z; }
  Reader& operator=(const Reader&) = delete;

  // What a copy costs beyond its fixed part.
  size_t copyCost() const noexcept {
    return z.MemoBytes() + pass.carried.closingTagToSkipStack.size() + pass.undo.size() +
           pass.carried.openSkipStarts.size() + pass.carried.ignored.size() + pass.contain.depth();
  }

  platform::HtmlTokenizer z;
  Pass pass;
};

namespace {

constexpr size_t kPiece = size_t{1} << 16;
constexpr size_t kHeldBlock = size_t{8} << 20;

}  // namespace

// One sanitizing of one document, over the whole of it at once (run) or
// over pieces as they come (SanitizePieces), when the tokenizer reads a
// partial input and stops where more bytes could still change a token.
//
// With `write`, the output goes out whenever a piece of kPiece bytes is
// ready, except inside a skipped stretch, where going back may still cut
// the buffer down to where the stretch began.
//
// A content-skipping element that is never closed sends the pass back to
// it at the end, and everything after it is read twice. So at the start
// tag of such a stretch (raw text excepted) the pass forks: the reader in
// charge reads on as if that element and every later one like it were
// absent, which is what going back at the end comes to when none of them
// is closed, and its output is held; the other reads the tag and waits. At
// an end tag that would have closed one of them, the guess is wrong: the
// waiting reader takes over from the tag, as if there had been no fork.
// Fed by pieces, no reader waits (it would need every byte from the tag
// on): a wrong guess ends the reading, and the caller starts over. Told
// that no end tag of a content-skipping element will come (SkippedEnds),
// the reading knows the guess right, and writes its output as it goes.
struct Policy::Reading {
  Reading(const Policy& p, const Write* w, bool forksOn, size_t spacing, bool waits)
      : policy(p), write(w), forks(forksOn), waitAtForks(waits), forkSpacing(spacing) {}

  const Policy& policy;
  const Write* write;
  const bool forks;
  const bool waitAtForks;
  const size_t forkSpacing;
  bool failed = false;  // a guess was wrong and no reader waited
  size_t written = 0;   // with `write`: how many bytes have gone out
  std::string_view in;  // the bytes to read: the whole input, or `own`
  std::string own;      // fed by pieces: those not yet let go
  size_t base = 0;      // fed by pieces: how many were let go before `own`
  std::string done;     // without `write`: the output from before a fork
  // While guessing: the output so far, in large blocks, each one reserved
  // once and asked to be backed by large pages: the held output can be most
  // of the document, and filling fresh memory 4 KiB page by page costs more
  // in faults than the copy into a block. Blocks rather than one buffer,
  // which would copy everything at each doubling.
  std::vector<platform::LargeBlock> held;
  size_t heldBlock = kHeldBlock;  // the room of each block
  bool holdsGuess = true;         // false: the guess cannot fail

  void hold(std::string& b) {
    if (held.empty() || held.back().room() < b.size()) {
      held.emplace_back(std::max(heldBlock, b.size()));
    }
    held.back().append(b);
    b.clear();
  }
  std::unique_ptr<Reader> cur;
  std::unique_ptr<Reader> waiting;
  size_t lastFork = 0;
  bool forked = false;

  void start(std::string_view input, bool partial) {
    in = input;
    cur = std::make_unique<Reader>(policy, in);
    cur->z.SetPartial(partial);
  }
  // A reading fed by pieces; `ends` says whether a guess may fail.
  void startPieces(SkippedEnds ends) {
    holdsGuess = ends == SkippedEnds::Maybe;
    start({}, true);
    cur->pass.buff.reserve(2 * kPiece + 16);
  }

  void emit(std::string_view b) {
    if (b.empty()) return;
    if (write != nullptr) {
      (*write)(b);
      written += b.size();
    } else {
      done += b;
    }
  }
  void emit(std::string& b) {
    emit(std::string_view(b));
    b.clear();
  }

  // Whether the start tag `t` just read begins a stretch to guess over.
  bool forksAt(const Token& t) {
    Pass& pass = cur->pass;
    if (!forks || pass.guessing || t.Type != TokenType::StartTag) return false;
    if (pass.carried.skippingElementsCount != 0 ||
        pass.carried.nextIgnored != pass.carried.ignored.size())
      return false;
    const size_t at = base + cur->z.TokenStart();
    if (forked && at - lastFork < forkSpacing) return false;
    if (cur->copyCost() > (at - lastFork) / 4 + 4096) return false;
    const Pass::Element e = pass.element(t);
    return e.attrs == nullptr && e.skipsContent && !platform::switchesToRawText(t.Data);
  }

  void fork(const Token& t) {
    emit(cur->pass.buff);
    lastFork = base + cur->z.TokenStart();
    forked = true;
    if (waitAtForks) {
      waiting = std::make_unique<Reader>(*cur);
      (void)waiting->pass.token(t);
    }
    cur->pass.guessing = true;
  }

  // Reads the tokens of `in`: to the end when `final`, else as far as they
  // are certain. False on a tokenizer error, which empties the output, and
  // when the reading has failed.
  bool read(bool final) {
    for (;;) {
      platform::HtmlTokenizer& z = cur->z;
      Pass& pass = cur->pass;
      z.KeepText(!pass.carried.skipElementContent);
      const Token& t = z.Next();
      if (t.Type == TokenType::End) {
        if (t.Reason == platform::EndReason::More) return true;
        if (t.Reason != platform::EndReason::Eof) return false;
        if (!pass.carried.skipElementContent) return true;
        pass.reopenStretch();
        continue;
      }
      if (forksAt(t)) {
        fork(t);
        continue;
      }
      (void)pass.token(t);
      if (pass.guessFailed) {
        if (waiting == nullptr) {
          failed = true;
          return false;
        }
        cur = std::move(waiting);
        cur->z.Extend(in);
        cur->z.SetPartial(!final);
        held.clear();
        continue;
      }
      release();
    }
  }

  // After a token: a piece of output that is ready goes out, or is held
  // while a guess that may still fail is on. Inline: it runs after every
  // token, and a call there costs a percent of the whole filter.
  [[gnu::always_inline]] void release() {
    Pass& pass = cur->pass;
    if (pass.buff.size() < kPiece || pass.carried.skippingElementsCount != 0) return;
    if (pass.guessing && holdsGuess) {
      hold(pass.buff);
    } else if (write != nullptr) {
      emit(pass.buff);
    }
  }

  // Fed by pieces: `piece` joins what is waiting to be read.
  void add(std::string_view piece) {
    own += piece;
    in = own;
    cur->z.Extend(in);
    if (waiting != nullptr) waiting->z.Extend(in);
  }

  // Fed by pieces: the bytes read so far are let go when nothing can need
  // them again (no going back, the next token starting afresh), so that
  // they do not pile up.
  void letGo() {
    const size_t read = cur->z.Offset();
    if (waiting != nullptr || read < kPiece || cur->pass.carried.skippingElementsCount != 0 ||
        !cur->z.AtTokenStart()) {
      return;
    }
    base += read;
    own.erase(0, read);
    in = own;
    cur->z.Reset(in);
  }

  // Whether the reading of a part that ends `in` has come to rest there
  // (see SanitizePart): only newlines are left to read, which begin a
  // text run, and nothing carries over but the element `inside` left open
  // (none when empty).
  bool atRest(std::string_view inside) {
    Pass& pass = cur->pass;
    const bool open = inside.empty() ? pass.contain.depth() == 0
                                     : pass.contain.holdsOnly(pass.contain.idOf(inside));
    return open && cur->z.AtTokenStart() &&
           in.find_first_not_of('\n', cur->z.Offset()) == std::string_view::npos &&
           pass.carried == Pass::Carried{};
  }

  // Whether the pass rests as a guess check begins or leaves bytes out
  // (see GuessCheck): the next token starts in the data state with no "<"
  // left unread, no element is skipped, and none is to be read as absent.
  bool restsForGuessCheck() const noexcept {
    if (failed || waiting != nullptr) return false;
    const Reader& r = *cur;
    return r.z.AtTokenStart() && in.find('<', r.z.Offset()) == std::string_view::npos &&
           r.pass.carried.skippingElementsCount == 0 &&
           r.pass.carried.nextIgnored == r.pass.carried.ignored.size();
  }

  // At the end of a part that is not the last: a skipped stretch still open
  // is guessed never to close, and read as at the end of the input (again
  // for each stretch that the reading then leaves open); in raw text, the
  // guess also fails on bytes that would end it, whatever they are read as
  // afresh. False when the reading fails.
  bool guessAtPartEnd(Part& part) {
    while (cur->pass.carried.skipElementContent) {
      part.rawGuess |= cur->z.RawTextBit();
      part.guessing = true;
      cur->pass.reopenStretch();
      if (!read(false)) return false;
    }
    return true;
  }

  // At the end of a part that is not the last: whether the reading has
  // come to rest there, leaving open alone `insideNext`, once skipped
  // stretches are guessed over (see guessAtPartEnd); `part` says how.
  bool restsAtPartEnd(Part& part, std::string_view insideNext) {
    if (!guessAtPartEnd(part)) return false;
    part.atRest = atRest(insideNext);
    return part.atRest;
  }

  // Records in `part` that it was read, and how the reading ended.
  void settle(Part& part) const {
    part.ok = true;
    part.guessing = part.guessing || cur->pass.guessing;
    part.strayEnd = cur->pass.strayEnd;
  }

  // Opens `inside` as the start tag of an allowed element without
  // attributes opens it; false if the policy would not write such a tag.
  bool openFirst(std::string_view inside) {
    if (inside.empty()) return true;
    Pass& pass = cur->pass;
    const Pass::Element e = pass.lookUp(inside);
    if (e.attrs == nullptr || !e.allowNoAttrs) return false;
    std::string none;
    return pass.contain.startTag(e.id, none) == Containment::Write::Open && none.empty();
  }

  // The rest of the output, once everything is read; `closing`: with the
  // end tags of what is still open, as at the end of a document.
  std::string finish(bool closing = true) {
    Pass& pass = cur->pass;
    if (closing) pass.contain.finish(pass.buff);
    for (const platform::LargeBlock& block : held) emit(block.view());
    held.clear();
    if (write == nullptr && done.empty()) return std::move(pass.buff);
    emit(pass.buff);
    return std::move(done);
  }
};

// With `write`, what is left of the output is returned.
std::string Policy::run(std::string_view r, const Write* write, bool forks,
                        size_t forkSpacing) const {
  Reading reading(*this, write, forks, forkSpacing, true);
  reading.heldBlock = std::min(kHeldBlock, r.size() + r.size() / 16 + 16);
  reading.start(r, false);
  // The output is about as long as the input; a little room for added rel
  // attributes avoids a last doubling.
  reading.cur->pass.buff.reserve(write != nullptr ? std::min(r.size(), 2 * kPiece) + 16
                                                  : r.size() + r.size() / 16 + 16);
  if (!reading.read(true)) return {};
  return reading.finish();
}

namespace {

// Whether `b` holds an ASCII byte that is not white space: input that does
// is not left unchanged as only white space.
bool settlesWhite(std::string_view b) {
  for (char c : b) {
    if (static_cast<unsigned char>(c) < 0x80 &&
        !platform::trimWhiteSpace(std::string_view(&c, 1)).empty()) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool Policy::SanitizePieces(const Next& next, const Write& write, size_t* written,
                            SkippedEnds ends) const {
  Reading reading(*this, &write, true, kForkSpacing, false);
  reading.startPieces(ends);
  // Input that is only white space comes back unchanged: nothing is read
  // until an ASCII byte that is not white space has come, and at the end
  // the rule decides.
  bool white = true;
  std::string piece;
  while (next(piece)) {
    reading.add(piece);
    if (white && !settlesWhite(piece)) continue;
    white = false;
    if (!reading.read(false) && reading.failed) break;
    reading.letGo();
  }
  if (white && platform::trimWhiteSpace(reading.own).empty()) {
    if (!reading.own.empty()) write(reading.own);
    return true;
  }
  if (!reading.failed) {
    reading.cur->z.SetPartial(false);
    if (reading.read(true)) (void)reading.finish();
  }
  if (written != nullptr) *written = reading.written;
  return !reading.failed;
}

struct Policy::Direct::State {
  State(const Policy& p, const Write& w, SkippedEnds ends)
      : reading(p, &w, true, kForkSpacing, false), write(w) {
    reading.startPieces(ends);
  }

  // What a tag of the renderer's own does to a pass at rest, decided once
  // per tag as Pass::token would decide it there (nothing carried: no
  // element skipped or waiting for its end tag to be dropped, no style or
  // script text). A tag that would change what the pass carries is read
  // by the pass itself.
  enum class Act : uint8_t {
    Read,   // Pass::token: it carries something on, or it is not a tag
    Open,   // an allowed start or self-closing tag: containment decides
    Close,  // an allowed end tag: containment writes what it closes
    Space,  // a tag of an element not allowed: removed
  };

  // The token that a tag's bytes read as, found once per tag.
  struct Known {
    std::string bytes;
    std::string name;
    platform::NameKey key;
    TokenType type = TokenType::End;  // End: the bytes are not one such tag
    // The tag may begin a skipped stretch, or a guess over one: it is left
    // to the reading of bytes (read()), which forks there.
    bool skips = false;
    Act act = Act::Read;
    uint32_t id = 0;     // Open, Close: the element's containment id
    std::string open;    // Open: the canonical tag for a tag that opens
    std::string asVoid;  // Open: ... and for one of a void element
  };
  const Known& known(std::string_view bytes) {
    // The renderer's tags are constants: most are found by where they are.
    Recent& slot = recent[(reinterpret_cast<uintptr_t>(bytes.data()) >> 3) % recent.size()];
    if (slot.known != nullptr && slot.at == bytes.data() && slot.known->bytes == bytes) {
      return *slot.known;
    }
    const Known& k = lookUp(bytes);
    slot = {bytes.data(), &k};
    return k;
  }
  const Known& lookUp(std::string_view bytes) {
    if (const Known* k = tags.find(bytes)) return *k;
    recent.fill({});
    Known& k = tags[bytes];
    k.bytes = bytes;
    platform::HtmlTokenizer z(k.bytes);
    const Token& t = z.Next();
    const bool tag = t.Type == TokenType::StartTag || t.Type == TokenType::EndTag ||
                     t.Type == TokenType::SelfClosingTag;
    if (tag && t.Attr.empty() && z.Offset() == k.bytes.size() && z.AtTokenStart()) {
      k.name = t.Data;
      k.key = platform::NameKey::of(k.name, false);
      k.type = t.Type;
      k.skips =
          reading.policy.elementAttrs(k.name) == nullptr && reading.policy.skipsContent(k.name);
      decide(k);
    }
    return k;
  }
  // Sets k.act as Pass::startTag, endTag and selfClosingTag act at rest.
  void decide(Known& k) {
    Pass& pass = reading.cur->pass;
    const Pass::Element e = pass.lookUp(k.name);
    const bool startsOther =
        k.type != TokenType::StartTag || Pass::recentOf(k.name) == Pass::Recent::Other;
    if (k.skips || !startsOther) return;
    if (e.attrs == nullptr) {
      k.act = Act::Space;
    } else if (k.type == TokenType::EndTag) {
      k.act = Act::Close;
      k.id = e.id;
    } else if (e.allowNoAttrs) {
      k.act = Act::Open;
      k.id = e.id;
      platform::appendTag(TokenType::StartTag, k.name, {}, k.open);
      platform::appendTag(k.type, k.name, {}, k.asVoid);
    }
  }

  // Whether the next token starts afresh: see Direct. A guess over a
  // skipped stretch (see Reading) may be on: it changes only how the tags
  // of content-skipping elements are read, which these never are.
  bool resting() const {
    if (white || reading.failed || reading.waiting != nullptr) return false;
    const Reader& r = *reading.cur;
    static const Pass::Carried fresh;
    return r.z.AtTokenStart() && r.z.Offset() == reading.in.size() && r.pass.carried == fresh;
  }

  // resting(), kept: text leaves it as it was, so it is found again only
  // after markup and tags.
  bool rest = false;
  void refresh() { rest = resting(); }

  // The token, as read() takes one that leaves the pass at rest.
  void take(const Token& t) {
    (void)reading.cur->pass.token(t);
    reading.release();
  }
  // The tag, read by the pass as the token it is; kept out of line, away
  // from the tags decided once.
  [[gnu::noinline]] void passTag(const Known& k) {
    Token t;
    t.Type = k.type;
    t.Data = k.name;
    t.Key = k.key;
    take(t);
    refresh();
  }
  // At rest, markup that is one whole tag, read where it is rather than
  // added to the bytes to read: its token is the one the reading of bytes
  // would find, as a tag is certain at its ">". False, with nothing
  // changed, for anything else, and for a tag of a content-skipping
  // element, at which that reading may fork.
  bool tagInPlace(std::string_view html) {
    if (html.size() < 3 || html.front() != '<' || html.back() != '>' ||
        !(platform::isAsciiAlpha(html[1]) || html[1] == '/') ||
        html.find('<', 1) != std::string_view::npos) {
      return false;
    }
    single.Reset(html);
    const Token& t = single.Next();
    const bool tag = t.Type == TokenType::StartTag || t.Type == TokenType::EndTag ||
                     t.Type == TokenType::SelfClosingTag;
    if (!tag || single.Offset() != html.size() || !single.AtTokenStart()) return false;
    Pass& pass = reading.cur->pass;
    const Pass::Element e = pass.element(t);
    if (e.attrs == nullptr && e.skipsContent) return false;
    // Read and let go, as far as offsets in the document go.
    reading.base += html.size();
    take(t);
    refresh();
    return true;
  }

  Reading reading;
  const Write& write;
  bool white = true;
  platform::HtmlTokenizer single{{}};  // for tagInPlace
  NameMap<Known> tags;                 // the renderer writes a few dozen
  // The tags last found, by the address of their bytes. Entries of `tags`
  // stay where they are until the next name is added, which clears these.
  struct Recent {
    const char* at = nullptr;
    const Known* known = nullptr;
  };
  std::array<Recent, 64> recent{};
};

Policy::Direct::Direct(const Policy& p, const Write& write, SkippedEnds ends)
    : s_(std::make_unique<State>(p, write, ends)) {}

Policy::Direct::Direct(const Policy& p, const PartPlace& at)
    : toOut_([this](std::string_view b) { platform::appendLarge(out_, b); }),
      at_(at),
      s_(std::make_unique<State>(p, toOut_, SkippedEnds::Maybe)) {
  State& s = *s_;
  // A part is no document: white space is read as any text; and a guess
  // that the part shows wrong fails the reading, so no output need wait.
  s.white = false;
  s.reading.holdsGuess = false;
  opened_ = s.reading.openFirst(at.inside);
  s.refresh();
}

Policy::Direct::~Direct() = default;

size_t Policy::Direct::written() const noexcept { return s_->reading.written; }

void Policy::Direct::markup(std::string_view html) {
  State& s = *s_;
  if (html.empty() || s.reading.failed) return;
  if (s.rest && s.tagInPlace(html)) return;
  s.reading.add(html);
  if (s.white && !settlesWhite(html)) return;
  s.white = false;
  if (s.reading.read(false) || !s.reading.failed) s.reading.letGo();
  s.refresh();
}

void Policy::Direct::tag(std::string_view bytes) {
  State& s = *s_;
  if (!s.rest) {
    markup(bytes);
    return;
  }
  const State::Known& k = s.known(bytes);
  if (k.type == TokenType::End || k.skips) {
    markup(bytes);
    return;
  }
  // The pass stays at rest but where the tag is read by it.
  Pass& pass = s.reading.cur->pass;
  switch (k.act) {
    case State::Act::Open:
      switch (pass.contain.startTag(k.id, pass.buff)) {
        case Containment::Write::Drop:
          break;
        case Containment::Write::Open:
          pass.buff += k.open;
          break;
        case Containment::Write::Void:
          pass.buff += k.asVoid;
          break;
      }
      break;
    case State::Act::Close:
      pass.contain.endTag(k.id, pass.buff);
      break;
    case State::Act::Space:
      pass.space();
      break;
    case State::Act::Read:
      s.passTag(k);
      return;
  }
  s.reading.release();
}

// At rest, text is written escaped (Pass::text).
bool Policy::Direct::text(std::string_view raw) {
  State& s = *s_;
  if (!s.rest || !platform::appendEscapedNoCr(raw, s.reading.cur->pass.buff)) return false;
  s.reading.release();
  return true;
}

bool Policy::Direct::finish() {
  Reading& reading = s_->reading;
  if (s_->white && platform::trimWhiteSpace(reading.own).empty()) {
    if (!reading.own.empty()) s_->write(reading.own);
    return true;
  }
  if (!reading.failed) {
    reading.cur->z.SetPartial(false);
    if (reading.read(true)) (void)reading.finish();
  }
  return !reading.failed;
}

bool Policy::Direct::skipping() const noexcept {
  return s_->reading.cur->pass.carried.skipElementContent;
}

bool Policy::Direct::guessCheckable() const noexcept {
  const Reading& reading = s_->reading;
  return !s_->white && reading.holdsGuess && reading.cur->pass.guessing &&
         reading.restsForGuessCheck();
}

void Policy::Direct::guessHolds() {
  Reading& reading = s_->reading;
  reading.holdsGuess = false;
  for (const platform::LargeBlock& block : reading.held) reading.emit(block.view());
  reading.held.clear();
}

Policy::Part Policy::Direct::part() {
  Part part;
  Reading& reading = s_->reading;
  // A skipped stretch still open is left to SanitizePart, whose reading of
  // the whole part goes back over it at no more than one pass's cost.
  if (!opened_ || reading.failed || reading.cur->pass.carried.skipElementContent) return part;
  if (!at_.last && !reading.restsAtPartEnd(part, at_.insideNext)) return part;
  reading.cur->z.SetPartial(false);
  if (!reading.read(true)) return part;
  reading.settle(part);
  (void)reading.finish(at_.last);
  // The output grew in pieces, and may wait a while: without the room that
  // left, which goes back to this thread's next part.
  if (out_.capacity() - out_.size() > out_.size() / 8) out_.shrink_to_fit();
  part.out = std::move(out_);
  return part;
}

Policy::GuessCheck::GuessCheck(const Policy& p)
    : discard_([](std::string_view) {}),
      reading_(std::make_unique<Reading>(p, &discard_, false, kForkSpacing, false)) {
  reading_->startPieces(SkippedEnds::None);
  reading_->cur->pass.guessing = true;
}

Policy::GuessCheck::~GuessCheck() = default;

bool Policy::GuessCheck::resting() const noexcept { return reading_->restsForGuessCheck(); }

void Policy::GuessCheck::markup(std::string_view html) {
  Reading& reading = *reading_;
  if (html.empty() || reading.failed) return;
  read_ += html.size();
  reading.add(html);
  if (reading.read(false) || !reading.failed) reading.letGo();
}

namespace {

// Whether `bytes` are one tag without attributes, "<name>", "</name>" or
// "<name />", whose name is ASCII letters and digits; the name goes to
// `name`, lower-cased.
bool bareTag(std::string_view bytes, std::array<char, 16>& buf, std::string_view& name) {
  if (bytes.size() < 3 || bytes.front() != '<' || bytes.back() != '>') return false;
  std::string_view b = bytes.substr(1, bytes.size() - 2);
  if (b.front() == '/') b.remove_prefix(1);
  if (b.ends_with(" /")) b.remove_suffix(2);
  if (b.empty() || b.size() > buf.size() || !platform::isAsciiAlpha(b.front())) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    const char c = b[i];
    if (!platform::isAsciiAlpha(c) && (c < '0' || c > '9')) return false;
    buf[i] = static_cast<char>(c | 0x20);
  }
  name = std::string_view(buf.data(), b.size());
  return true;
}

}  // namespace

// A tag of the renderer's own is left out while the check rests, unless
// its element is skipped or switches the tokenizer to raw text.
void Policy::GuessCheck::tag(std::string_view bytes) {
  std::array<char, 16> buf{};
  std::string_view name;
  if (resting() && bareTag(bytes, buf, name) && !reading_->policy.skipsContent(name) &&
      !platform::switchesToRawText(name)) {
    return;
  }
  markup(bytes);
}

bool Policy::GuessCheck::text(std::string_view /*raw*/) { return resting(); }

bool Policy::GuessCheck::finish() {
  Reading& reading = *reading_;
  if (reading.failed) return false;
  reading.cur->z.SetPartial(false);
  return reading.read(true) && !reading.failed;
}

// A part ends at rest when the next one, read by a new pass, is read as the
// pass over the whole would read it: the tokenizer is at the start of a
// token in the data state with only newlines left, which begin a text run
// (and newlines escape the same, run or runs); no element is open, skipped
// or waiting for its end tag to be dropped; and style or script text is
// not being written. The one state a new pass does not share is a guess
// over a content-skipping element left unclosed: the pass over the whole
// reads every later part as the guess does, but for an end tag of such an
// element that closes nothing in its part, which tells the guess was wrong.
Policy::Part Policy::SanitizePart(std::string_view html, const PartPlace& at) const {
  Part part;
  Reading reading(*this, nullptr, true, kForkSpacing, true);
  reading.heldBlock = std::min(kHeldBlock, html.size() + html.size() / 16 + 16);
  reading.start(html, !at.last);
  if (!reading.openFirst(at.inside)) return part;
  reading.cur->pass.buff.reserve(html.size() + html.size() / 16 + 16);
  if (!reading.read(at.last)) return part;
  if (!at.last) {
    if (!reading.restsAtPartEnd(part, at.insideNext)) return part;
    reading.cur->z.SetPartial(false);
    if (!reading.read(true)) return part;
  }
  reading.settle(part);
  part.out = reading.finish(at.last);
  return part;
}

// The pass over the whole, fed by parts: it reads on where a part did not
// come to rest, until one does. In pieces, so no reader waits at a fork.
// Each part read gives its flags (`out` is empty: the output goes to
// `write` as it becomes certain); once one ends at rest, everything is
// written. Not ok: a guess was wrong, and all output from the last byte
// written on must come from the whole route instead.
class Policy::Parts::Follower {
 public:
  Follower(const Policy& p, const Write& write, std::string_view inside, SkippedEnds ends)
      : write_(write), reading_(p, &write_, true, kForkSpacing, false) {
    reading_.startPieces(ends);
    opened_ = reading_.openFirst(inside);
  }

  Part read(std::string_view html, const PartPlace& at) {
    Part part;
    if (!opened_) return part;
    // The part joins the bytes left to read in room made for it at once,
    // advised for large pages: a part can be most of the document.
    platform::makeRoomLarge(reading_.own, html.size());
    reading_.add(html);
    if (!reading_.read(false)) return part;
    if (!at.last) {
      if (!reading_.guessAtPartEnd(part)) return part;
      part.atRest = reading_.atRest(at.insideNext);
      if (!part.atRest) {
        reading_.letGo();
        reading_.settle(part);
        return part;
      }
    }
    reading_.cur->z.SetPartial(false);
    if (!reading_.read(true)) return part;
    reading_.settle(part);
    (void)reading_.finish(at.last);
    return part;
  }

 private:
  Write write_;
  Reading reading_;
  bool opened_ = false;
};

Policy::Parts::Parts(const Policy& p, const Write& write, SkippedEnds ends)
    : policy_(p), write_(write), holdsGuess_(ends == SkippedEnds::Maybe) {}

Policy::Parts::~Parts() = default;

// Whether `html` holds bytes that could end the raw text of one of the
// elements guessed over (RawTextBit), also where an end tag begins in the
// part before: looked for only while there is such a guess, which is rare.
bool Policy::Parts::mayEndRawGuess(std::string_view html) const {
  if (rawGuessed_ == 0) return false;
  const std::string joint = tail_ + std::string(html.substr(0, kTail));
  return ((platform::rawTextEnds(html) | platform::rawTextEnds(joint)) & rawGuessed_) != 0;
}

// A part read afresh gives the output of the whole pass when the part
// before it ended at rest, at a line break, and this one begins with a tag
// or a line break; and when no guess of an earlier part is shown wrong by
// it: a stray end tag is then the end of an element that a guess took for
// unclosed, and bytes that could end such raw text may end it.
bool Policy::Parts::take(Part* own, std::string_view html, const PartPlace& at) {
  return take(own, HTMLOf([html] { return html; }), at);
}

bool Policy::Parts::take(Part* own, const HTMLOf& html, const PartPlace& at) {
  if (failed_) return false;
  const bool afresh = first_ || (prevAtRest_ && prevCloses_ && at.opens);
  if (follower_ == nullptr && !afresh) return fail();
  Part got;
  bool taken = false;
  if (follower_ == nullptr) {
    Part mine = own != nullptr ? std::move(*own) : policy_.SanitizePart(html(), at);
    if (mine.ok && !first_ &&
        ((guessed_ && mine.strayEnd) || (rawGuessed_ != 0 && mayEndRawGuess(html())))) {
      return fail();  // read afresh, but not as the whole pass would
    }
    if (mine.ok) {
      got = std::move(mine);
      taken = true;
    }
  }
  if (!taken && !follow(html(), at, got)) return fail();
  guessed_ = guessed_ || got.guessing;
  rawGuessed_ |= got.rawGuess;
  emit(got.out);
  prevAtRest_ = got.atRest;
  prevCloses_ = at.closes;
  // The tail is read by mayEndRawGuess alone, only while there is a guess
  // over raw text (which, once on, stays on).
  if (rawGuessed_ != 0) {
    const std::string_view h = html();
    tail_ = h.substr(h.size() - std::min(h.size(), kTail));
  }
  first_ = false;
  return true;
}

bool Policy::Parts::follow(std::string_view html, const PartPlace& at, Part& got) {
  if (follower_ == nullptr) {
    follower_ = std::make_unique<Follower>(
        policy_, [this](std::string_view piece) { platform::appendLarge(followed_, piece); },
        at.inside, holdsGuess_ ? SkippedEnds::Maybe : SkippedEnds::None);
    followedParts_ = 0;
  }
  got = follower_->read(html, at);
  got.out = std::move(followed_);
  followed_.clear();
  if (!got.ok || (guessed_ && got.strayEnd) || mayEndRawGuess(html)) {
    // Without a guess, what the pass wrote before it failed is the output.
    if (!got.ok && !guessed_ && !got.guessing) emit(got.out);
    return false;
  }
  if (got.atRest) {
    follower_.reset();
    following_ = false;
  } else if (++followedParts_ == kLongFollow) {
    following_ = true;
  }
  return true;
}

// Once a part ends guessing, the output waits for the end, unless the
// guess cannot fail.
void Policy::Parts::emit(std::string& out) {
  if (guessed_ && holdsGuess_) {
    held_.push_back(std::move(out));
  } else {
    if (!out.empty()) write_(out);
    written_ += out.size();
  }
  std::string().swap(out);
}

void Policy::Parts::finish() {
  if (failed_) return;
  for (const std::string& h : held_) write_(h);
  held_.clear();
}

}  // namespace sanitizer
