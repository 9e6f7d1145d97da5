// SPDX-License-Identifier: MIT
// An HTML tokenizer after the HTML standard's tokenization stage: a byte
// buffer in, a flat stream of tokens out, then one end token. It never fails
// and builds no tree. Token text views the input wherever it needs no
// decoding, and the tokenizer's own buffers otherwise; either stays valid
// until the next call of Next().
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_key.h"

namespace platform {

enum class TokenType : uint8_t {
  Text,
  StartTag,
  EndTag,
  SelfClosingTag,
  Comment,
  Doctype,
  End,  // no more tokens; Token::Reason says why
};

// Why the token stream ended. An in-memory buffer always ends with Eof;
// More says that a partial input (SetPartial) ran out before the next token
// was certain.
enum class EndReason : uint8_t { Eof, Error, More };

// One attribute of a start or self-closing tag. Key is ASCII-lower-cased,
// Val has line endings normalised and character references decoded.
struct Attribute {
  std::string_view Namespace;  // always empty: no foreign content here
  std::string_view Key;
  std::string_view Val;
};

struct Token {
  TokenType Type = TokenType::End;
  // The lower-cased tag name for the three tag kinds; the text of a text,
  // comment or doctype token.
  std::string_view Data;
  std::span<const Attribute> Attr;  // start and self-closing tags only
  EndReason Reason = EndReason::Eof;
  // Text only: Data is known to hold no byte that appendEscaped changes, so
  // it is its own escaped form. False says nothing.
  bool Plain = false;
  // Tags only: the name's key, when a shortcut read it; else none.
  NameKey Key;
};

class HtmlTokenizer {
 public:
  // `input` must outlive the tokenizer.
  explicit HtmlTokenizer(std::string_view input);

  // The next token. After the End token every call returns End again.
  // Inline for the shortcuts' sake: most tokens cost no more than a call.
  const Token& Next() {
    if (partial_ || suspended_.valid) return nextOfPartial();
    return nextOfWhole();
  }

  // Partial input: more bytes may follow the input given so far. A token
  // that reaches the end of that input (a tag excepted, which its ">" ends)
  // could still change, and so does the absence of one: instead Next gives
  // End with EndReason::More and is back where it was, to read the same
  // token again once Extend has given it more; that reading goes on from
  // near where the last one stopped, not from the token's start. Off by
  // default.
  void SetPartial(bool on) noexcept { partial_ = on; }
  // Reads on over `input`, which begins with the bytes given so far.
  void Extend(std::string_view input) noexcept;
  // Starts over on a new input, as a newly made tokenizer would (keeping
  // the mode and the buffers' room).
  void Reset(std::string_view input);
  // Whether the next token starts at Offset() in the data state, so that a
  // tokenizer Reset on the input from there on reads the same tokens.
  bool AtTokenStart() const noexcept { return at_.state == kDataState && at_.pos == at_.textStart; }
  // The bit of the element whose raw text the tokenizer is reading (one
  // bit per element that switches to raw text), or 0.
  uint32_t RawTextBit() const noexcept;

 private:
  const Token& nextOfPartial();
  const Token& nextOfWhole() {
    if (shortcuts_ && at_.state == kDataState && !ended_ && at_.pos == at_.textStart && !atEnd() &&
        (cur() == '<' ? plainTag() : plainText())) {
      return token_;
    }
    return nextByStates();
  }

 public:
  // Where the tag token just returned began (its "<") and the offset just
  // after it.
  size_t TokenStart() const noexcept { return at_.markupStart; }
  size_t Offset() const noexcept { return at_.pos; }
  // Reads on from `offset`, which must follow a token, in the data state:
  // a reader that goes back to just after a tag reads the rest as if that
  // tag had not switched to raw text.
  void ResumeAt(size_t offset) noexcept;
  // Reads what follows the start tag just returned as markup, not as the
  // raw text of its element.
  void CancelRawText() noexcept;
  // Off: text tokens carry their bytes as written, undecoded, at no cost;
  // for a reader that drops them.
  void KeepText(bool on) noexcept { keepText_ = on; }
  // Off: every token is read by the state machine alone, without the
  // shortcuts for the common shapes of text and tags; for checks that the
  // two read the same tokens.
  void UseShortcuts(bool on) noexcept { shortcuts_ = on; }
  // The bytes held for what scans to the end found, which a copy of the
  // tokenizer copies.
  size_t MemoBytes() const noexcept { return scriptEnd_.size(); }

 private:
  enum class State : uint8_t;
  // State::Data, the first state, for Next above (html_tokenizer.cc checks).
  static constexpr State kDataState = static_cast<State>(0);
  // An attribute of the tag being read, as offsets into the input (or, once
  // copied, into attrBuf_).
  struct PendingAttr {
    size_t keyStart, keyEnd, valStart, valEnd;
    bool keyCopied = false, valCopied = false;
  };

