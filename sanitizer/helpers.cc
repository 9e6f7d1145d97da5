// SPDX-License-Identifier: MIT
// Building blocks of policies. Each value pattern is a regular expression,
// compiled at most once per process, when a value first meets it; but an
// all-ASCII value, which most are, is decided by a plain reading of the
// same expression instead: compiling one costs about a tenth of a
// millisecond the first time in a process, as much as the rest of a small
// request. A check holds every reading to its expression's answers.
#include "sanitizer/helpers.h"

#include <re2/re2.h>

#include <initializer_list>

#include "platform/ascii.h"

namespace sanitizer {

namespace {

// An expression compiled on first use, once per process.
template <const char* kSource>
const re2::RE2& compiled() {
  // A local static is built on the first call, and threads that arrive meanwhile wait for it. Each
  // kSource gives its own instance of the template, so every expression has its own object. Quiet
  // keeps RE2 from logging errors.
  static const re2::RE2 re(kSource, re2::RE2::Quiet);
  return re;
}

template <const char* kSource>
bool search(std::string_view value) {
  // PartialMatch does not anchor, so the ^ and $ inside an expression are what make it cover the
  // whole value. Without (?m), $ matches only at the very end in RE2, so "12\n" is no Integer
  // here, just as in the plain reading.
  return re2::RE2::PartialMatch(re2::StringPiece(value.data(), value.size()), compiled<kSource>());
}

bool isAscii(std::string_view s) noexcept {
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would never compare as >= 0x80
    // without the cast.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The expression's answer: by `reading` on an all-ASCII value, by the
// expression itself on any other (whose case folding and Unicode classes
// reach beyond ASCII).
template <const char* kSource, bool (*reading)(std::string_view)>
bool decide(std::string_view value) {
  // The two must agree on every ASCII value, so a change to an expression needs the same change in
  // its reading. Beyond ASCII they can differ: under (?i) the long s (U+017F) folds to s, so
  // "disc" spelled with it matches kListType, which a byte comparison would miss.
  return isAscii(value) ? reading(value) : search<kSource>(value);
}

constexpr char kCellAlign[] = R"((?i)^(center|justify|left|right|char)$)";
constexpr char kCellVerticalAlign[] = R"((?i)^(baseline|bottom|middle|top)$)";
constexpr char kDirection[] = R"((?i)^(rtl|ltr)$)";
constexpr char kImageAlign[] =
    R"((?i)^(left|right|top|texttop|middle|absmiddle|baseline|bottom|absbottom)$)";
constexpr char kInteger[] = R"(^[0-9]+$)";
// The optional parts are nested, so each may appear only after the one before it: "2024",
// "2024-05" and "2024-05-01T10:30" match, but "2024T10:30" and "2024-05-01T10" do not. Only the
// shape is tested, not the ranges: "2024-99" matches.
constexpr char kISO8601[] =
    R"(^[0-9]{4}(-[0-9]{2}(-[0-9]{2}([ T][0-9]{2}(:[0-9]{2}){1,2}(.[0-9]{1,6})?Z?([\+-][0-9]{2}:[0-9]{2})?)?)?)?$)";
constexpr char kListType[] = R"((?i)^(circle|disc|square|a|A|i|I|1)$)";
constexpr char kNumber[] = R"(^[-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?$)";
constexpr char kNumberOrPercent[] = R"(^[0-9]+[%]?$)";
constexpr char kParagraph[] = R"(^[\p{L}\p{N}\s\-_',\[\]!\./\\\(\)]*$)";
constexpr char kSpaceSeparatedTokens[] = R"(^([\s\p{L}\p{N}_-]+)$)";

constexpr char kDetailsOpen[] = R"((?i)^(|open)$)";
constexpr char kMapName[] = R"(^([\p{L}\p{N}_-]+)$)";
constexpr char kAreaCoords[] = R"(^([0-9]+,)+[0-9]+$)";
constexpr char kAreaShape[] = R"((?i)^(default|circle|rect|poly)$)";
constexpr char kImgUsemap[] = R"((?i)^#[\p{L}\p{N}_-]+$)";
constexpr char kCodeLanguage[] = R"(^language-[A-Za-z0-9_+#.-]{1,40}$)";

// Unanchored: a value passes when any part of it matches.
constexpr char kLang[] = R"([a-zA-Z]{2,20})";
constexpr char kId[] = R"([a-zA-Z0-9\:\-_\.]+)";
constexpr char kScope[] = R"((?i)(?:row|col)(?:group)?)";
constexpr char kNowrap[] = R"((?i)|nowrap)";  // the empty first branch matches every value

// ---------------------------------------------------------------------------
// The plain readings, over ASCII only: there \p{L} is A-Za-z, \p{N} is 0-9,
// \s is tab, newline, form feed, carriage return and space, and (?i) folds
// A-Z to a-z.

using platform::ByteSet;
using platform::byteSet;
using platform::kAsciiAlpha;
using platform::kAsciiDigit;

// Vertical tab is left out because \s in RE2 does not include it; adding it would let the readings
// accept values their expressions refuse.
constexpr std::string_view kSpace = "\t\n\f\r ";
constexpr ByteSet kLetters = byteSet({kAsciiAlpha});
constexpr ByteSet kDigits = byteSet({kAsciiDigit});
// Must list the same bytes as the class in kParagraph. The doubled backslash in the literal is a
// single byte.
constexpr ByteSet kParagraphBytes = byteSet({kAsciiAlpha, kAsciiDigit, kSpace, "-_',[]!./\\()"});
constexpr ByteSet kTokenBytes = byteSet({kAsciiAlpha, kAsciiDigit, kSpace, "_-"});
constexpr ByteSet kNameBytes = byteSet({kAsciiAlpha, kAsciiDigit, "_-"});
constexpr ByteSet kIdBytes = byteSet({kAsciiAlpha, kAsciiDigit, ":-_."});
constexpr ByteSet kLanguageBytes = byteSet({kAsciiAlpha, kAsciiDigit, "_+#.-"});

constexpr bool in(const ByteSet& set, char c) noexcept {
  // Without the cast a byte from 0x80 up could become a negative index where char is signed.
  return set[static_cast<unsigned char>(c)];
}
constexpr char lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The value is one of `words` (lower case), ignoring case.
bool oneOf(std::string_view v, std::initializer_list<std::string_view> words) noexcept {
  for (std::string_view w : words) {
    // Equal sizes are what keep v[i] in range in the loop below. Only the value is folded, so a
    // word written with a capital could never match.
    if (w.size() != v.size()) continue;
    size_t i = 0;
    while (i < w.size() && lower(v[i]) == w[i]) ++i;
    if (i == w.size()) return true;
  }
  return false;
}

// Every byte of `v` is in `set`, and there are at least `least` of them.
bool allIn(const ByteSet& set, std::string_view v, size_t least) noexcept {
  // With `least` 0 an empty value passes, which is how a reading mirrors * rather than + in its
  // expression.
  if (v.size() < least) return false;
  for (char c : v) {
    if (!in(set, c)) return false;
  }
  return true;
}

// The end of the run of digits from `i`.
size_t digitsEnd(std::string_view v, size_t i) noexcept {
  while (i < v.size() && in(kDigits, v[i])) ++i;
  // When no digit stands at `i`, this is `i` itself; callers compare the two to detect an empty
  // run. `i` may equal the size, which also gives an empty run.
  return i;
}

bool readCellAlign(std::string_view v) {
  return oneOf(v, {"center", "justify", "left", "right", "char"});
}
bool readCellVerticalAlign(std::string_view v) {
  return oneOf(v, {"baseline", "bottom", "middle", "top"});
}
bool readDirection(std::string_view v) { return oneOf(v, {"rtl", "ltr"}); }
bool readImageAlign(std::string_view v) {
  return oneOf(v, {"left", "right", "top", "texttop", "middle", "absmiddle", "baseline", "bottom",
                   "absbottom"});
}
// The digits are never converted to a number, so a value of any length passes and nothing can
// overflow.
bool readInteger(std::string_view v) { return allIn(kDigits, v, 1); }
bool readListType(std::string_view v) {
  // The expression also lists A and I, but oneOf folds the value, so the lower-case words cover
  // them.
  return oneOf(v, {"circle", "disc", "square", "a", "i", "1"});
}

// [-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?, the whole value: digits with at
// most one point and a digit after it, then an optional exponent.
bool readNumber(std::string_view v) {
  // For "-1.5e+3" start is 1, the first run ends at 2, the fraction at 4 and the exponent at 7,
  // which is the size, so the value passes.
  const size_t start = !v.empty() && (v[0] == '-' || v[0] == '+') ? 1 : 0;
  size_t i = digitsEnd(v, start);
  if (i < v.size() && v[i] == '.') {
    const size_t fracEnd = digitsEnd(v, i + 1);
    // A point needs a digit after it but none before it: "5." is refused and ".5" passes.
    if (fracEnd == i + 1) return false;
    i = fracEnd;
  } else if (i == start) {
    // Neither a digit nor a point follows the optional sign, as in "", "+" or "e5".
    return false;
  }
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
    const size_t expEnd = digitsEnd(v, i);
    // An exponent needs at least one digit, so "1e" and "1e+" are refused.
    if (expEnd == i) return false;
    i = expEnd;
  }
  // Whatever is left over refuses the value: "1.2.3" stops at 3 of 5 bytes.
  return i == v.size();
}

bool readNumberOrPercent(std::string_view v) {
  const size_t end = digitsEnd(v, 0);
  // For "50%" end is 2 and the size 3, so the last byte must be the percent sign. "%" fails
  // because end is 0, and "50%%" because two bytes remain.
  return end > 0 && (end == v.size() || (end + 1 == v.size() && v[end] == '%'));
}
bool readParagraph(std::string_view v) { return allIn(kParagraphBytes, v, 0); }
bool readSpaceSeparatedTokens(std::string_view v) { return allIn(kTokenBytes, v, 1); }
bool readDetailsOpen(std::string_view v) { return v.empty() || oneOf(v, {"open"}); }
bool readMapName(std::string_view v) { return allIn(kNameBytes, v, 1); }

// ([0-9]+,)+[0-9]+: two or more runs of digits, a comma between each two.
bool readAreaCoords(std::string_view v) {
  // "1,22,3" gives runs ending at 1, 4 and 6, and passes with three. "12" reaches the end with one
  // run and is refused.
  size_t runs = 0;
  size_t i = 0;
  for (;;) {
    const size_t end = digitsEnd(v, i);
    // This also refuses a trailing or doubled comma: after "1," the next run starts at the end of
    // the value and is empty.
    if (end == i) return false;
    ++runs;
    if (end == v.size()) return runs >= 2;
    if (v[end] != ',') return false;
    i = end + 1;
  }
}

bool readAreaShape(std::string_view v) { return oneOf(v, {"default", "circle", "rect", "poly"}); }
bool readImgUsemap(std::string_view v) {
  // The emptiness test must come first, since v[0] needs a byte to read. A lone "#" fails because
  // one name byte is required after it.
  return !v.empty() && v[0] == '#' && allIn(kNameBytes, v.substr(1), 1);
}
bool readCodeLanguage(std::string_view v) {
  constexpr std::string_view kPrefix = "language-";
  // The prefix is 9 bytes, so at most 49 pass in all. It is tested first because substr throws
  // when its start lies beyond the end of a shorter value.
  return v.starts_with(kPrefix) && v.size() <= kPrefix.size() + 40 &&
         allIn(kLanguageBytes, v.substr(kPrefix.size()), 1);
}

// Two ASCII letters in a row somewhere.
bool readLang(std::string_view v) {
  // Starting at 1 keeps v[i - 1] in range and refuses values of fewer than two bytes. The upper
  // limit of 20 in kLang plays no part, since a longer run also contains a match: two letters
  // decide it.
  for (size_t i = 1; i < v.size(); ++i) {
    if (in(kLetters, v[i]) && in(kLetters, v[i - 1])) return true;
  }
  return false;
}
bool readId(std::string_view v) {
  for (char c : v) {
    // One matching byte is enough because kId is not anchored: "a b" passes, while "" and " " do
    // not.
    if (in(kIdBytes, c)) return true;
  }
  return false;
}
// "row" or "col" somewhere, ignoring case.
bool readScope(std::string_view v) {
  // The optional "group" in kScope cannot change the answer of an unanchored search, so three
  // bytes suffice. The bound is written as a sum because size() - 3 would wrap around for a
  // shorter value.
  for (size_t i = 0; i + 3 <= v.size(); ++i) {
    if (oneOf(v.substr(i, 3), {"row", "col"})) return true;
  }
  return false;
}
bool readNowrap(std::string_view) { return true; }

}  // namespace

bool CellAlign(std::string_view v) { return decide<kCellAlign, readCellAlign>(v); }
bool CellVerticalAlign(std::string_view v) {
  return decide<kCellVerticalAlign, readCellVerticalAlign>(v);
}
bool Direction(std::string_view v) { return decide<kDirection, readDirection>(v); }
bool ImageAlign(std::string_view v) { return decide<kImageAlign, readImageAlign>(v); }
bool Integer(std::string_view v) { return decide<kInteger, readInteger>(v); }
// Has no plain reading, so ASCII values go to the expression too, and the first one pays for
// compiling it.
bool ISO8601(std::string_view v) { return search<kISO8601>(v); }
bool ListType(std::string_view v) { return decide<kListType, readListType>(v); }
bool Number(std::string_view v) { return decide<kNumber, readNumber>(v); }
bool NumberOrPercent(std::string_view v) {
  return decide<kNumberOrPercent, readNumberOrPercent>(v);
}
bool Paragraph(std::string_view v) { return decide<kParagraph, readParagraph>(v); }
bool SpaceSeparatedTokens(std::string_view v) {
  return decide<kSpaceSeparatedTokens, readSpaceSeparatedTokens>(v);
}

bool detailsOpenPattern(std::string_view v) { return decide<kDetailsOpen, readDetailsOpen>(v); }
bool mapNamePattern(std::string_view v) { return decide<kMapName, readMapName>(v); }
bool areaCoordsPattern(std::string_view v) { return decide<kAreaCoords, readAreaCoords>(v); }
bool areaShapePattern(std::string_view v) { return decide<kAreaShape, readAreaShape>(v); }
bool imgUsemapPattern(std::string_view v) { return decide<kImgUsemap, readImgUsemap>(v); }
bool codeLanguagePattern(std::string_view v) { return decide<kCodeLanguage, readCodeLanguage>(v); }

namespace {

// These four have internal linkage; other sources can reach them only through the pointers given
// to a policy or listed in patternSources.
bool langPattern(std::string_view v) { return decide<kLang, readLang>(v); }
bool idPattern(std::string_view v) { return decide<kId, readId>(v); }
bool scopePattern(std::string_view v) { return decide<kScope, readScope>(v); }
bool nowrapPattern(std::string_view v) { return decide<kNowrap, readNowrap>(v); }

}  // namespace

// The table holds pointers to the compiled<> functions and does not call them, so asking for it
// compiles nothing. It is static, so the returned span stays valid after the call. A new pattern
// has to be added here by hand.
std::span<const PatternSource> patternSources() {
  static constexpr PatternSource kAll[] = {
      {"CellAlign", compiled<kCellAlign>, CellAlign},
      {"CellVerticalAlign", compiled<kCellVerticalAlign>, CellVerticalAlign},
      {"Direction", compiled<kDirection>, Direction},
      {"ImageAlign", compiled<kImageAlign>, ImageAlign},
      {"Integer", compiled<kInteger>, Integer},
      {"ISO8601", compiled<kISO8601>, ISO8601},
      {"ListType", compiled<kListType>, ListType},
      {"Number", compiled<kNumber>, Number},
      {"NumberOrPercent", compiled<kNumberOrPercent>, NumberOrPercent},
      {"Paragraph", compiled<kParagraph>, Paragraph},
      {"SpaceSeparatedTokens", compiled<kSpaceSeparatedTokens>, SpaceSeparatedTokens},
      {"details open", compiled<kDetailsOpen>, detailsOpenPattern},
      {"map name", compiled<kMapName>, mapNamePattern},
      {"area coords", compiled<kAreaCoords>, areaCoordsPattern},
      {"area shape", compiled<kAreaShape>, areaShapePattern},
      {"img usemap", compiled<kImgUsemap>, imgUsemapPattern},
      {"code language", compiled<kCodeLanguage>, codeLanguagePattern},
      {"lang", compiled<kLang>, langPattern},
      {"id", compiled<kId>, idPattern},
      {"scope", compiled<kScope>, scopePattern},
      {"nowrap", compiled<kNowrap>, nowrapPattern},
  };
  return kAll;
}

// These settings belong to the whole policy, not to one element. AllowImages calls this, so
// allowing images also changes how links are treated.
Policy& AllowStandardURLs(Policy& p) {
  p.RequireParseableURLs(true);
  p.AllowRelativeURLs(true);
  p.AllowURLSchemes("mailto", "http", "https");
  p.RequireNoFollowOnLinks(true);
  return p;
}

// sanitizeAttrs tries global rules after the element's own, so an attribute that fails an element
// rule may still pass by one of these.
Policy& AllowStandardAttributes(Policy& p) {
  p.AllowAttrs("dir").Matching(Direction).Globally();
  p.AllowAttrs("lang").Matching(langPattern).Globally();
  p.AllowAttrs("id").Matching(idPattern).Globally();
  // Paragraph has no colon, question mark, double quote, ampersand or angle bracket, so a title
  // such as "Q: why?" loses the attribute.
  p.AllowAttrs("title").Matching(Paragraph).Globally();
  return p;
}

Policy& AllowImages(Policy& p) {
  p.AllowAttrs("align").Matching(ImageAlign).OnElements("img");
  p.AllowAttrs("alt").Matching(Paragraph).OnElements("img");
  p.AllowAttrs("height", "width").Matching(NumberOrPercent).OnElements("img");
  AllowStandardURLs(p);
  // No pattern is set because the value is judged as a URL: AllowStandardURLs turned on the
  // parsing requirement, under which sanitizeAttrs checks the src of an img.
  p.AllowAttrs("src").OnElements("img");
  return p;
}

Policy& AllowLists(Policy& p) {
  p.AllowAttrs("type").Matching(ListType).OnElements("ol", "ul");
  p.AllowAttrs("type").Matching(ListType).OnElements("li");
  // Integer takes no sign, so a negative item number is dropped.
  p.AllowAttrs("value").Matching(Integer).OnElements("li");
  p.AllowElements("dl", "dt", "dd");
  return p;
}

Policy& AllowTables(Policy& p) {
  p.AllowAttrs("height", "width").Matching(NumberOrPercent).OnElements("table");
  p.AllowAttrs("summary").Matching(Paragraph).OnElements("table");
  p.AllowElements("caption");
  p.AllowAttrs("align").Matching(CellAlign).OnElements("col", "colgroup");
  p.AllowAttrs("height", "width").Matching(NumberOrPercent).OnElements("col", "colgroup");
  p.AllowAttrs("span").Matching(Integer).OnElements("colgroup", "col");
  p.AllowAttrs("valign").Matching(CellVerticalAlign).OnElements("col", "colgroup");
  p.AllowAttrs("align").Matching(CellAlign).OnElements("thead", "tr");
  p.AllowAttrs("valign").Matching(CellVerticalAlign).OnElements("thead", "tr");
  p.AllowAttrs("abbr").Matching(Paragraph).OnElements("td", "th");
  p.AllowAttrs("align").Matching(CellAlign).OnElements("td", "th");
  p.AllowAttrs("colspan", "rowspan").Matching(Integer).OnElements("td", "th");
  // At least one byte is required, so an empty headers attribute is dropped.
  p.AllowAttrs("headers").Matching(SpaceSeparatedTokens).OnElements("td", "th");
  p.AllowAttrs("height", "width").Matching(NumberOrPercent).OnElements("td", "th");
  p.AllowAttrs("scope").Matching(scopePattern).OnElements("td", "th");
  p.AllowAttrs("valign").Matching(CellVerticalAlign).OnElements("td", "th");
  // A boolean attribute counts by its presence, so whatever value it carries is accepted, the
  // empty one included.
  p.AllowAttrs("nowrap").Matching(nowrapPattern).OnElements("td", "th");
  p.AllowAttrs("align").Matching(CellAlign).OnElements("tbody", "tfoot");
  p.AllowAttrs("valign").Matching(CellVerticalAlign).OnElements("tbody", "tfoot");
  return p;
}

}  // namespace sanitizer
