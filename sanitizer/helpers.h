// Building blocks of policies: the named value patterns and five reusable
// groups of rules (URLs, standard attributes, images, lists, tables).
// Every pattern is compiled once per process, on first use.
#pragma once

#include <span>
#include <string_view>

#include "sanitizer/policy.h"

namespace sanitizer {

// Named value patterns.
const re2::RE2& CellAlign();
const re2::RE2& CellVerticalAlign();
const re2::RE2& Direction();
const re2::RE2& ImageAlign();
const re2::RE2& Integer();
const re2::RE2& ISO8601();
const re2::RE2& ListType();
const re2::RE2& Number();
const re2::RE2& NumberOrPercent();
const re2::RE2& Paragraph();
const re2::RE2& SpaceSeparatedTokens();

// Patterns of single rules of the user-content policy.
const re2::RE2& detailsOpenPattern();  // open on details
const re2::RE2& mapNamePattern();      // name on map
const re2::RE2& areaCoordsPattern();   // coords on area
const re2::RE2& areaShapePattern();    // shape on area
const re2::RE2& imgUsemapPattern();    // usemap on img

struct NamedPattern {
  std::string_view name;
  Pattern pattern;
};
// Every pattern of this file and of the rules built here, for checks.
std::span<const NamedPattern> valuePatterns();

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
