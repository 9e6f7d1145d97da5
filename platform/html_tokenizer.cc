// SPDX-License-Identifier: MIT
// HTML tokenizer: one function per state of the HTML standard's tokenization
// stage, each returning the next state, driven by one loop (step). The token
// stream ends with an End token; no input makes it fail or stop early, and
// every state consumes input or hands over to one that does, so a pass is
// linear in the input.
//
// Conventions:
// - at_.pos is the next input byte. A state "consumes" a byte by advancing
//   at_.pos; to "reconsume" it returns the next state without advancing.
// - The standard's input preprocessing (CR LF and lone CR to LF) is not done
//   up front. Inside tags CR counts as white space; text and attribute values
//   are normalised when their token is emitted, before character references
//   are decoded, so "&#13;" still yields a carriage return.
// - Character references are decoded at emission too (platform/entities.h):
//   a reference never contains "<" or a quote, so it never decides where a
//   token ends, and the states only find extents.
// - NUL becomes U+FFFD in raw text only; elsewhere it passes unchanged.
// - Views: a token's text views the input unless decoding changes it.
#include "platform/html_tokenizer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "platform/ascii.h"
#include "platform/entities.h"
#include "platform/scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

enum class HtmlTokenizer::State : uint8_t {
  Data,
  TagOpen,
  EndTagOpen,
  TagName,
  BeforeAttributeName,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  AttributeValueDoubleQuoted,
  AttributeValueSingleQuoted,
  AttributeValueUnquoted,
  AfterAttributeValueQuoted,
  SelfClosingStartTag,
  MarkupDeclarationOpen,
  BogusComment,
  CommentStart,
  CommentStartDash,
  Comment,
  CommentLessThanSign,
  CommentLessThanSignBang,
  CommentLessThanSignBangDash,
  CommentEndDash,
  CommentEnd,
  CommentEndBang,
  Doctype,
  Rcdata,
  Rawtext,
  Plaintext,
  ScriptData,
  ScriptDataLessThanSign,
  ScriptDataEndTagOpen,
  ScriptDataEndTagName,
  ScriptDataEscapeStart,
  ScriptDataEscapeStartDash,
  ScriptDataEscaped,
  ScriptDataEscapedDash,
  ScriptDataEscapedDashDash,
  ScriptDataEscapedLessThanSign,
  ScriptDataEscapedEndTagOpen,
  ScriptDataEscapedEndTagName,
  ScriptDataDoubleEscapeStart,
  ScriptDataDoubleEscaped,
  ScriptDataDoubleEscapedDash,
  ScriptDataDoubleEscapedDashDash,
  ScriptDataDoubleEscapedLessThanSign,
  ScriptDataDoubleEscapeEnd,
};

namespace {

// White space inside tags: tab, LF, FF and space, plus CR, which the
// standard's preprocessing would have turned into LF.
constexpr auto kTagSpace = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\t\n\f\r ")) t[c] = true;
  return t;
}();
constexpr bool isTagSpace(char c) noexcept { return kTagSpace[static_cast<unsigned char>(c)]; }

// What may follow an end tag's name: white space, "/" or ">".
constexpr bool endsTagName(char c) noexcept { return isTagSpace(c) || c == '/' || c == '>'; }

bool equalsIgnoreAsciiCase(std::string_view s, std::string_view lower) noexcept {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (asciiLower(s[i]) != lower[i]) return false;
  }
  return true;
}

bool hasAsciiUpper(std::string_view s) noexcept {
  for (char c : s) {
    if (isAsciiUpper(c)) return true;
  }
  return false;
}

// Elements after whose start tag the tokenizer reads raw text, and how (the
// standard switches the tokenizer for these as the tree builder would; there
// is no tree builder here, so the start tag alone decides).
enum class RawKind : uint8_t { Rcdata, Rawtext, ScriptData, Plaintext };
struct RawElement {
  std::string_view name;
  RawKind kind;
};
constexpr RawElement kRawElements[] = {
    {"iframe", RawKind::Rawtext},      {"noembed", RawKind::Rawtext},
    {"noframes", RawKind::Rawtext},    {"noscript", RawKind::Rawtext},
    {"plaintext", RawKind::Plaintext}, {"script", RawKind::ScriptData},
    {"style", RawKind::Rawtext},       {"textarea", RawKind::Rcdata},
    {"title", RawKind::Rcdata},        {"xmp", RawKind::Rawtext},
};

// A cheap test that rules out most tag names before kRawElements is searched:
// the first letters and the lengths its names have.
constexpr auto kRawFirst = [] {
  std::array<bool, 256> t{};
  for (const RawElement& e : kRawElements) t[static_cast<unsigned char>(e.name[0])] = true;
  return t;
}();
constexpr size_t kRawMin = 3, kRawMax = 9;
static_assert(std::all_of(std::begin(kRawElements), std::end(kRawElements),
                          [](const RawElement& e) {
                            return e.name.size() >= kRawMin && e.name.size() <= kRawMax;
                          }));
bool mayBeRawElement(std::string_view name) noexcept {
  return name.size() >= kRawMin && name.size() <= kRawMax &&
         kRawFirst[static_cast<unsigned char>(name[0])];
}

// The raw-text element named `name` (lower-case), or null.
const RawElement* rawElementOf(std::string_view name) noexcept {
  if (!mayBeRawElement(name)) return nullptr;
  for (const RawElement& e : kRawElements) {
    if (name == e.name) return &e;
  }
  return nullptr;
}

// "&#" and a single decimal digit with neither another digit nor ";" after
// it stays as written, unlike in the standard, so that "&#5x" stays "&#5x".
bool isBareSingleDigitReference(std::string_view s) noexcept {
  return s.size() >= 3 && s[1] == '#' && isAsciiDigit(s[2]) &&
         (s.size() == 3 || (!isAsciiDigit(s[3]) && s[3] != ';'));
}

struct Decoding {
  bool refs;       // decode character references
  RefContext ctx;  // in text or in an attribute value
  bool nul;        // NUL becomes U+FFFD
};

constexpr bool needsDecoding(char c, Decoding d) noexcept {
  return c == '\r' || (c == '&' && d.refs) || (c == '\0' && d.nul);
}

bool anyNeedsDecoding(std::string_view s, Decoding d) noexcept {
  if (d.refs && d.nul) return findFirstOf<'\r', '&', '\0'>(s, 0) != s.size();
  if (d.refs) return findFirstOf<'\r', '&'>(s, 0) != s.size();
  if (d.nul) return findFirstOf<'\r', '\0'>(s, 0) != s.size();
  return findFirstOf<'\r'>(s, 0) != s.size();
}

