// SPDX-License-Identifier: MIT
// The sanitizing pass: the HTML is read as a flat stream of tokens and each
// token is dropped, kept or rewritten on its own, with a little state to
// remove the content of content-skipping elements and the end tags of start
// tags that were removed. Every byte written comes from the canonical token
// form (platform/html_tokenizer.h) or from raw style/script text, and every
// tag written goes through containment (contain.h), which keeps the output
// balanced. Also the attribute filter and URL check.
//
// A content-skipping element that is never closed would remove everything
// after it. When the input ends inside such a stretch, the start tag that
// began it is read as if it were not there and the pass goes on from just
// after it. Going back costs only the stretch: the state before the tag is
// kept (the removed-start-tag stack through an undo log), and the tags that
// would begin the next stretches are known at once, since dropping the
// first one lowers the count by one for the rest of the stretch, the
// tokens staying the same: they are the start tags still unmatched at the
// end, one per level. Only the last of them can be raw text, whose content
// is then read as markup, for the first time.
#include "sanitizer/sanitize.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/html_tokenizer.h"
#include "platform/pages.h"
#include "platform/scan.h"
#include "platform/unicode.h"
#include "platform/url.h"
#include "sanitizer/contain.h"
#include "sanitizer/name_memo.h"
#include "sanitizer/policy.h"

namespace sanitizer {
namespace {

using platform::Attribute;
using platform::Token;
using platform::TokenType;

// The attribute that holds a URL on each URL-bearing element, or "".
std::string_view urlAttribute(std::string_view element) noexcept {
  if (element == "a" || element == "area" || element == "link") return "href";
  if (element == "blockquote" || element == "q") return "cite";
  if (element == "img" || element == "script") return "src";
  return {};
}

// Elements that get rel (and target) handling.
bool isLinkElement(std::string_view element) noexcept {
  return element == "a" || element == "area" || element == "link";
}

}  // namespace

// The state of one pass over one input.
struct Policy::Pass {
  Pass(const Policy& p, platform::HtmlTokenizer& tokenizer) : policy(p), z(&tokenizer) {}

  const Policy& policy;
  platform::HtmlTokenizer* z;  // a pointer, so that a copy can read on with its own
  std::string buff;

  // The most recently started element, as far as it matters: whether it is
  // style or script, whose text is written as it is. An end tag of that
  // name resets it.
  enum class Recent : uint8_t { Other, Style, Script };

  // What the pass carries from one token to the next, but for containment
  // and what only a skipped stretch uses: a pass whose state equals a fresh
  // one's reads what follows as a new pass would (see Reading::atRest).
  struct Carried {
    // Content-skipping elements (the policy's skip set: script, style,
    // ...): while the pass is inside one, nothing is written, text and tags
    // alike. The count is how many such elements are open; the flag is
    // count > 0.
    bool skipElementContent = false;
    long skippingElementsCount = 0;

    // Unrelated to the above: an element allowed only with attributes
    // whose start tag lost them all is dropped, and so must be its end tag.
    // The stack holds the names of such start tags still open; the flag is
    // whether it is non-empty. Entries are indexes into stackNames. Every
    // name is a key of the policy's element table, so there are few
    // distinct ones, and an entry costs four bytes: "<a>" repeated millions
    // of times stays well within the size of the input.
    bool skipClosingTag = false;
    std::vector<uint32_t> closingTagToSkipStack;

    Recent mostRecentlyStartedToken = Recent::Other;

    // Offsets of the unmatched skipping start tags, and the start tags
    // still to read as absent, ascending (see reopenStretch); both empty
    // once none is left.
    std::vector<size_t> openSkipStarts;
    std::vector<size_t> ignored;
    size_t nextIgnored = 0;

    bool operator==(const Carried&) const = default;
  } carried;

  // Names of the closing-tag stack's entries, kept for the pass.
  std::vector<std::string> stackNames;
  AttrList attrs;

  static Recent recentOf(std::string_view name) noexcept {
    if (name == "style") return Recent::Style;
    if (name == "script") return Recent::Script;
    return Recent::Other;
  }
  Containment contain;

  // The policy's answers for an element name and, for an allowed one, its
  // containment id (only allowed names get one, so that there are few).
  struct Element {
    const AttrTable* attrs = nullptr;  // null: the element is not allowed
    bool skipsContent = false;
    bool allowNoAttrs = false;
    uint32_t id = 0;
  };
  NameMemo<Element> elements;

