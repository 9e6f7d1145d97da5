// SPDX-License-Identifier: MIT
// Building blocks of policies. Each expression is a function-local static,
// compiled at most once per process, when a value first meets it: a request
// that never carries, say, a table cell pays nothing for AllowTables.
#include "sanitizer/helpers.h"

#include <re2/re2.h>

namespace sanitizer {

namespace {

// An expression compiled on first use, once per process.
template <const char* kSource>
const re2::RE2& compiled() {
  static const re2::RE2 re(kSource, re2::RE2::Quiet);
  return re;
}

template <const char* kSource>
bool search(std::string_view value) {
  return re2::RE2::PartialMatch(re2::StringPiece(value.data(), value.size()), compiled<kSource>());
}

bool isAscii(std::string_view s) noexcept {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Compiling \p{L} or \p{N} costs about a millisecond each, more than the
// rest of a small request. On an all-ASCII value \p{L} matches exactly
// A-Za-z and \p{N} exactly 0-9, so there the twin with those classes gives
// the same answer at a fraction of the cost; other values use the full one.
template <const char* kSource, const char* kAsciiSource>
bool searchUnicode(std::string_view value) {
  return isAscii(value) ? search<kAsciiSource>(value) : search<kSource>(value);
}

constexpr char kCellAlign[] = R"((?i)^(center|justify|left|right|char)$)";
constexpr char kCellVerticalAlign[] = R"((?i)^(baseline|bottom|middle|top)$)";
constexpr char kDirection[] = R"((?i)^(rtl|ltr)$)";
constexpr char kImageAlign[] =
    R"((?i)^(left|right|top|texttop|middle|absmiddle|baseline|bottom|absbottom)$)";
constexpr char kInteger[] = R"(^[0-9]+$)";
constexpr char kISO8601[] =
    R"(^[0-9]{4}(-[0-9]{2}(-[0-9]{2}([ T][0-9]{2}(:[0-9]{2}){1,2}(.[0-9]{1,6})?Z?([\+-][0-9]{2}:[0-9]{2})?)?)?)?$)";
constexpr char kListType[] = R"((?i)^(circle|disc|square|a|A|i|I|1)$)";
constexpr char kNumber[] = R"(^[-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?$)";
constexpr char kNumberOrPercent[] = R"(^[0-9]+[%]?$)";
constexpr char kParagraph[] = R"(^[\p{L}\p{N}\s\-_',\[\]!\./\\\(\)]*$)";
constexpr char kParagraphAscii[] = R"(^[A-Za-z0-9\s\-_',\[\]!\./\\\(\)]*$)";
constexpr char kSpaceSeparatedTokens[] = R"(^([\s\p{L}\p{N}_-]+)$)";
constexpr char kSpaceSeparatedTokensAscii[] = R"(^([\sA-Za-z0-9_-]+)$)";

constexpr char kDetailsOpen[] = R"((?i)^(|open)$)";
constexpr char kMapName[] = R"(^([\p{L}\p{N}_-]+)$)";
constexpr char kMapNameAscii[] = R"(^([A-Za-z0-9_-]+)$)";
constexpr char kAreaCoords[] = R"(^([0-9]+,)+[0-9]+$)";
constexpr char kAreaShape[] = R"((?i)^(default|circle|rect|poly)$)";
constexpr char kImgUsemap[] = R"((?i)^#[\p{L}\p{N}_-]+$)";
constexpr char kImgUsemapAscii[] = R"((?i)^#[A-Za-z0-9_-]+$)";

// Unanchored: a value passes when any part of it matches.
constexpr char kLang[] = R"([a-zA-Z]{2,20})";
constexpr char kId[] = R"([a-zA-Z0-9\:\-_\.]+)";
constexpr char kScope[] = R"((?i)(?:row|col)(?:group)?)";
constexpr char kNowrap[] = R"((?i)|nowrap)";  // the empty first branch matches every value

}  // namespace

bool CellAlign(std::string_view v) { return search<kCellAlign>(v); }
bool CellVerticalAlign(std::string_view v) { return search<kCellVerticalAlign>(v); }
bool Direction(std::string_view v) { return search<kDirection>(v); }
bool ImageAlign(std::string_view v) { return search<kImageAlign>(v); }
bool Integer(std::string_view v) { return search<kInteger>(v); }
bool ISO8601(std::string_view v) { return search<kISO8601>(v); }
bool ListType(std::string_view v) { return search<kListType>(v); }
bool Number(std::string_view v) { return search<kNumber>(v); }
bool NumberOrPercent(std::string_view v) { return search<kNumberOrPercent>(v); }
bool Paragraph(std::string_view v) { return searchUnicode<kParagraph, kParagraphAscii>(v); }
bool SpaceSeparatedTokens(std::string_view v) {
  return searchUnicode<kSpaceSeparatedTokens, kSpaceSeparatedTokensAscii>(v);
}

bool detailsOpenPattern(std::string_view v) { return search<kDetailsOpen>(v); }
bool mapNamePattern(std::string_view v) { return searchUnicode<kMapName, kMapNameAscii>(v); }
bool areaCoordsPattern(std::string_view v) { return search<kAreaCoords>(v); }
bool areaShapePattern(std::string_view v) { return search<kAreaShape>(v); }
bool imgUsemapPattern(std::string_view v) { return searchUnicode<kImgUsemap, kImgUsemapAscii>(v); }

namespace {

bool langPattern(std::string_view v) { return search<kLang>(v); }
bool idPattern(std::string_view v) { return search<kId>(v); }
bool scopePattern(std::string_view v) { return search<kScope>(v); }
bool nowrapPattern(std::string_view v) { return search<kNowrap>(v); }

}  // namespace

std::span<const PatternSource> patternSources() {
  static constexpr PatternSource kAll[] = {
      {"CellAlign", compiled<kCellAlign>, nullptr},
      {"CellVerticalAlign", compiled<kCellVerticalAlign>, nullptr},
      {"Direction", compiled<kDirection>, nullptr},
      {"ImageAlign", compiled<kImageAlign>, nullptr},
      {"Integer", compiled<kInteger>, nullptr},
      {"ISO8601", compiled<kISO8601>, nullptr},
      {"ListType", compiled<kListType>, nullptr},
      {"Number", compiled<kNumber>, nullptr},
      {"NumberOrPercent", compiled<kNumberOrPercent>, nullptr},
      {"Paragraph", compiled<kParagraph>, compiled<kParagraphAscii>},
      {"SpaceSeparatedTokens", compiled<kSpaceSeparatedTokens>,
       compiled<kSpaceSeparatedTokensAscii>},
      {"details open", compiled<kDetailsOpen>, nullptr},
      {"map name", compiled<kMapName>, compiled<kMapNameAscii>},
      {"area coords", compiled<kAreaCoords>, nullptr},
      {"area shape", compiled<kAreaShape>, nullptr},
      {"img usemap", compiled<kImgUsemap>, compiled<kImgUsemapAscii>},
      {"lang", compiled<kLang>, nullptr},
      {"id", compiled<kId>, nullptr},
      {"scope", compiled<kScope>, nullptr},
      {"nowrap", compiled<kNowrap>, nullptr},
  };
  return kAll;
}

Policy& AllowStandardURLs(Policy& p) {
  p.RequireParseableURLs(true);
  p.AllowRelativeURLs(true);
  p.AllowURLSchemes("mailto", "http", "https");
  p.RequireNoFollowOnLinks(true);
  return p;
}

Policy& AllowStandardAttributes(Policy& p) {
  p.AllowAttrs("dir").Matching(Direction).Globally();
  p.AllowAttrs("lang").Matching(langPattern).Globally();
  p.AllowAttrs("id").Matching(idPattern).Globally();
  p.AllowAttrs("title").Matching(Paragraph).Globally();
  return p;
}

Policy& AllowImages(Policy& p) {
  p.AllowAttrs("align").Matching(ImageAlign).OnElements("img");
  p.AllowAttrs("alt").Matching(Paragraph).OnElements("img");
  p.AllowAttrs("height", "width").Matching(NumberOrPercent).OnElements("img");
  AllowStandardURLs(p);
  p.AllowAttrs("src").OnElements("img");
  return p;
}

Policy& AllowLists(Policy& p) {
  p.AllowAttrs("type").Matching(ListType).OnElements("ol", "ul");
  p.AllowAttrs("type").Matching(ListType).OnElements("li");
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
  p.AllowAttrs("headers").Matching(SpaceSeparatedTokens).OnElements("td", "th");
  p.AllowAttrs("height", "width").Matching(NumberOrPercent).OnElements("td", "th");
  p.AllowAttrs("scope").Matching(scopePattern).OnElements("td", "th");
  p.AllowAttrs("valign").Matching(CellVerticalAlign).OnElements("td", "th");
  p.AllowAttrs("nowrap").Matching(nowrapPattern).OnElements("td", "th");
  p.AllowAttrs("align").Matching(CellAlign).OnElements("tbody", "tfoot");
  p.AllowAttrs("valign").Matching(CellVerticalAlign).OnElements("tbody", "tfoot");
  return p;
}

}  // namespace sanitizer