// Appends `s` with CR LF and lone CR turned into LF, and, as `d` says,
// character references decoded and NUL replaced. A reference is matched on
// the raw bytes: it holds no CR or NUL, and a CR after it is no more a name
// character, digit, "=" or ";" than the LF it stands for.
void appendDecoded(std::string_view s, Decoding d, std::string& out) {
  size_t run = 0;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (!needsDecoding(c, d)) {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    if (c == '\r') {
      out += '\n';
      i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    } else if (c == '\0') {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      const std::string_view ref = s.substr(i);
      const size_t n = isBareSingleDigitReference(ref) ? 0 : decodeCharRef(ref, d.ctx, out);
      if (n == 0) out += '&';
      i += n == 0 ? 1 : n;
    }
    run = i;
  }
  out.append(s.data() + run, s.size() - run);
}

}  // namespace

bool switchesToRawText(std::string_view name) noexcept { return rawElementOf(name) != nullptr; }

uint32_t HtmlTokenizer::RawTextBit() const noexcept {
  return at_.state >= State::Rcdata ? uint32_t{1} << at_.rawIndex : 0;
}

uint32_t rawTextEnds(std::string_view html) noexcept {
  uint32_t ends = 0;
  for (size_t i = html.find("</"); i != std::string_view::npos; i = html.find("</", i + 2)) {
    std::array<char, kRawMax> name{};
    size_t n = 0;
    for (size_t j = i + 2; j < html.size() && n < kRawMax; ++j) {
      const char c = static_cast<char>(html[j] | 0x20);  // lower-cases letters
      if (c < 'a' || c > 'z') break;
      name[n++] = c;
    }
    if (n < kRawMin || !kRawFirst[static_cast<unsigned char>(name[0])]) continue;
    for (size_t k = 0; k < std::size(kRawElements); ++k) {
      const std::string_view e = kRawElements[k].name;
      if (n >= e.size() && std::string_view(name.data(), e.size()) == e) ends |= uint32_t{1} << k;
    }
  }
  return ends;
}

HtmlTokenizer::HtmlTokenizer(std::string_view input)
    : in_(input), noEnd_(std::size(kRawElements)) {}

void HtmlTokenizer::ResumeAt(size_t offset) noexcept {
  assert(offset <= in_.size());
  at_.pos = at_.textStart = offset;
  at_.state = State::Data;
  ended_ = false;
  scriptTrail_.clear();
  suspended_.valid = false;
}

void HtmlTokenizer::Extend(std::string_view input) noexcept {
  assert(input.size() >= in_.size());
  if (input.size() > in_.size()) {
    grown_ = true;
    if (scriptEndPartial_) {
      scriptEnd_.clear();
      scriptEndPartial_ = false;
    }
  }
  in_ = input;
}

void HtmlTokenizer::Reset(std::string_view input) {
  in_ = input;
  at_ = Cursor{};
  ended_ = emitted_ = false;
  std::fill(noEnd_.begin(), noEnd_.end(), NoEnd{});
  scriptEnd_.clear();
  scriptEndPartial_ = false;
  scriptTrail_.clear();
  suspended_.valid = false;
}

// A call of Next changes the cursor alone; the rest is rebuilt for each
// token, or (the script trail) empty between calls. A token that is not
// certain yet is given up on: the cursor goes back to where it began, and
// the mark made on the way is kept for the next reading of the same token.
const Token& HtmlTokenizer::nextOfPartial() {
  const Cursor from = at_;
  bool resumed = false;  // at the mark of the token given up on
  if (suspended_.valid) {
    suspended_.valid = false;
    if (suspended_.from == from) {
      if (partial_ && in_.size() == suspended_.size) {
        suspended_.valid = true;  // nothing new to read
        return more();
      }
      at_ = suspended_.mark;
      resumed = true;
    }
    if (!partial_) return nextOfWhole();
  }
  marked_ = false;
  // With every byte given read at the start of a token, the state machine
  // would only find the end of the input and give the token up.
  if (at_.state != kDataState || at_.pos != at_.textStart || !atEnd() || ended_) {
    const Token& t = nextOfWhole();
    const bool tag = t.Type == TokenType::StartTag || t.Type == TokenType::EndTag ||
                     t.Type == TokenType::SelfClosingTag;
    if (tag || (t.Type != TokenType::End && at_.pos < in_.size())) return t;
  }
  suspend(from, resumed);
  at_ = from;
  ended_ = false;
  scriptTrail_.clear();
  return more();
}

// Field by field: the cursors are copied in place, not through a whole
// temporary (whose byte fields, stored one by one and loaded again in
// wide moves, stall the copy).
void HtmlTokenizer::suspend(const Cursor& from, bool resumed) noexcept {
  if (marked_) {
    suspended_.mark = mark_;
  } else if (!resumed) {
    suspended_.mark = from;
  }  // else the mark read on from stays
  suspended_.from = from;
  suspended_.size = in_.size();
  suspended_.valid = true;
}

const Token& HtmlTokenizer::more() {
  token_ = Token{};
  token_.Reason = EndReason::More;
  return token_;
}

void HtmlTokenizer::CancelRawText() noexcept {
  at_.state = State::Data;
  scriptTrail_.clear();
  suspended_.valid = false;
}

const Token& HtmlTokenizer::nextByStates() {
  static_assert(kDataState == State::Data);
  if (ended_) return token_;
  emitted_ = false;
  if (partial_) {
    while (!emitted_) {
      noteMark();
      at_.state = step(at_.state);
    }
    return token_;
  }
  while (!emitted_) at_.state = step(at_.state);
  return token_;
}

namespace {

// How far past the byte at hand a state may look before it decides: the
// longest is an end tag's "</", a raw-text element's name and the byte
// after it.
constexpr size_t kLookAhead = 16;

}  // namespace

// A cursor at the entry of a state is a place to read on from when every
// decision before it had the bytes it looked at: those lie at most
// kLookAhead bytes past it. The states inside a tag keep its attributes
// outside the cursor, so only the tag's start is such a place.
void HtmlTokenizer::noteMark() noexcept {
  if (at_.pos + kLookAhead > in_.size()) return;
  if (at_.state >= State::TagName && at_.state <= State::SelfClosingStartTag) return;
  mark_ = at_;
  marked_ = true;
}

void HtmlTokenizer::reachedEnd(State s, size_t entry) noexcept {
  if (partial_ && marked_ && mark_.state == s && mark_.pos == entry) mark_.pos = in_.size();
}