  Element element(const Token& t) {
    return elements.get(t.Data, t.Key, [this](std::string_view n) { return lookUp(n); });
  }

  Element lookUp(std::string_view name) {
    const AttrTable* table = policy.elementAttrs(name);
    return {table, policy.skipsContent(name), policy.allowNoAttrs(name),
            table == nullptr ? 0 : contain.idOf(name)};
  }

  // Going back over a skipped stretch that the input never closed (see the
  // top of this file). While a stretch is open, `stretch` is the state from
  // just before its first start tag, and `undo` logs the removed-start-tag
  // stack's changes since: a push as kPushed, a pop as the popped entry.
  struct Stretch {
    size_t resume = 0;  // the offset after the stretch's first tag
    size_t buffSize = 0;
    Recent mostRecentlyStartedToken = Recent::Other;
  } stretch;
  static constexpr uint32_t kPushed = UINT32_MAX;
  std::vector<uint32_t> undo;

  // A pass that guesses (see run): every content-skipping start tag outside
  // raw text is read as absent, as the stretches it would begin are when
  // the input ends inside them. The guess fails at an end tag that would
  // have closed one of them.
  bool guessing = false;
  bool guessFailed = false;
  // Whether an end tag of a content-skipping element came with none open
  // and no guess to fail: of an element opened before the input began, if
  // it is part of a document (see SanitizePart).
  bool strayEnd = false;

  void pushClosingTagToSkip(std::string_view name) {
    uint32_t i = 0;
    while (i < stackNames.size() && stackNames[i] != name) ++i;
    if (i == stackNames.size()) stackNames.emplace_back(name);
    carried.closingTagToSkipStack.push_back(i);
    carried.skipClosingTag = true;
    if (carried.skippingElementsCount > 0) undo.push_back(kPushed);
  }

  void popClosingTagToSkip() {
    if (carried.skippingElementsCount > 0) undo.push_back(carried.closingTagToSkipStack.back());
    carried.closingTagToSkipStack.pop_back();
    carried.skipClosingTag = !carried.closingTagToSkipStack.empty();
  }

  void space() {
    if (policy.addSpaces) buff += ' ';
  }

  void text(const Token& t) {
    if (carried.skipElementContent) return;
    if (carried.mostRecentlyStartedToken != Recent::Other || t.Plain) {
      buff += t.Data;
    } else {
      platform::appendEscaped(t.Data, buff);
    }
  }

  // The attributes to write for an allowed tag, filtered when it has any.
  std::span<const Attribute> filtered(const Token& t, const AttrTable& aps) {
    if (t.Attr.empty()) return {};
    policy.sanitizeAttrs(t.Data, t.Attr, aps, attrs);
    return attrs.items;
  }

  // Writes an allowed start or self-closing tag through containment.
  void writeTag(TokenType type, std::string_view name, uint32_t id,
                std::span<const Attribute> list) {
    switch (contain.startTag(id, buff)) {
      case Containment::Write::Drop:
        return;
      case Containment::Write::Open:
        type = TokenType::StartTag;
        break;
      case Containment::Write::Void:
        break;
    }
    platform::appendTag(type, name, list, buff);
  }

  // Whether the tag just read is one of those to read as absent.
  bool isIgnored() {
    if (carried.nextIgnored == carried.ignored.size() ||
        z->TokenStart() != carried.ignored[carried.nextIgnored])
      return false;
    if (++carried.nextIgnored == carried.ignored.size()) {
      carried.ignored.clear();
      carried.nextIgnored = 0;
    }
    z->CancelRawText();
    return true;
  }

  void enterSkippedElement() {
    if (carried.skippingElementsCount == 0) {
      stretch.resume = z->Offset();
      stretch.buffSize = buff.size();
      undo.clear();
    }
    carried.openSkipStarts.push_back(z->TokenStart());
    ++carried.skippingElementsCount;
    carried.skipElementContent = true;
  }

  void leaveSkippedElement() {
    carried.openSkipStarts.pop_back();
    if (--carried.skippingElementsCount == 0) carried.skipElementContent = false;
  }

