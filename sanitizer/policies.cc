// SPDX-License-Identifier: MIT
// The user-content policy: text structure, emphasis, lists, tables,
// quotations, links and images stay; scripts, styles, forms, frames, embedded
// objects, event-handler and style attributes go, and so does every URL whose
// scheme is not mailto, http or https.
#include "sanitizer/policies.h"

#include "sanitizer/helpers.h"

namespace sanitizer {

Policy UGCPolicy() {
  Policy p = NewPolicy();
  AllowStandardAttributes(p);
  AllowStandardURLs(p);
  p.AllowElements("article", "aside");
  p.AllowAttrs("open").Matching(detailsOpenPattern).OnElements("details");
  p.AllowElements("figure");
  p.AllowElements("section");
  p.AllowElements("summary");
  p.AllowElements("h1", "h2", "h3", "h4", "h5", "h6");
  p.AllowElements("hgroup");
  p.AllowAttrs("cite").OnElements("blockquote");
  p.AllowElements("br", "div", "hr", "p", "span", "wbr");
  p.AllowAttrs("href").OnElements("a");
  p.AllowAttrs("name").Matching(mapNamePattern).OnElements("map");
  p.AllowAttrs("alt").Matching(Paragraph).OnElements("area");
  p.AllowAttrs("coords").Matching(areaCoordsPattern).OnElements("area");
  p.AllowAttrs("href").OnElements("area");
  p.AllowAttrs("rel").Matching(SpaceSeparatedTokens).OnElements("area");
  p.AllowAttrs("shape").Matching(areaShapePattern).OnElements("area");
  p.AllowAttrs("usemap").Matching(imgUsemapPattern).OnElements("img");
  p.AllowElements("abbr", "acronym", "cite", "code", "dfn", "em", "figcaption", "mark", "s", "samp",
                  "strong", "sub", "sup", "var");
  p.AllowAttrs("cite").OnElements("q");
  p.AllowAttrs("datetime").Matching(ISO8601).OnElements("time");
  p.AllowElements("b", "i", "pre", "small", "strike", "tt", "u");
  p.AllowAttrs("dir").Matching(Direction).OnElements("bdi", "bdo");
  p.AllowElements("rp", "rt", "ruby");
  p.AllowAttrs("cite").Matching(Paragraph).OnElements("del", "ins");
  p.AllowAttrs("datetime").Matching(ISO8601).OnElements("del", "ins");
  AllowLists(p);
  AllowTables(p);
  p.AllowAttrs("value", "min", "max", "low", "high", "optimum")
      .Matching(Number)
      .OnElements("meter");
  p.AllowAttrs("value", "max").Matching(Number).OnElements("progress");
  AllowImages(p);
  return p;
}

// The GitHub-style profile's policy: the user-content one plus a language
// class on code (fenced code's info string) and disabled checkboxes (task
// list items), nothing else.
Policy GFMPolicy() {
  Policy p = UGCPolicy();
  p.AllowAttrs("class").Matching(codeLanguagePattern).OnElements("code");
  p.AllowDisabledCheckboxes();
  return p;
}

}  // namespace sanitizer