// ---------------------------------------------------------------------------
// Shortcuts
//
// Most markup is plain: "<name>", "</name>", `<name key="value">`, text up
// to the next tag. Each shortcut reads such a token the way the states
// would, the same extents handed to the same emission, and gives up on
// anything else before it has changed a thing, so that the states read the
// token from the start. A token is scanned at most twice, so this stays
// linear.

namespace {

// Bytes a shortcut takes in a tag or attribute name: lower-case letters,
// digits and `Extra`, which the name states would copy as they are.
template <char... Extra>
constexpr bool isPlainNameByte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || ((c == Extra) || ...);
}

// The end of the run of such bytes from `i`, sixteen bytes a step while
// sixteen remain: names end at an unforeseeable length, and a byte loop
// would guess its exit wrong once a name.
template <char... Extra>
size_t plainNameEnd(std::string_view s, size_t i) noexcept {
#if defined(__SSE2__)
  while (i + 16 <= s.size()) {
    // Signed compares: bytes from 0x80 up are below every bound.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1)));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    __m128i ok = _mm_or_si128(lower, digit);
    ((ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, _mm_set1_epi8(Extra)))), ...);
    const unsigned miss = ~static_cast<unsigned>(_mm_movemask_epi8(ok)) & 0xFFFFu;
    if (miss != 0) return i + static_cast<size_t>(__builtin_ctz(miss));
    i += 16;
  }
#endif
  while (i < s.size() && isPlainNameByte<Extra...>(s[i])) ++i;
  return i;
}

}  // namespace

// Text up to the next "<" that opens markup (or the end), as the data and
// tag open states find it; decoded at emission as they would have it. Until
// a byte shows otherwise, the scan also looks out for what escaping would
// change, so that text without any is marked plain.
bool HtmlTokenizer::plainText() {
  const size_t n = in_.size();
  size_t i = at_.pos;
  bool decode = false;
  bool plain = true;
  for (;;) {
    i = plain ? findFirstOf<'<', '&', '\r', '>', '"', '\''>(in_, i)
              : findFirstOf<'<', '&', '\r'>(in_, i);
    if (i == n) break;
    const char c = in_[i];
    if (c == '<' && i + 1 < n) {
      const char d = in_[i + 1];
      if (isAsciiAlpha(d) || d == '!' || d == '/' || d == '?') break;
    }
    plain = false;
    if (c == '&' || c == '\r') decode = true;
    ++i;
  }
  if (decode) {
    emitDataText(at_.pos, i);
  } else {
    token_.Type = TokenType::Text;
    token_.Attr = {};
    token_.Data = in_.substr(at_.pos, i - at_.pos);
    token_.Plain = plain;
    at_.textStart = i;
    emitted_ = true;
  }
  at_.pos = i;
  return true;
}

// "<name>", "</name>", "<name/>" and start tags whose attributes are all
// ` key="value"`, a space or "/" before the ">" allowed.
bool HtmlTokenizer::plainTag() {
  const size_t n = in_.size();
  const auto at = [&](size_t i) { return i < n ? in_[i] : '\0'; };
  size_t j = at_.pos + 1;
  const bool end = at(j) == '/';
  if (end) ++j;
  if (at(j) < 'a' || at(j) > 'z') return false;
  const size_t nameStart = j;
  j = plainNameEnd<>(in_, j);
  const size_t nameEnd = j;
  pending_.clear();
  if (!end) {
    while (at(j) == ' ') {
      ++j;
      const size_t keyStart = j;
      j = plainNameEnd<'-', '_', ':'>(in_, j);
      if (j == keyStart) break;
      if (at(j) != '=' || at(j + 1) != '"') return false;
      const size_t valStart = j + 2;
      const size_t q = findFirstOf<'"'>(in_, valStart);
      if (q == n) return false;
      pending_.push_back({keyStart, j, valStart, q});
      j = q + 1;
    }
    if (at(j) == '/') ++j;
  }
  if (at(j) != '>') return false;
  at_.markupStart = at_.pos;
  at_.pos = j + 1;
  at_.tagType = end ? TokenType::EndTag : TokenType::StartTag;
  at_.nameStart = nameStart;
  at_.nameEnd = nameEnd;
  at_.state = emitTag(/*lowerName=*/true);
  return true;
}

HtmlTokenizer::State HtmlTokenizer::step(State s) {
  switch (s) {
    case State::Data:
      return dataState();
    case State::TagOpen:
      return tagOpenState();
    case State::EndTagOpen:
      return endTagOpenState();
    case State::TagName:
      return tagNameState();
    case State::BeforeAttributeName:
      return beforeAttributeNameState();
    case State::AttributeName:
      return attributeNameState();
    case State::AfterAttributeName:
      return afterAttributeNameState();
    case State::BeforeAttributeValue:
      return beforeAttributeValueState();
    case State::AttributeValueDoubleQuoted:
      return attributeValueQuotedState('"');
    case State::AttributeValueSingleQuoted:
      return attributeValueQuotedState('\'');
    case State::AttributeValueUnquoted:
      return attributeValueUnquotedState();
    case State::AfterAttributeValueQuoted:
      return afterAttributeValueQuotedState();
    case State::SelfClosingStartTag:
      return selfClosingStartTagState();
    case State::MarkupDeclarationOpen:
      return markupDeclarationOpenState();
    case State::BogusComment:
      return bogusCommentState();
    case State::CommentStart:
      return commentStartState();
    case State::CommentStartDash:
      return commentStartDashState();
    case State::Comment:
      return commentState();
    case State::CommentLessThanSign:
      return commentLessThanSignState();
    case State::CommentLessThanSignBang:
      return commentLessThanSignBangState();
    case State::CommentLessThanSignBangDash:
      return commentLessThanSignBangDashState();
    case State::CommentEndDash:
      return commentEndDashState();
    case State::CommentEnd:
      return commentEndState();
    case State::CommentEndBang:
      return commentEndBangState();
    case State::Doctype:
      return doctypeState();
    case State::Rcdata:
      return rcdataState();
    case State::Rawtext:
      return rawtextState();
    case State::Plaintext:
      return plaintextState();
    case State::ScriptData:
      return scriptDataState();
    case State::ScriptDataLessThanSign:
      return scriptDataLessThanSignState();
    case State::ScriptDataEndTagOpen:
      return scriptDataEndTagOpenState();
    case State::ScriptDataEndTagName:
      return scriptDataEndTagNameState();
    case State::ScriptDataEscapeStart:
      return scriptDataEscapeStartState();
    case State::ScriptDataEscapeStartDash:
      return scriptDataEscapeStartDashState();
    case State::ScriptDataEscaped:
      return scriptDataEscapedState();
    case State::ScriptDataEscapedDash:
      return scriptDataEscapedDashState();
    case State::ScriptDataEscapedDashDash:
      return scriptDataEscapedDashDashState();
    case State::ScriptDataEscapedLessThanSign:
      return scriptDataEscapedLessThanSignState();
    case State::ScriptDataEscapedEndTagOpen:
      return scriptDataEscapedEndTagOpenState();
    case State::ScriptDataEscapedEndTagName:
      return scriptDataEscapedEndTagNameState();
    case State::ScriptDataDoubleEscapeStart:
      return scriptDataDoubleEscapeStartState();
    case State::ScriptDataDoubleEscaped:
      return scriptDataDoubleEscapedState();
    case State::ScriptDataDoubleEscapedDash:
      return scriptDataDoubleEscapedDashState();
    case State::ScriptDataDoubleEscapedDashDash:
      return scriptDataDoubleEscapedDashDashState();
    case State::ScriptDataDoubleEscapedLessThanSign:
      return scriptDataDoubleEscapedLessThanSignState();
    case State::ScriptDataDoubleEscapeEnd:
      return scriptDataDoubleEscapeEndState();
  }
  return State::Data;
}

