// SPDX-License-Identifier: MIT
// Building blocks of policies: the named value patterns and five reusable
// groups of rules (URLs, standard attributes, images, lists, tables).
// Each expression is compiled once per process, when a value first needs it.
#pragma once

#include <span>
#include <string_view>

#include "sanitizer/policy.h"

namespace re2 {
class RE2;
}

namespace sanitizer {

// Named value patterns (each a Pattern: true when it matches the value).
bool CellAlign(std::string_view value);
bool CellVerticalAlign(std::string_view value);
bool Direction(std::string_view value);
bool ImageAlign(std::string_view value);
bool Integer(std::string_view value);
bool ISO8601(std::string_view value);
bool ListType(std::string_view value);
bool Number(std::string_view value);
bool NumberOrPercent(std::string_view value);
bool Paragraph(std::string_view value);
bool SpaceSeparatedTokens(std::string_view value);

// Patterns of single rules of the user-content policy.
bool detailsOpenPattern(std::string_view value);  // open on details
bool mapNamePattern(std::string_view value);      // name on map
bool areaCoordsPattern(std::string_view value);   // coords on area
bool areaShapePattern(std::string_view value);    // shape on area
bool imgUsemapPattern(std::string_view value);    // usemap on img
// The GitHub-style profile's one value pattern: class on code, a language
// name as fenced code writes it ("language-" and 1 to 40 of A-Za-z0-9_+#.-).
bool codeLanguagePattern(std::string_view value);

// Every pattern with the expression it decides by, for checks: on every
// value, `decide` gives the expression's answer.
struct PatternSource {
  std::string_view name;
  const re2::RE2& (*expression)();
  Pattern decide;
};
std::span<const PatternSource> patternSources();

// Relative URLs and mailto, http and https; rel="nofollow" on links.
Policy& AllowStandardURLs(Policy& p);
// Global dir, lang, id and title.
Policy& AllowStandardAttributes(Policy& p);
// img with align, alt, height, width and src (and the standard URLs).
Policy& AllowImages(Policy& p);
// Types and values on ol, ul and li; dl, dt and dd.
Policy& AllowLists(Policy& p);
// The attributes of table, caption, col(group), thead, tbody, tfoot, tr, td, th.
Policy& AllowTables(Policy& p);

}  // namespace sanitizer