  State step(State s);
  // Next without the shortcuts.
  const Token& nextByStates();
  // The shortcuts: a token of a common shape read in one go from the data
  // state, at the start of a token; false, with nothing changed, for the
  // state machine to read it.
  bool plainText();
  bool plainTag();
  State dataState();
  State tagOpenState();
  State endTagOpenState();
  State tagNameState();
  State beforeAttributeNameState();
  State attributeNameState();
  State afterAttributeNameState();
  State beforeAttributeValueState();
  State attributeValueQuotedState(char quote);
  State attributeValueUnquotedState();
  State afterAttributeValueQuotedState();
  State selfClosingStartTagState();
  State markupDeclarationOpenState();
  State bogusCommentState();
  State commentStartState();
  State commentStartDashState();
  State commentState();
  State commentLessThanSignState();
  State commentLessThanSignBangState();
  State commentLessThanSignBangDashState();
  State commentEndDashState();
  State commentEndState();
  State commentEndBangState();
  State doctypeState();
  State rcdataState();
  State rawtextState();
  State plaintextState();
  State scriptDataState();
  State scriptDataLessThanSignState();
  State scriptDataEndTagOpenState();
  State scriptDataEndTagNameState();
  State scriptDataEscapeStartState();
  State scriptDataEscapeStartDashState();
  State scriptDataEscapedState();
  State scriptDataEscapedDashState();
  State scriptDataEscapedDashDashState();
  State scriptDataEscapedLessThanSignState();
  State scriptDataEscapedEndTagOpenState();
  State scriptDataEscapedEndTagNameState();
  State scriptDataDoubleEscapeStartState();
  State scriptDataDoubleEscapedState();
  State scriptDataDoubleEscapedDashState();
  State scriptDataDoubleEscapedDashDashState();
  State scriptDataDoubleEscapedLessThanSignState();
  State scriptDataDoubleEscapeEndState();

  bool atEnd() const noexcept { return at_.pos >= in_.size(); }
  char cur() const noexcept { return in_[at_.pos]; }
  bool isAppropriateEndTag(size_t lt) const noexcept;
  void startAttribute();
  void buildAttributes();
  // `lowerName`: the name is known to hold no upper-case letter.
  State emitTag(bool lowerName = false);
  // Emits in_[start, end) as a text token, decoded: character references
  // when `refs`, NUL to U+FFFD when `nul`, and CR LF / CR to LF always.
  void emitText(size_t start, size_t end, bool refs, bool nul);
  // The same for text of the data state: references decoded, NUL kept.
  void emitDataText(size_t start, size_t end);
  State emitComment(size_t start, size_t end);
  State endRawText(size_t end);
  State eofInTag();
  bool scriptRunsToEnd(uint8_t kind);
  // Partial input: notes the cursor as a mark when it may stand for a
  // place to read on from (see Suspended).
  void noteMark() noexcept;
  // A scan that entered state `s` at `entry` and looks no further than the
  // byte at hand has run to the end of the input in that state: the mark
  // made at its entry moves there.
  void reachedEnd(State s, size_t entry) noexcept;

  std::string_view in_;
  // Where the reading stands: every scalar that a call of Next moves, in
  // one struct so that it is saved, compared and restored whole.
  struct Cursor {
    State state = kDataState;
    size_t pos = 0;
    size_t textStart = 0;    // first byte of the text not yet emitted
    size_t markupStart = 0;  // the "<" of the tag or comment being read
    size_t dataStart = 0;    // comment or raw text data start
    size_t nameStart = 0, nameEnd = 0;
    TokenType tagType = TokenType::StartTag;
    std::string_view rawTag;  // element whose raw text is being read
    bool rawRefs = false;     // raw text decodes character references
    size_t rawIndex = 0;      // rawTag's entry in the raw element table
    bool operator==(const Cursor&) const = default;
  };
  Cursor at_;
  // Partial input: a token still open at the end of the input is read
  // again from its start once more bytes have come. So that it is not
  // scanned again from there, the reading keeps `mark_`, the last cursor
  // met inside the token that no byte past the end had a say in, and once
  // the token is given up on, `suspended_`: the cursor it started from
  // (`from`), the input's size then, and the mark. Reading the same token
  // again goes on from the mark.
  struct Suspended {
    Cursor from;
    Cursor mark;
    size_t size = 0;
    bool valid = false;
  };
  Cursor mark_;
  bool marked_ = false;
  Suspended suspended_;
  // Partial input: records the token from `from` as given up on; `resumed`:
  // its reading went on from the mark of the last one.
  void suspend(const Cursor& from, bool resumed) noexcept;
  // The End token that says more input is needed.
  const Token& more();
  bool keepText_ = true;
  bool shortcuts_ = true;
  bool partial_ = false;
  bool emitted_ = false;
  bool ended_ = false;
  std::vector<PendingAttr> pending_;
  std::vector<Attribute> attrs_;
  std::string nameBuf_, textBuf_, attrBuf_;
  Token token_;

  // Raw text that is never closed runs to the end of the input, and a
  // reader that goes back over it (ResumeAt) would scan to the end again
  // for every such tag. What a scan to the end found is kept instead:
  // per RCDATA or RAWTEXT element, a span of offsets at which no end tag
  // starts; for script data, whose states decide where the end tag may
  // stand, the (offset, state) pairs met at each "<" by a scan that reached
  // the end (one bit per state kind in scriptEnd_), so that a later scan
  // that meets one stops there. The trail is the current scan's pairs.
  // Both stay true when a partial input grows: a span ends where the bytes
  // seen could not yet tell, and the pairs, which speak of the end itself,
  // are dropped then (a growing input resumes its open token instead).
  struct NoEnd {
    size_t from = SIZE_MAX, to = 0;  // no end tag starts in [from, to)
  };
  std::vector<NoEnd> noEnd_;
  std::vector<uint8_t> scriptEnd_;
  std::vector<size_t> scriptTrail_;
  bool grown_ = false;             // Extend has added bytes
  bool scriptEndPartial_ = false;  // scriptEnd_ was filled from partial input
};

// Whether the start tag of the lower-case `name` makes the text after it raw
// text (script, style, textarea and the like).
bool switchesToRawText(std::string_view name) noexcept;
// The elements whose raw text `html` could end, read in it: a bit for each
// element (as RawTextBit numbers them) whose name, in any case, follows
// "</" somewhere in it.
uint32_t rawTextEnds(std::string_view html) noexcept;

}  // namespace platform