// ---------------------------------------------------------------------------
// Emission

void HtmlTokenizer::emitDataText(size_t start, size_t end) {
  emitText(start, end, /*refs=*/true, /*nul=*/false);
}

void HtmlTokenizer::emitText(size_t start, size_t end, bool refs, bool nul) {
  assert(start < end && end <= in_.size());
  const std::string_view raw = in_.substr(start, end - start);
  const Decoding d{refs, RefContext::kText, nul};
  token_.Type = TokenType::Text;
  token_.Attr = {};
  token_.Plain = false;
  // Of partial input, text that reaches the end is not certain yet and is
  // given up on (nextOfPartial): it is not worth decoding.
  const bool certain = !partial_ || end < in_.size();
  if (keepText_ && certain && anyNeedsDecoding(raw, d)) {
    textBuf_.clear();
    appendDecoded(raw, d, textBuf_);
    token_.Data = textBuf_;
  } else {
    token_.Data = raw;
  }
  at_.textStart = end;
  emitted_ = true;
}

HtmlTokenizer::State HtmlTokenizer::emitComment(size_t start, size_t end) {
  assert(start <= end && end <= at_.pos);
  token_.Type = TokenType::Comment;
  token_.Data = in_.substr(start, end - start);
  token_.Attr = {};
  at_.textStart = at_.pos;
  emitted_ = true;
  return State::Data;
}

// EOF in a tag: the standard emits nothing for a tag cut off by the end.
HtmlTokenizer::State HtmlTokenizer::eofInTag() {
  at_.pos = at_.textStart = in_.size();
  return State::Data;
}

void HtmlTokenizer::startAttribute() { pending_.push_back({at_.pos, at_.pos, at_.pos, at_.pos}); }

// Builds the attribute views of the tag just read. Keys with upper-case
// letters and values with something to decode are copied into attrBuf_,
// and views into it are taken only once it has stopped growing.
void HtmlTokenizer::buildAttributes() {
  constexpr Decoding kValue{true, RefContext::kAttribute, false};
  attrBuf_.clear();
  attrs_.clear();
  for (PendingAttr& a : pending_) {
    const std::string_view key = in_.substr(a.keyStart, a.keyEnd - a.keyStart);
    if (hasAsciiUpper(key)) {
      a.keyStart = attrBuf_.size();
      for (char c : key) attrBuf_ += asciiLower(c);
      a.keyEnd = attrBuf_.size();
      a.keyCopied = true;
    }
    const std::string_view val = in_.substr(a.valStart, a.valEnd - a.valStart);
    if (anyNeedsDecoding(val, kValue)) {
      a.valStart = attrBuf_.size();
      appendDecoded(val, kValue, attrBuf_);
      a.valEnd = attrBuf_.size();
      a.valCopied = true;
    }
  }
  const std::string_view buf = attrBuf_;
  for (const PendingAttr& a : pending_) {
    if (a.keyEnd == a.keyStart) continue;  // attributes with an empty key are dropped
    const std::string_view keyFrom = a.keyCopied ? buf : in_;
    const std::string_view valFrom = a.valCopied ? buf : in_;
    attrs_.push_back({{},
                      keyFrom.substr(a.keyStart, a.keyEnd - a.keyStart),
                      valFrom.substr(a.valStart, a.valEnd - a.valStart)});
  }
}

HtmlTokenizer::State HtmlTokenizer::emitTag(bool lowerName) {
  assert(at_.pos >= 2 && in_[at_.pos - 1] == '>');
  std::string_view name = in_.substr(at_.nameStart, at_.nameEnd - at_.nameStart);
  if (!lowerName && hasAsciiUpper(name)) {
    nameBuf_.clear();
    for (char c : name) nameBuf_ += asciiLower(c);
    name = nameBuf_;
  }
  TokenType type = at_.tagType;
  // Any start tag whose last byte before ">" is "/" is self-closing, also
  // after an unquoted value ending in "/" (which keeps its slash).
  if (type == TokenType::StartTag && in_[at_.pos - 2] == '/') type = TokenType::SelfClosingTag;
  token_.Type = type;
  token_.Data = name;
  token_.Key = lowerName ? NameKey::of(name, at_.nameStart + 16 <= in_.size()) : NameKey{};
  token_.Attr = {};
  if (type != TokenType::EndTag) {
    buildAttributes();
    token_.Attr = attrs_;
  }
  at_.textStart = at_.pos;
  emitted_ = true;
  const RawElement* e = type == TokenType::EndTag ? nullptr : rawElementOf(name);
  if (e == nullptr) return State::Data;
  at_.rawTag = e->name;
  at_.rawIndex = static_cast<size_t>(e - kRawElements);
  scriptTrail_.clear();
  at_.dataStart = at_.pos;
  at_.rawRefs = e->kind == RawKind::Rcdata;
  switch (e->kind) {
    case RawKind::Rcdata:
      return State::Rcdata;
    case RawKind::Rawtext:
      return State::Rawtext;
    case RawKind::ScriptData:
      return State::ScriptData;
    case RawKind::Plaintext:
      return State::Plaintext;
  }
  return State::Data;
}