  void startTag(const Token& t) {
    if (isIgnored()) return;
    const Element e = element(t);
    const AttrTable* aps = e.attrs;
    if (aps == nullptr) {
      if (e.skipsContent) {
        if (guessing && carried.skippingElementsCount == 0 && !platform::switchesToRawText(t.Data))
          return;
        if (carried.skippingElementsCount == 0)
          stretch.mostRecentlyStartedToken = carried.mostRecentlyStartedToken;
        enterSkippedElement();
      }
      carried.mostRecentlyStartedToken = recentOf(t.Data);
      space();
      return;
    }
    carried.mostRecentlyStartedToken = recentOf(t.Data);
    const std::span<const Attribute> list = filtered(t, *aps);
    if (list.empty() && !e.allowNoAttrs) {
      pushClosingTagToSkip(t.Data);
      space();
      return;
    }
    if (!carried.skipElementContent) writeTag(TokenType::StartTag, t.Data, e.id, list);
  }

  void endTag(const Token& t) {
    if (carried.mostRecentlyStartedToken != Recent::Other &&
        recentOf(t.Data) == carried.mostRecentlyStartedToken) {
      carried.mostRecentlyStartedToken = Recent::Other;
    }
    if (carried.skipClosingTag && stackNames[carried.closingTagToSkipStack.back()] == t.Data) {
      popClosingTagToSkip();
      space();
      return;
    }
    const Element e = element(t);
    if (e.attrs == nullptr) {
      // An end tag of a content-skipping element that was never opened is
      // dropped without touching the count: taking it below zero would make
      // the next such element hide the rest of the document.
      if (e.skipsContent && carried.skippingElementsCount > 0) {
        leaveSkippedElement();
      } else if (e.skipsContent && guessing) {
        guessFailed = true;
      } else if (e.skipsContent) {
        strayEnd = true;
      }
      space();
      return;
    }
    if (!carried.skipElementContent) contain.endTag(e.id, buff);
  }

  void selfClosingTag(const Token& t) {
    const Element e = element(t);
    const AttrTable* aps = e.attrs;
    if (aps == nullptr) {
      space();
      return;
    }
    const std::span<const Attribute> list = filtered(t, *aps);
    if (list.empty() && !e.allowNoAttrs) {
      space();
      return;
    }
    if (!carried.skipElementContent) writeTag(TokenType::SelfClosingTag, t.Data, e.id, list);
  }

  // The input ended inside a skipped stretch: back to just after the
  // stretch's first start tag, in the state from before it, with the other
  // unmatched skipping start tags to be read as absent.
  void reopenStretch() {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      if (*it == kPushed) {
        carried.closingTagToSkipStack.pop_back();
      } else {
        carried.closingTagToSkipStack.push_back(*it);
      }
    }
    undo.clear();
    carried.skipClosingTag = !carried.closingTagToSkipStack.empty();
    buff.resize(stretch.buffSize);
    carried.mostRecentlyStartedToken = stretch.mostRecentlyStartedToken;
    carried.skippingElementsCount = 0;
    carried.skipElementContent = false;
    // Tags still waiting to be read as absent lie inside this stretch too.
    std::vector<size_t> next(carried.openSkipStarts.begin() + 1, carried.openSkipStarts.end());
    std::vector<size_t> merged;
    merged.reserve(next.size() + carried.ignored.size() - carried.nextIgnored);
    std::merge(carried.ignored.begin() + static_cast<long>(carried.nextIgnored),
               carried.ignored.end(), next.begin(), next.end(), std::back_inserter(merged));
    carried.ignored = std::move(merged);
    carried.nextIgnored = 0;
    carried.openSkipStarts.clear();
    z->ResumeAt(stretch.resume);
  }

  // Returns false when the pass is to stop with empty output.
  bool token(const Token& t) {
    // Text, start and end tags in turn are most of the stream: tested one
    // by one, they are guessed better than a jump through a table.
    if (t.Type == TokenType::Text) {
      text(t);
      return true;
    }
    if (t.Type == TokenType::StartTag) {
      startTag(t);
      return true;
    }
    if (t.Type == TokenType::EndTag) {
      endTag(t);
      return true;
    }
    switch (t.Type) {
      case TokenType::SelfClosingTag:
        selfClosingTag(t);
        return true;
      case TokenType::Comment:
        return true;
      case TokenType::Doctype:
        if (policy.allowDocType) platform::appendToken(t, buff);
        return true;
      case TokenType::End:
        return false;
      case TokenType::Text:
      case TokenType::StartTag:
      case TokenType::EndTag:
        break;  // above
    }
    return true;
  }
};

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
// on): a wrong guess ends the reading, and the caller starts over.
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
      if (pass.buff.size() < kPiece || pass.carried.skippingElementsCount != 0) continue;
      if (pass.guessing) {
        hold(pass.buff);
      } else if (write != nullptr) {
        emit(pass.buff);
      }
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

