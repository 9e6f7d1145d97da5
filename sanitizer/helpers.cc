// Building blocks of policies. The patterns are function-local statics, so
// each is compiled at most once per process, when a value first meets it: a
// request that never carries, say, a table cell pays nothing for AllowTables.
#include "sanitizer/helpers.h"

#include <re2/re2.h>

namespace sanitizer {

#define MDSAFE_PATTERN(fn, src)                  \
  const re2::RE2& fn() {                         \
    static const re2::RE2 re(src, re2::RE2::Quiet); \
    return re;                                   \
  }

MDSAFE_PATTERN(CellAlign, R"((?i)^(center|justify|left|right|char)$)")
MDSAFE_PATTERN(CellVerticalAlign, R"((?i)^(baseline|bottom|middle|top)$)")
MDSAFE_PATTERN(Direction, R"((?i)^(rtl|ltr)$)")
MDSAFE_PATTERN(ImageAlign,
               R"((?i)^(left|right|top|texttop|middle|absmiddle|baseline|bottom|absbottom)$)")
MDSAFE_PATTERN(Integer, R"(^[0-9]+$)")
MDSAFE_PATTERN(
    ISO8601,
    R"(^[0-9]{4}(-[0-9]{2}(-[0-9]{2}([ T][0-9]{2}(:[0-9]{2}){1,2}(.[0-9]{1,6})?Z?([\+-][0-9]{2}:[0-9]{2})?)?)?)?$)")
MDSAFE_PATTERN(ListType, R"((?i)^(circle|disc|square|a|A|i|I|1)$)")
MDSAFE_PATTERN(Number, R"(^[-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?$)")
MDSAFE_PATTERN(NumberOrPercent, R"(^[0-9]+[%]?$)")
MDSAFE_PATTERN(Paragraph, R"(^[\p{L}\p{N}\s\-_',\[\]!\./\\\(\)]*$)")
MDSAFE_PATTERN(SpaceSeparatedTokens, R"(^([\s\p{L}\p{N}_-]+)$)")

MDSAFE_PATTERN(detailsOpenPattern, R"((?i)^(|open)$)")
MDSAFE_PATTERN(mapNamePattern, R"(^([\p{L}\p{N}_-]+)$)")
MDSAFE_PATTERN(areaCoordsPattern, R"(^([0-9]+,)+[0-9]+$)")
MDSAFE_PATTERN(areaShapePattern, R"((?i)^(default|circle|rect|poly)$)")
MDSAFE_PATTERN(imgUsemapPattern, R"((?i)^#[\p{L}\p{N}_-]+$)")

namespace {

// Unanchored: a value passes when any part of it matches.
MDSAFE_PATTERN(langPattern, R"([a-zA-Z]{2,20})")
MDSAFE_PATTERN(idPattern, R"([a-zA-Z0-9\:\-_\.]+)")
MDSAFE_PATTERN(scopePattern, R"((?i)(?:row|col)(?:group)?)")
// The empty first branch matches every value.
MDSAFE_PATTERN(nowrapPattern, R"((?i)|nowrap)")

}  // namespace

#undef MDSAFE_PATTERN

std::span<const NamedPattern> valuePatterns() {
  static constexpr NamedPattern kAll[] = {
      {"CellAlign", CellAlign},
      {"CellVerticalAlign", CellVerticalAlign},
      {"Direction", Direction},
      {"ImageAlign", ImageAlign},
      {"Integer", Integer},
      {"ISO8601", ISO8601},
      {"ListType", ListType},
      {"Number", Number},
      {"NumberOrPercent", NumberOrPercent},
      {"Paragraph", Paragraph},
      {"SpaceSeparatedTokens", SpaceSeparatedTokens},
      {"details open", detailsOpenPattern},
      {"map name", mapNamePattern},
      {"area coords", areaCoordsPattern},
      {"area shape", areaShapePattern},
      {"img usemap", imgUsemapPattern},
      {"lang", langPattern},
      {"id", idPattern},
      {"scope", scopePattern},
      {"nowrap", nowrapPattern},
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