// Ends the raw text that started at at_.dataStart at `end` (an appropriate end
// tag or the end of input); the text is one token, none when it is empty.
HtmlTokenizer::State HtmlTokenizer::endRawText(size_t end) {
  if (end == in_.size() && !scriptTrail_.empty() && !(partial_ && grown_)) {
    if (scriptEnd_.empty()) scriptEnd_.resize(in_.size() + 1);
    scriptEndPartial_ = scriptEndPartial_ || partial_;
    for (size_t key : scriptTrail_) scriptEnd_[key >> 2] |= static_cast<uint8_t>(1u << (key & 3));
  }
  scriptTrail_.clear();
  at_.pos = end;
  if (at_.dataStart < end) {
    emitText(at_.dataStart, end, at_.rawRefs, true);
  } else {
    at_.textStart = end;
  }
  return State::Data;
}

// "</", the raw-text element's name in any case, then white space, "/" or
// ">": the end tag that ends raw text (the standard's "appropriate end tag").
bool HtmlTokenizer::isAppropriateEndTag(size_t lt) const noexcept {
  const size_t n = at_.rawTag.size();
  return lt + 2 + n < in_.size() && in_[lt] == '<' && in_[lt + 1] == '/' &&
         equalsIgnoreAsciiCase(in_.substr(lt + 2, n), at_.rawTag) && endsTagName(in_[lt + 2 + n]);
}

// ---------------------------------------------------------------------------
// Data and tags

// Data state (#data-state). Only "<" changes state here; references and NUL
// are dealt with when the text is emitted.
HtmlTokenizer::State HtmlTokenizer::dataState() {
  if (!atEnd()) {
    const size_t entry = at_.pos;
    // Tags often follow one another: no search for the "<" at hand.
    const void* lt = cur() == '<' ? in_.data() + at_.pos
                                  : std::memchr(in_.data() + at_.pos, '<', in_.size() - at_.pos);
    if (lt != nullptr) {
      at_.markupStart = static_cast<size_t>(static_cast<const char*>(lt) - in_.data());
      at_.pos = at_.markupStart + 1;
      return State::TagOpen;
    }
    at_.pos = in_.size();
    reachedEnd(State::Data, entry);
  }
  if (at_.textStart < at_.pos) {
    emitDataText(at_.textStart, at_.pos);
    return State::Data;
  }
  token_ = Token{};  // End, for Eof
  ended_ = emitted_ = true;
  return State::Data;
}

// Tag open state (#tag-open-state). Text read before markup goes out first,
// and the state is entered again for the markup.
HtmlTokenizer::State HtmlTokenizer::tagOpenState() {
  if (atEnd()) return State::Data;  // EOF: the "<" is text
  const char c = cur();
  if (!isAsciiAlpha(c) && c != '!' && c != '/' && c != '?') {
    return State::Data;  // reconsume: the "<" is text
  }
  if (at_.textStart < at_.markupStart) {
    emitDataText(at_.textStart, at_.markupStart);
    return State::TagOpen;
  }
  switch (c) {
    case '!':  // U+0021 EXCLAMATION MARK
      ++at_.pos;
      return State::MarkupDeclarationOpen;
    case '/':  // U+002F SOLIDUS
      ++at_.pos;
      return State::EndTagOpen;
    case '?':  // U+003F QUESTION MARK: reconsumed as comment data
      at_.dataStart = at_.pos;
      return State::BogusComment;
    default:  // ASCII alpha
      at_.tagType = TokenType::StartTag;
      at_.nameStart = at_.pos;
      pending_.clear();
      return State::TagName;
  }
}

// End tag open state (#end-tag-open-state).
HtmlTokenizer::State HtmlTokenizer::endTagOpenState() {
  if (atEnd()) return State::Data;  // EOF: "</" is text
  const char c = cur();
  if (isAsciiAlpha(c)) {
    at_.tagType = TokenType::EndTag;
    at_.nameStart = at_.pos;
    pending_.clear();
    return State::TagName;
  }
  if (c == '>') {  // U+003E GREATER-THAN SIGN: "</>" is taken as an empty comment
    ++at_.pos;
    return emitComment(at_.pos, at_.pos);
  }
  at_.dataStart = at_.pos;
  return State::BogusComment;
}

// Tag name state (#tag-name-state).
HtmlTokenizer::State HtmlTokenizer::tagNameState() {
  while (!atEnd()) {
    const char c = cur();
    if (isTagSpace(c)) {
      at_.nameEnd = at_.pos++;
      return State::BeforeAttributeName;
    }
    if (c == '/') {  // U+002F SOLIDUS
      at_.nameEnd = at_.pos++;
      return State::SelfClosingStartTag;
    }
    if (c == '>') {  // U+003E GREATER-THAN SIGN
      at_.nameEnd = at_.pos++;
      return emitTag();
    }
    ++at_.pos;
  }
  return eofInTag();
}

// Before attribute name state (#before-attribute-name-state).
HtmlTokenizer::State HtmlTokenizer::beforeAttributeNameState() {
  while (!atEnd() && isTagSpace(cur())) ++at_.pos;
  if (atEnd()) return eofInTag();
  const char c = cur();
  if (c == '/' || c == '>') return State::AfterAttributeName;
  startAttribute();
  if (c == '=') ++at_.pos;  // U+003D EQUALS SIGN: the first character of the name
  return State::AttributeName;
}

// Attribute name state (#attribute-name-state).
HtmlTokenizer::State HtmlTokenizer::attributeNameState() {
  assert(!pending_.empty());
  while (!atEnd()) {
    const char c = cur();
    if (isTagSpace(c) || c == '/' || c == '>') {
      pending_.back().keyEnd = at_.pos;
      return State::AfterAttributeName;
    }
    if (c == '=') {  // U+003D EQUALS SIGN
      pending_.back().keyEnd = at_.pos++;
      return State::BeforeAttributeValue;
    }
    ++at_.pos;
  }
  return eofInTag();
}

// After attribute name state (#after-attribute-name-state).
HtmlTokenizer::State HtmlTokenizer::afterAttributeNameState() {
  while (!atEnd() && isTagSpace(cur())) ++at_.pos;
  if (atEnd()) return eofInTag();
  switch (cur()) {
    case '/':  // U+002F SOLIDUS
      ++at_.pos;
      return State::SelfClosingStartTag;
    case '=':  // U+003D EQUALS SIGN
      ++at_.pos;
      return State::BeforeAttributeValue;
    case '>':  // U+003E GREATER-THAN SIGN
      ++at_.pos;
      return emitTag();
    default:
      startAttribute();
      return State::AttributeName;
  }
}