bool Policy::SanitizePieces(const Next& next, const Write& write, size_t* written) const {
  Reading reading(*this, &write, true, kForkSpacing, false);
  reading.start({}, true);
  reading.cur->pass.buff.reserve(2 * kPiece + 16);
  // Input that is only white space comes back unchanged: nothing is read
  // until an ASCII byte that is not white space has come, and at the end
  // the rule decides.
  bool white = true;
  const auto settlesWhite = [](std::string_view b) {
    for (char c : b) {
      if (static_cast<unsigned char>(c) < 0x80 &&
          !platform::trimWhiteSpace(std::string_view(&c, 1)).empty()) {
        return true;
      }
    }
    return false;
  };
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
    if (!reading.guessAtPartEnd(part)) return part;
    part.atRest = reading.atRest(at.insideNext);
    if (!part.atRest) return part;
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
  Follower(const Policy& p, const Write& write, std::string_view inside)
      : write_(write), reading_(p, &write_, true, kForkSpacing, false) {
    reading_.start({}, true);
    reading_.cur->pass.buff.reserve(2 * kPiece + 16);
    opened_ = reading_.openFirst(inside);
  }

  Part read(std::string_view html, const PartPlace& at) {
    Part part;
    if (!opened_) return part;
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

Policy::Parts::Parts(const Policy& p, const Write& write) : policy_(p), write_(write) {}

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
  if (failed_) return false;
  const bool afresh = first_ || (prevAtRest_ && prevCloses_ && at.opens);
  if (follower_ == nullptr && !afresh) return fail();
  Part got;
  bool taken = false;
  if (follower_ == nullptr) {
    Part mine = own != nullptr ? std::move(*own) : policy_.SanitizePart(html, at);
    if (mine.ok && !first_ && ((guessed_ && mine.strayEnd) || mayEndRawGuess(html))) {
      return fail();  // read afresh, but not as the whole pass would
    }
    if (mine.ok) {
      got = std::move(mine);
      taken = true;
    }
  }
  if (!taken && !follow(html, at, got)) return fail();
  guessed_ = guessed_ || got.guessing;
  rawGuessed_ |= got.rawGuess;
  emit(got.out);
  prevAtRest_ = got.atRest;
  prevCloses_ = at.closes;
  tail_ = html.substr(html.size() - std::min(html.size(), kTail));
  first_ = false;
  return true;
}

bool Policy::Parts::follow(std::string_view html, const PartPlace& at, Part& got) {
  if (follower_ == nullptr) {
    follower_ = std::make_unique<Follower>(
        policy_, [this](std::string_view piece) { followed_ += piece; }, at.inside);
    following_ = true;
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
  }
  return true;
}

// Once a part ends guessing, the output waits for the end.
void Policy::Parts::emit(std::string& out) {
  if (guessed_) {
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

// ---------------------------------------------------------------------------
// Attribute filter and URL check

bool Policy::attrAllowed(const AttrTable& table, const Attribute& a) const {
  const attrPolicy* rule = table.find(a.Key);
  if (rule == nullptr) return false;
  return rule->regexp == nullptr || rule->regexp(a.Val);
}

void Policy::sanitizeAttrs(std::string_view elementName, std::span<const Attribute> attrs,
                           const AttrTable& aps, AttrList& out) const {
  out.clear();
  std::vector<Attribute>& clean = out.items;
  for (const Attribute& a : attrs) {
    // A failing element rule does not end the search: the global rule may
    // still let the attribute through.
    if (attrAllowed(aps, a) || attrAllowed(globalAttrs, a)) clean.push_back(a);
  }
  if (clean.empty()) return;
  const std::string_view urlAttr = urlAttribute(elementName);
  if (urlAttr.empty()) return;
  if (requireParseableURLs) {
    size_t kept = 0;
    for (Attribute a : clean) {
      if (a.Key == urlAttr && !plainURLAllowed(a.Val)) {
        std::string& v = out.newValue();
        if (!appendParsedURL(a.Val, v)) continue;
        a.Val = v;
      }
      clean[kept++] = a;
    }
    clean.resize(kept);
  }
  if (!(requireNoFollow || requireNoFollowFullyQualifiedLinks ||
        addTargetBlankToFullyQualifiedLinks) ||
      clean.empty() || !isLinkElement(elementName)) {
    return;
  }
  markLink(elementName, out);
}

namespace {

// Adds `token` (a string literal) to every rel attribute that lacks it (as a
// substring), or a rel attribute holding just it when there is none.
void addRelToken(AttrList& list, std::string_view token) {
  bool found = false;
  for (Attribute& a : list.items) {
    if (a.Key != "rel") continue;
    found = true;
    if (a.Val.find(token) != std::string_view::npos) continue;
    std::string& v = list.newValue();
    v.append(a.Val).append(" ").append(token);
    a.Val = v;
  }
  if (!found) list.items.push_back({{}, "rel", token});
}

}  // namespace

// Adds or completes rel (and target) on a link element that has an href.
// Values are changed in place, which is the rebuilt list of the rule: an
// attribute keeps its position whether or not its value changes.
void Policy::markLink(std::string_view elementName, AttrList& list) const {
  std::vector<Attribute>& attrs = list.items;
  bool hasHref = false;
  bool externalLink = false;
  // Whether a link names a host matters only to the two switches below.
  const bool needHost = requireNoFollowFullyQualifiedLinks || addTargetBlankToFullyQualifiedLinks;
  for (const Attribute& a : attrs) {
    if (a.Key != "href") continue;
    hasHref = true;
    if (needHost && !externalLink) {
      std::optional<platform::Url> u = platform::parseUrl(a.Val);
      externalLink = u.has_value() && !u->host.empty();
    }
  }
  if (!hasHref) return;
  if (requireNoFollow || (externalLink && requireNoFollowFullyQualifiedLinks)) {
    addRelToken(list, "nofollow");
  }
  if (elementName != "a") return;
  const bool addTargetBlank = externalLink && addTargetBlankToFullyQualifiedLinks;
  bool targetBlank = false;
  for (Attribute& a : attrs) {
    if (a.Key != "target") continue;
    if (a.Val == "_blank") targetBlank = true;
    if (addTargetBlank && !targetBlank) {
      a.Val = "_blank";
      targetBlank = true;
    }
  }
  if (addTargetBlank && !targetBlank) {
    attrs.push_back({{}, "target", "_blank"});
    targetBlank = true;
  }
  if (targetBlank) addRelToken(list, "noopener");
}

// A plain URL would parse and write back as it is: only the policy's
// answer is needed. Anything else, which it may refuse, goes the long way.
bool Policy::plainURLAllowed(std::string_view rawurl) const {
  std::string_view scheme;
  if (!platform::isPlainUrl(rawurl, scheme)) return false;
  if (scheme.empty()) return allowRelativeURLs;
  const urlPolicy* check = allowURLSchemes.find(scheme);
  return check != nullptr && *check == nullptr;
}

std::pair<std::string, bool> Policy::validURL(std::string_view rawurl) const {
  std::string url;
  if (!appendValidURL(rawurl, url)) return {{}, false};
  return {std::move(url), true};
}

bool Policy::appendValidURL(std::string_view rawurl, std::string& out) const {
  if (!requireParseableURLs) {
    out += rawurl;
    return true;
  }
  if (plainURLAllowed(rawurl)) {
    out += rawurl;
    return true;
  }
  return appendParsedURL(rawurl, out);
}

bool Policy::appendParsedURL(std::string_view rawurl, std::string& out) const {
  // Nothing is trimmed: a space, tab or newline anywhere refuses the URL.
  if (platform::findFirstOf<' ', '\t', '\n'>(rawurl, 0) != rawurl.size()) return false;
  std::optional<platform::Url> u = platform::parseUrl(rawurl);
  if (!u) return false;
  if (!u->scheme.empty()) {
    const urlPolicy* check = allowURLSchemes.find(u->scheme);
    if (check == nullptr) return false;
    if (*check != nullptr && !(*check)(*u)) return false;
    u->AppendTo(out);
    return true;
  }
  if (!allowRelativeURLs) return false;
  const size_t before = out.size();
  u->AppendTo(out);
  // An empty relative reference is refused.
  return out.size() != before;
}

}  // namespace sanitizer