// Before attribute value state (#before-attribute-value-state).
HtmlTokenizer::State HtmlTokenizer::beforeAttributeValueState() {
  assert(!pending_.empty());
  while (!atEnd() && isTagSpace(cur())) ++at_.pos;
  if (atEnd()) return eofInTag();
  switch (cur()) {
    case '"':  // U+0022 QUOTATION MARK
      pending_.back().valStart = ++at_.pos;
      return State::AttributeValueDoubleQuoted;
    case '\'':  // U+0027 APOSTROPHE
      pending_.back().valStart = ++at_.pos;
      return State::AttributeValueSingleQuoted;
    case '>':  // U+003E GREATER-THAN SIGN: missing value, the empty value
      ++at_.pos;
      return emitTag();
    default:
      pending_.back().valStart = at_.pos;
      return State::AttributeValueUnquoted;
  }
}

// Attribute value (double-quoted) state (#attribute-value-(double-quoted)-state)
// and attribute value (single-quoted) state: everything up to the quote.
HtmlTokenizer::State HtmlTokenizer::attributeValueQuotedState(char quote) {
  // Values are short: a sixteen-byte scan beats a call of memchr.
  const size_t q = quote == '"' ? findFirstOf<'"'>(in_, at_.pos) : findFirstOf<'\''>(in_, at_.pos);
  if (q == in_.size()) return eofInTag();
  at_.pos = q;
  pending_.back().valEnd = at_.pos++;
  return State::AfterAttributeValueQuoted;
}

// Attribute value (unquoted) state (#attribute-value-(unquoted)-state).
HtmlTokenizer::State HtmlTokenizer::attributeValueUnquotedState() {
  while (!atEnd()) {
    const char c = cur();
    if (isTagSpace(c)) {
      pending_.back().valEnd = at_.pos++;
      return State::BeforeAttributeName;
    }
    if (c == '>') {  // U+003E GREATER-THAN SIGN
      pending_.back().valEnd = at_.pos++;
      return emitTag();
    }
    ++at_.pos;
  }
  return eofInTag();
}

// After attribute value (quoted) state (#after-attribute-value-(quoted)-state).
HtmlTokenizer::State HtmlTokenizer::afterAttributeValueQuotedState() {
  if (atEnd()) return eofInTag();
  const char c = cur();
  if (isTagSpace(c)) {
    ++at_.pos;
    return State::BeforeAttributeName;
  }
  if (c == '/') {  // U+002F SOLIDUS
    ++at_.pos;
    return State::SelfClosingStartTag;
  }
  if (c == '>') {  // U+003E GREATER-THAN SIGN
    ++at_.pos;
    return emitTag();
  }
  return State::BeforeAttributeName;  // missing white space: reconsume
}

// Self-closing start tag state (#self-closing-start-tag-state).
HtmlTokenizer::State HtmlTokenizer::selfClosingStartTagState() {
  if (atEnd()) return eofInTag();
  if (cur() == '>') {  // U+003E GREATER-THAN SIGN
    ++at_.pos;
    return emitTag();
  }
  return State::BeforeAttributeName;  // unexpected solidus: reconsume
}

// ---------------------------------------------------------------------------
// Comments and doctype

// Markup declaration open state (#markup-declaration-open-state). CDATA
// sections exist only in foreign content, so "<![CDATA[" is a bogus comment.
HtmlTokenizer::State HtmlTokenizer::markupDeclarationOpenState() {
  const std::string_view rest = in_.substr(at_.pos);
  if (rest.starts_with("--")) {
    at_.pos += 2;
    at_.dataStart = at_.pos;
    return State::CommentStart;
  }
  if (rest.size() >= 7 && equalsIgnoreAsciiCase(rest.substr(0, 7), "doctype")) {
    at_.pos += 7;
    return State::Doctype;
  }
  at_.dataStart = at_.pos;
  return State::BogusComment;
}

// Bogus comment state (#bogus-comment-state): up to the next ">".
HtmlTokenizer::State HtmlTokenizer::bogusCommentState() {
  const void* gt = std::memchr(in_.data() + at_.pos, '>', in_.size() - at_.pos);
  if (gt == nullptr) {
    reachedEnd(State::BogusComment, at_.pos);
    at_.pos = in_.size();
    return emitComment(at_.dataStart, at_.pos);
  }
  const size_t end = static_cast<size_t>(static_cast<const char*>(gt) - in_.data());
  at_.pos = end + 1;
  return emitComment(at_.dataStart, end);
}

// Comment start state (#comment-start-state).
HtmlTokenizer::State HtmlTokenizer::commentStartState() {
  if (!atEnd() && cur() == '-') {  // U+002D HYPHEN-MINUS
    ++at_.pos;
    return State::CommentStartDash;
  }
  if (!atEnd() && cur() == '>') {  // abrupt closing of empty comment: "<!-->"
    ++at_.pos;
    return emitComment(at_.dataStart, at_.dataStart);
  }
  return State::Comment;
}

// Comment start dash state (#comment-start-dash-state).
HtmlTokenizer::State HtmlTokenizer::commentStartDashState() {
  if (atEnd()) return emitComment(at_.dataStart, at_.dataStart);
  if (cur() == '-') {  // U+002D HYPHEN-MINUS
    ++at_.pos;
    return State::CommentEnd;
  }
  if (cur() == '>') {  // abrupt closing of empty comment: "<!--->"
    ++at_.pos;
    return emitComment(at_.dataStart, at_.dataStart);
  }
  return State::Comment;  // the "-" is data
}

// Comment state (#comment-state).
HtmlTokenizer::State HtmlTokenizer::commentState() {
  const size_t entry = at_.pos;
  while (!atEnd()) {
    const char c = cur();
    ++at_.pos;
    if (c == '<') return State::CommentLessThanSign;  // U+003C LESS-THAN SIGN
    if (c == '-') return State::CommentEndDash;       // U+002D HYPHEN-MINUS
  }
  reachedEnd(State::Comment, entry);
  return emitComment(at_.dataStart, at_.pos);
}

// Comment less-than sign state (#comment-less-than-sign-state).
HtmlTokenizer::State HtmlTokenizer::commentLessThanSignState() {
  if (!atEnd() && cur() == '!') {  // U+0021 EXCLAMATION MARK
    ++at_.pos;
    return State::CommentLessThanSignBang;
  }
  if (!atEnd() && cur() == '<') {  // U+003C LESS-THAN SIGN
    ++at_.pos;
    return State::CommentLessThanSign;
  }
  return State::Comment;
}

// Comment less-than sign bang state (#comment-less-than-sign-bang-state).
HtmlTokenizer::State HtmlTokenizer::commentLessThanSignBangState() {
  if (!atEnd() && cur() == '-') {  // U+002D HYPHEN-MINUS
    ++at_.pos;
    return State::CommentLessThanSignBangDash;
  }
  return State::Comment;
}

// Comment less-than sign bang dash state
// (#comment-less-than-sign-bang-dash-state). The bang dash dash state after
// a second "-" reconsumes in the comment end state whatever follows, so it
// is folded in here.
HtmlTokenizer::State HtmlTokenizer::commentLessThanSignBangDashState() {
  if (!atEnd() && cur() == '-') {  // U+002D HYPHEN-MINUS
    ++at_.pos;
    return State::CommentEnd;
  }
  return State::CommentEndDash;
}

// Comment end dash state (#comment-end-dash-state).
HtmlTokenizer::State HtmlTokenizer::commentEndDashState() {
  if (atEnd()) return emitComment(at_.dataStart, at_.pos - 1);
  if (cur() == '-') {  // U+002D HYPHEN-MINUS
    ++at_.pos;
    return State::CommentEnd;
  }
  return State::Comment;
}

// Comment end state (#comment-end-state). The two bytes before at_.pos are
// the "--" that led here.
HtmlTokenizer::State HtmlTokenizer::commentEndState() {
  assert(at_.pos >= at_.dataStart + 2);
  if (atEnd()) return emitComment(at_.dataStart, at_.pos - 2);
  switch (cur()) {
    case '>': {  // U+003E GREATER-THAN SIGN
      const size_t end = at_.pos - 2;
      ++at_.pos;
      return emitComment(at_.dataStart, end);
    }
    case '!':  // U+0021 EXCLAMATION MARK
      ++at_.pos;
      return State::CommentEndBang;
    case '-':  // U+002D HYPHEN-MINUS: one more "-" of data
      ++at_.pos;
      return State::CommentEnd;
    default:
      return State::Comment;
  }
}

// Comment end bang state (#comment-end-bang-state): "--!" read.
HtmlTokenizer::State HtmlTokenizer::commentEndBangState() {
  if (atEnd()) return emitComment(at_.dataStart, at_.pos - 3);
  if (cur() == '-') {  // U+002D HYPHEN-MINUS
    ++at_.pos;
    return State::CommentEndDash;
  }
  if (cur() == '>') {  // U+003E GREATER-THAN SIGN
    const size_t end = at_.pos - 3;
    ++at_.pos;
    return emitComment(at_.dataStart, end);
  }
  return State::Comment;
}

// DOCTYPE state (#doctype-state) and the states after it. Every one of them,
// inside quoted identifiers too, ends the token at the first ">" (or at the
// end of input), so one scan finds the token; its text is what follows
// "DOCTYPE" and white space.
HtmlTokenizer::State HtmlTokenizer::doctypeState() {
  while (!atEnd() && isTagSpace(cur())) ++at_.pos;
  const size_t start = at_.pos;
  const void* gt = std::memchr(in_.data() + at_.pos, '>', in_.size() - at_.pos);
  const size_t end =
      gt == nullptr ? in_.size() : static_cast<size_t>(static_cast<const char*>(gt) - in_.data());
  at_.pos = gt == nullptr ? end : end + 1;
  token_.Type = TokenType::Doctype;
  token_.Data = in_.substr(start, end - start);
  token_.Attr = {};
  at_.textStart = at_.pos;
  emitted_ = true;
  return State::Data;
}

// ---------------------------------------------------------------------------
// Raw text

// RCDATA state (#rcdata-state), with the RCDATA less-than sign, end tag open
// and end tag name states: the text runs to the first appropriate end tag.
// Nothing but that end tag is markup, so a scan for it is the whole state.
HtmlTokenizer::State HtmlTokenizer::rcdataState() {
  NoEnd& known = noEnd_[at_.rawIndex];
  const size_t start = at_.pos;
  size_t i = start;
  for (;;) {
    if (i >= known.from && i < known.to) i = known.to;
    if (i >= in_.size()) break;
    const void* lt = std::memchr(in_.data() + i, '<', in_.size() - i);
    if (lt == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(lt) - in_.data());
    if (at >= known.from && at < known.to) {
      i = known.to;
      continue;
    }
    if (isAppropriateEndTag(at)) return endRawText(at);
    i = at + 1;
  }
  // No end tag starts from `start` on; of partial input, this holds up to
  // where an end tag could not be told for want of bytes.
  const size_t told = in_.size() - std::min(in_.size(), at_.rawTag.size() + 2);
  const size_t to = partial_ ? std::max(start, told) : SIZE_MAX;
  known.from = start >= known.from && start <= known.to ? known.from : start;
  known.to = std::max(known.to, to);
  return endRawText(in_.size());
}

// RAWTEXT state (#rawtext-state) and its end tag states: the same extent as
// RCDATA; only the decoding of references (at_.rawRefs) differs.
HtmlTokenizer::State HtmlTokenizer::rawtextState() { return rcdataState(); }

// PLAINTEXT state (#plaintext-state): everything to the end of input.
HtmlTokenizer::State HtmlTokenizer::plaintextState() { return endRawText(in_.size()); }

// At a "<" of script data (`kind`: 0 plain, 1 escaped, 2 double escaped):
// whether an earlier scan met the same state here and ran to the end, so
// this one will too. Otherwise the pair joins the current scan's trail.
bool HtmlTokenizer::scriptRunsToEnd(uint8_t kind) {
  if (!scriptEnd_.empty() && (scriptEnd_[at_.pos] >> kind & 1) != 0) return true;
  scriptTrail_.push_back(at_.pos << 2 | kind);
  return false;
}

// Script data state (#script-data-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataState() {
  const void* lt = atEnd() ? nullptr : std::memchr(in_.data() + at_.pos, '<', in_.size() - at_.pos);
  if (lt == nullptr) {
    reachedEnd(State::ScriptData, at_.pos);
    return endRawText(in_.size());
  }
  at_.pos = static_cast<size_t>(static_cast<const char*>(lt) - in_.data()) + 1;
  return State::ScriptDataLessThanSign;
}

// Script data less-than sign state (#script-data-less-than-sign-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataLessThanSignState() {
  if (scriptRunsToEnd(0)) return endRawText(in_.size());
  if (!atEnd() && cur() == '/') {  // U+002F SOLIDUS
    ++at_.pos;
    return State::ScriptDataEndTagOpen;
  }
  if (!atEnd() && cur() == '!') {  // U+0021 EXCLAMATION MARK
    ++at_.pos;
    return State::ScriptDataEscapeStart;
  }
  return State::ScriptData;
}

// Script data end tag open state (#script-data-end-tag-open-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataEndTagOpenState() {
  if (!atEnd() && isAsciiAlpha(cur())) return State::ScriptDataEndTagName;
  return State::ScriptData;
}

// Script data end tag name state (#script-data-end-tag-name-state). The
// letters of a name that is not the appropriate one are ordinary script
// data, so they are reconsumed there.
HtmlTokenizer::State HtmlTokenizer::scriptDataEndTagNameState() {
  if (isAppropriateEndTag(at_.pos - 2)) return endRawText(at_.pos - 2);
  return State::ScriptData;
}

// Script data escape start state (#script-data-escape-start-state): "<!" read.
HtmlTokenizer::State HtmlTokenizer::scriptDataEscapeStartState() {
  if (!atEnd() && cur() == '-') {  // U+002D HYPHEN-MINUS
    ++at_.pos;
    return State::ScriptDataEscapeStartDash;
  }
  return State::ScriptData;
}

// Script data escape start dash state (#script-data-escape-start-dash-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataEscapeStartDashState() {
  if (!atEnd() && cur() == '-') {  // U+002D HYPHEN-MINUS
    ++at_.pos;
    return State::ScriptDataEscapedDashDash;
  }
  return State::ScriptData;
}

// Script data escaped state (#script-data-escaped-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataEscapedState() {
  const size_t entry = at_.pos;
  while (!atEnd()) {
    const char c = cur();
    ++at_.pos;
    if (c == '-') return State::ScriptDataEscapedDash;          // U+002D HYPHEN-MINUS
    if (c == '<') return State::ScriptDataEscapedLessThanSign;  // U+003C LESS-THAN SIGN
  }
  reachedEnd(State::ScriptDataEscaped, entry);
  return endRawText(in_.size());
}

// Script data escaped dash state (#script-data-escaped-dash-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataEscapedDashState() {
  if (atEnd()) return endRawText(in_.size());
  const char c = cur();
  ++at_.pos;
  if (c == '-') return State::ScriptDataEscapedDashDash;
  if (c == '<') return State::ScriptDataEscapedLessThanSign;
  return State::ScriptDataEscaped;
}

// Script data escaped dash dash state (#script-data-escaped-dash-dash-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataEscapedDashDashState() {
  if (atEnd()) return endRawText(in_.size());
  const char c = cur();
  ++at_.pos;
  if (c == '-') return State::ScriptDataEscapedDashDash;
  if (c == '<') return State::ScriptDataEscapedLessThanSign;
  if (c == '>') return State::ScriptData;  // U+003E GREATER-THAN SIGN: "-->" ends the escape
  return State::ScriptDataEscaped;
}

// Script data escaped less-than sign state
// (#script-data-escaped-less-than-sign-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataEscapedLessThanSignState() {
  if (scriptRunsToEnd(1)) return endRawText(in_.size());
  if (!atEnd() && cur() == '/') {  // U+002F SOLIDUS
    ++at_.pos;
    return State::ScriptDataEscapedEndTagOpen;
  }
  if (!atEnd() && isAsciiAlpha(cur())) return State::ScriptDataDoubleEscapeStart;
  return State::ScriptDataEscaped;
}

// Script data escaped end tag open state
// (#script-data-escaped-end-tag-open-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataEscapedEndTagOpenState() {
  if (!atEnd() && isAsciiAlpha(cur())) return State::ScriptDataEscapedEndTagName;
  return State::ScriptDataEscaped;
}

// Script data escaped end tag name state
// (#script-data-escaped-end-tag-name-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataEscapedEndTagNameState() {
  if (isAppropriateEndTag(at_.pos - 2)) return endRawText(at_.pos - 2);
  return State::ScriptDataEscaped;
}

// Script data double escape start state
// (#script-data-double-escape-start-state): the letters after "<" collect
// into the temporary buffer; white space, "/" or ">" after "script" starts
// the double escape.
HtmlTokenizer::State HtmlTokenizer::scriptDataDoubleEscapeStartState() {
  size_t j = at_.pos;
  while (j < in_.size() && isAsciiAlpha(in_[j])) ++j;
  if (j < in_.size() && endsTagName(in_[j])) {
    const bool script = equalsIgnoreAsciiCase(in_.substr(at_.pos, j - at_.pos), "script");
    at_.pos = j + 1;
    return script ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
  }
  at_.pos = j;
  return State::ScriptDataEscaped;
}

// Script data double escaped state (#script-data-double-escaped-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataDoubleEscapedState() {
  const size_t entry = at_.pos;
  while (!atEnd()) {
    const char c = cur();
    ++at_.pos;
    if (c == '-') return State::ScriptDataDoubleEscapedDash;
    if (c == '<') return State::ScriptDataDoubleEscapedLessThanSign;
  }
  reachedEnd(State::ScriptDataDoubleEscaped, entry);
  return endRawText(in_.size());
}

// Script data double escaped dash state
// (#script-data-double-escaped-dash-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataDoubleEscapedDashState() {
  if (atEnd()) return endRawText(in_.size());
  const char c = cur();
  ++at_.pos;
  if (c == '-') return State::ScriptDataDoubleEscapedDashDash;
  if (c == '<') return State::ScriptDataDoubleEscapedLessThanSign;
  return State::ScriptDataDoubleEscaped;
}

// Script data double escaped dash dash state
// (#script-data-double-escaped-dash-dash-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataDoubleEscapedDashDashState() {
  if (atEnd()) return endRawText(in_.size());
  const char c = cur();
  ++at_.pos;
  if (c == '-') return State::ScriptDataDoubleEscapedDashDash;
  if (c == '<') return State::ScriptDataDoubleEscapedLessThanSign;
  if (c == '>') return State::ScriptData;
  return State::ScriptDataDoubleEscaped;
}

// Script data double escaped less-than sign state
// (#script-data-double-escaped-less-than-sign-state).
HtmlTokenizer::State HtmlTokenizer::scriptDataDoubleEscapedLessThanSignState() {
  if (scriptRunsToEnd(2)) return endRawText(in_.size());
  if (!atEnd() && cur() == '/') {  // U+002F SOLIDUS
    ++at_.pos;
    return State::ScriptDataDoubleEscapeEnd;
  }
  return State::ScriptDataDoubleEscaped;
}

// Script data double escape end state (#script-data-double-escape-end-state):
// "</script" and white space, "/" or ">" returns to the escaped state.
HtmlTokenizer::State HtmlTokenizer::scriptDataDoubleEscapeEndState() {
  size_t j = at_.pos;
  while (j < in_.size() && isAsciiAlpha(in_[j])) ++j;
  if (j < in_.size() && endsTagName(in_[j])) {
    const bool script = equalsIgnoreAsciiCase(in_.substr(at_.pos, j - at_.pos), "script");
    at_.pos = j + 1;
    return script ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
  }
  at_.pos = j;
  return State::ScriptDataDoubleEscaped;
}

}  // namespace platform
