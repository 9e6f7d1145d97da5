// SPDX-License-Identifier: MIT
// Policies: builder semantics on small policies, the value patterns (that
// their expressions compile, and that each pattern decides as its
// expression), and what the user-content policy ends up allowing.
#include "sanitizer/policy.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <string_view>

#include "sanitizer/helpers.h"
#include "sanitizer/policies.h"
#include "sanitizer/sanitize.h"

namespace sanitizer {
namespace {

// One policy serves all the rows, so each rule sits on an element or attribute of its own, and no
// row depends on another's rule. No URL scheme or other URL switch is set, so the href value "x"
// passes unchecked.
TEST(PolicyBuilder, NamesAreLowerCasedAndLastRuleWins) {
  Policy p = NewPolicy();
  // The rule is given in upper case, and the first row expects the tag back in lower case. It can
  // only match if the builder and the lookup agree on the lower-case form.
  p.AllowAttrs("HREF").OnElements("A");
  p.AllowAttrs("title").OnElements("p");
  p.AllowElements("p");  // keeps the title rule
  // Two rows are needed to show replacement. "rtl" kept proves that the Direction rule is in
  // force, and "1" dropped proves that the Integer rule is not still tried beside it. The tag
  // stays as a bare <b>, since b may stand without attributes.
  p.AllowAttrs("dir").Matching(Integer).OnElements("b");
  p.AllowAttrs("dir").Matching(Direction).OnElements("b");  // replaces the Integer rule
  // The element's rule is tried first, then the global one. "7" passes Integer, "ltr" fails
  // Integer but passes Direction, and "z" fails both, so the attribute goes while the <i> stays.
  p.AllowAttrs("lang").Matching(Integer).OnElements("i");
  p.AllowAttrs("lang").Matching(Direction).Globally();
  struct Case {
    std::string_view in, want;
  } kCases[] = {
      {R"(<A HREF="x">y</A>)", R"(<a href="x">y</a>)"},
      {R"(<p title="t">x</p>)", R"(<p title="t">x</p>)"},
      {R"(<b dir="rtl">x</b>)", R"(<b dir="rtl">x</b>)"},
      {R"(<b dir="1">x</b>)", "<b>x</b>"},
      // A failing element rule still leaves the global rule to try.
      {R"(<i lang="7">x</i><i lang="ltr">y</i><i lang="z">w</i>)",
       R"(<i lang="7">x</i><i lang="ltr">y</i><i>w</i>)"},
      {R"(<em lang="ltr">x</em>)", "x"},  // global rules allow no element
  };
  for (const Case& c : kCases) EXPECT_EQ(p.SanitizeBytes(c.in), c.want) << c.in;
}

// An attribute list with no names must not create an entry for the element. An empty entry would
// make elementAttrs() non-null, and that is what marks an element as allowed. With no entry the
// tags go and the text stays.
TEST(PolicyBuilder, EntriesComeOnlyFromNamedAttributesOrElements) {
  Policy p = NewPolicy();
  p.AllowAttrs().OnElements("e");
  EXPECT_EQ(p.elementAttrs("e"), nullptr);
  EXPECT_EQ(p.SanitizeBytes("<e>x</e>"), "x");
}

// A new policy already knows which elements may stand bare and which lose their content, but
// neither set allows an element. So p answers true to allowNoAttrs() and still has a null entry.
// Its tags are removed and "x" stays, while script takes its "y" with it: "xz".
TEST(PolicyBuilder, FreshPolicyHasDefaultSetsOnly) {
  const Policy p = NewPolicy();
  EXPECT_EQ(p.elementAttrs("p"), nullptr);
  EXPECT_TRUE(p.allowNoAttrs("p"));
  EXPECT_FALSE(p.allowNoAttrs("a"));
  EXPECT_TRUE(p.skipsContent("script"));
  EXPECT_TRUE(p.skipsContent("title"));
  EXPECT_EQ(p.SanitizeBytes("<p>x</p><script>y</script>z"), "xz");
}

// validURL() returns the URL as it is to be written, with a flag for whether it is accepted.
// Naming one scheme turns checking on for every URL: the unnamed mailto is refused, and so is a
// relative URL until AllowRelativeURLs(true) is set.
TEST(PolicyBuilder, UrlSchemesAreLowerCasedAndRequireParsing) {
  Policy p = NewPolicy();
  p.AllowAttrs("href").OnElements("a");
  p.AllowURLSchemes("HTTP");
  // The whole pair is compared, so this also fixes the rewriting: the scheme comes back in lower
  // case, the rest as given.
  EXPECT_EQ(p.validURL("HTTP://h/x"), std::make_pair(std::string("http://h/x"), true));
  EXPECT_FALSE(p.validURL("mailto:x").second);
  EXPECT_FALSE(p.validURL("/relative").second);  // relative URLs are off
  // The second link shows what a refused URL leads to. Its href is dropped, a may not stand
  // without attributes, so both of its tags go and only "y" is left.
  EXPECT_EQ(p.SanitizeBytes(R"(<a href="Http://h">x</a><a href="/r">y</a>)"),
            R"(<a href="http://h">x</a>y)");
}

// The name table keeps every name and value through its growth, finds
// names by view, and tells absent names (also those that share a slot).
TEST(NameMap, KeepsEveryNameThroughGrowth) {
  // A lookup before the first store must cope with a table that holds nothing yet, and answer
  // null.
  NameMap<int> m;
  EXPECT_EQ(m.find("a"), nullptr);
  for (int i = 0; i < 1000; ++i) m["n" + std::to_string(i)] = i;
  // This goes through the same operator[] as the first stores. It must find the existing entry
  // rather than add a second one, which is why the size below is still 1000.
  m["n7"] = -7;  // a second store replaces the first
  EXPECT_EQ(m.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    // The name is a temporary that is gone after this statement, so the pointer has to lead into
    // the table's own value and not depend on the string used for the lookup.
    const int* v = m.find("n" + std::to_string(i));
    // This has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(*v, i == 7 ? -7 : i);
  }
  // Near misses of stored names: the empty name, the bare prefix, the first number past the end, a
  // different letter case, and "n01" beside the stored "n1". The table compares exact bytes and
  // does no lower-casing itself; that is left to the policy builder.
  for (std::string_view absent : {"", "n", "n1000", "N1", "n01"}) {
    EXPECT_FALSE(m.contains(absent)) << absent;
  }
}

TEST(ValuePatterns, AllCompile) {
  // RE2 does not throw on a bad expression. It reports the fault through ok() and then matches
  // nothing, so without this check a typing error would look like a pattern that refuses every
  // value.
  for (const PatternSource& p : patternSources()) {
    EXPECT_TRUE(p.expression().ok()) << p.name << ": " << p.expression().error();
  }
}

// Each pattern must give its expression's answer on every value: the plain
// readings of all-ASCII values included. The values are the words and
// shapes the expressions name, changed at random a few bytes at a time,
// and short random strings, over an alphabet of what the expressions test
// (with bytes beyond ASCII that case folding reaches: the long s and the
// Kelvin sign).
TEST(ValuePatterns, DecideAsTheirExpressions) {
  const std::vector<std::string> seeds = {"",
                                          "center",
                                          "justify",
                                          "left",
                                          "right",
                                          "char",
                                          "baseline",
                                          "bottom",
                                          "middle",
                                          "top",
                                          "rtl",
                                          "ltr",
                                          "texttop",
                                          "absmiddle",
                                          "absbottom",
                                          "circle",
                                          "disc",
                                          "square",
                                          "a",
                                          "A",
                                          "i",
                                          "I",
                                          "1",
                                          "open",
                                          "default",
                                          "rect",
                                          "poly",
                                          "row",
                                          "colgroup",
                                          "nowrap",
                                          "123",
                                          "12%",
                                          "-1.5e+3",
                                          ".5",
                                          "+3E-2",
                                          "1,2,3,4",
                                          "#map_1",
                                          "en-US",
                                          "x:y.z",
                                          "Hello, (it's) [x]!",
                                          "a b\tc",
                                          "2017-06-01T10:00:00.123Z+02:00",
                                          "2017-06-01 10:00",
                                          "language-c++",
                                          "language-C#_1.0"};
  // Entries are strings so that a multi-byte character goes in whole. The NUL needs the count
  // constructor, as a plain "\0" literal would turn into an empty string.
  const std::vector<std::string> alphabet = {"a",
                                             "b",
                                             "c",
                                             "e",
                                             "E",
                                             "i",
                                             "I",
                                             "l",
                                             "L",
                                             "o",
                                             "O",
                                             "r",
                                             "R",
                                             "s",
                                             "S",
                                             "t",
                                             "T",
                                             "w",
                                             "Z",
                                             "0",
                                             "1",
                                             "9",
                                             "-",
                                             "+",
                                             ".",
                                             ",",
                                             "%",
                                             "#",
                                             "_",
                                             ":",
                                             "'",
                                             "[",
                                             "]",
                                             "!",
                                             "/",
                                             "\\",
                                             "(",
                                             ")",
                                             "?",
                                             "&",
                                             " ",
                                             "\t",
                                             "\n",
                                             "\v",
                                             "\f",
                                             "\r",
                                             std::string(1, '\0'),
                                             "\xC5\xBF",
                                             "\xE2\x84\xAA",
                                             "\xC3\xA9",
                                             "\xFF"};
  // The seed is fixed and the standard defines this generator's output, so a failing value comes
  // up again on every run. Reducing by modulo keeps that true, whereas the library's distributions
  // may differ between implementations. The argument of pick() must not be 0.
  std::mt19937 rng(11);
  const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  // The seeds are tested unedited as well, ahead of the random values.
  std::vector<std::string> values = seeds;
  for (int i = 0; i < 30000; ++i) {
    // Every third value starts empty and gets 1 to 8 edits, which gives short random strings. The
    // others start from a seed and get 1 to 3, few enough to stay close to the edge between match
    // and no match.
    std::string v = i % 3 == 0 ? std::string() : seeds[pick(seeds.size())];
    const size_t edits = 1 + pick(i % 3 == 0 ? 8 : 3);
    for (size_t e = 0; e < edits; ++e) {
      // The position may equal the length, so an insertion can append, and an empty value still
      // gives pick() a nonzero argument. Erasing and upper-casing need a byte at that position and
      // otherwise do nothing.
      const size_t at = pick(v.size() + 1);
      const std::string& c = alphabet[pick(alphabet.size())];
      // Two of the four outcomes insert, so values tend to grow. Erasing takes a single byte and
      // can therefore cut a multi-byte character in two: "\xC3\xA9" may become a lone "\xC3",
      // which adds invalid UTF-8 to the test.
      switch (pick(4)) {
        case 0:
          if (at < v.size()) v.erase(at, 1);
          break;
        case 1:
          if (at < v.size() && v[at] >= 'a' && v[at] <= 'z') v[at] = static_cast<char>(v[at] - 32);
          break;
        default:
          v.insert(at, c);
      }
    }
    values.push_back(std::move(v));
  }
  for (const PatternSource& p : patternSources()) {
    int wrong = 0;
    for (const std::string& v : values) {
      // PartialMatch searches anywhere in the value unless the expression has its own anchors, so
      // decide() has to follow the same reading and not assume a match of the whole value.
      const bool want = RE2::PartialMatch(v, p.expression());
      // The count rises only on a mismatch, because && stops at an equal answer. Each pattern
      // reports its first five differences and stays quiet about the rest, so one broken pattern
      // does not flood the log.
      if (p.decide(v) != want && ++wrong <= 5) {
        ADD_FAILURE() << p.name << " on \"" << v << "\": expression says " << want;
      }
    }
  }
}

// (element, attribute, value): whether the user-content policy keeps it.
TEST(UGCPolicy, ValuePatterns) {
  // The rows record what the policy does, including results that may surprise. "1en" is kept as a
  // lang because two letters in a row are found inside it, while "e1" has no such pair. "xcolx"
  // passes as a scope in the same way, and nowrap takes any value.
  const Policy p = UGCPolicy();
  struct Case {
    std::string_view element, attr, value;
    bool kept;
  } kCases[] = {
      {"p", "lang", "en", true},
      {"p", "lang", "en-US", true},
      {"p", "lang", "1en", true},
      {"p", "lang", "x", false},
      {"p", "lang", "e1", false},
      {"p", "id", "a b", true},
      {"p", "id", "!!", false},
      {"p", "title", "Hello, world!", true},
      {"p", "title", "it's (new)", true},
      {"p", "title", "a:b", false},
      {"p", "title", "What?", false},
      {"p", "title", "Tom & Jerry", false},
      {"p", "title", "a \"b\"", false},
      {"p", "title",
       "Gr\xC3\xBC\xC3\x9F"
       "e 2\xD9\xA3",
       true},
      {"p", "title",
       "a\xC2\xA0"
       "b",
       false},                         // no-break space is not \s
      {"p", "title", "a\xFF", false},  // invalid UTF-8 is no letter
      {"p", "dir", "RTL", true},
      {"p", "dir", "up", false},
      {"img", "width", "100", true},
      {"img", "width", "100%", true},
      {"img", "width", "100px", false},
      {"img", "width", "50.5", false},
      {"img", "usemap", "#Map_1", true},
      {"img", "usemap", "#\xC3\xA9t\xC3\xA9", true},
      {"img", "usemap", "map", false},
      {"ol", "type", "I", true},
      {"ol", "type", "DISC", true},
      {"ol", "type", "2", false},
      {"ol", "type", "I\n", false},
      {"li", "value", "3", true},
      {"time", "datetime", "2017-06-01T10:00:00+02:00", true},
      {"time", "datetime", "2017", true},
      {"time", "datetime", "2017-06-01T10", false},
      {"time", "datetime", "2017/06/01", false},
      {"time", "datetime", "2017-06-01T10:00:00x5", true},
      {"td", "nowrap", "", true},
      {"td", "nowrap", "anything", true},
      {"th", "scope", "xcolx", true},
      {"th", "scope", "cell", false},
      {"td", "headers", "a b\tc", true},
      {"td", "headers", "a,b", false},
      {"details", "open", "", true},
      {"details", "open", "OPEN", true},
      {"details", "open", "true", false},
      {"area", "coords", "1,2,3,4", true},
      {"area", "coords", "1", false},
      {"area", "coords", "1, 2", false},
      {"area", "shape", "Rect", true},
      {"map", "name", "m-1", true},
      {"map", "name", "a b", false},
      {"meter", "value", "-1.5", true},
      {"meter", "value", ".5", true},
      {"meter", "value", "+3E-2", true},
      {"meter", "value", "1.", false},
      {"progress", "max", "10", true},
      {"p", "onclick", "x", false},
      {"p", "style", "x", false},
      {"a", "rel", "next", false},
      {"ol", "start", "3", false},
  };
  // The list is shared by all rows, so sanitizeAttrs() must discard the previous result. The lang
  // value "x" follows the accepted "1en", and a leftover item would make it look kept.
  AttrList out;
  for (const Case& c : kCases) {
    const AttrTable* aps = p.elementAttrs(c.element);
    ASSERT_NE(aps, nullptr) << c.element;
    // Only one attribute goes in, so a non-empty result means that it was kept. No row uses href,
    // which matters because link marking could otherwise add a rel of its own and hide a dropped
    // attribute. The value written is not compared here.
    const platform::Attribute attrs[] = {{{}, c.attr, c.value}};
    p.sanitizeAttrs(c.element, attrs, *aps, out);
    EXPECT_EQ(!out.items.empty(), c.kept) << c.element << " " << c.attr << "=\"" << c.value << "\"";
  }
}

// Two questions sort the elements. A null elementAttrs() means the tag is removed. With an entry,
// allowNoAttrs() decides whether the tag survives once the filter has dropped its last attribute.
TEST(UGCPolicy, AllowedElements) {
  const Policy p = UGCPolicy();
  constexpr std::string_view kWithoutAttrs[] = {
      "abbr",    "acronym",  "article", "aside",   "b",    "br",     "caption", "cite",
      "code",    "dd",       "dfn",     "div",     "dl",   "dt",     "em",      "figcaption",
      "figure",  "h1",       "h2",      "h3",      "h4",   "h5",     "h6",      "hgroup",
      "hr",      "i",        "mark",    "p",       "pre",  "rp",     "rt",      "ruby",
      "s",       "samp",     "section", "small",   "span", "strike", "strong",  "sub",
      "summary", "sup",      "tt",      "u",       "var",  "wbr",    "bdi",     "blockquote",
      "col",     "colgroup", "del",     "details", "ins",  "li",     "ol",      "q",
      "table",   "tbody",    "td",      "tfoot",   "th",   "thead",  "time",    "tr",
      "ul"};
  // For these a failed value costs the tag as well: an a whose only attribute is a refused href
  // leaves just its text.
  constexpr std::string_view kOnlyWithAttrs[] = {"a",   "area",  "bdo",     "img",
                                                 "map", "meter", "progress"};
  constexpr std::string_view kNotAllowed[] = {
      "script", "style",    "iframe", "object", "embed",  "form",  "input",
      "button", "textarea", "select", "font",   "center", "kbd",   "nav",
      "header", "footer",   "html",   "body",   "head",   "title", "link",
      "meta",   "video",    "audio",  "svg",    "base",   "frame", "math"};
  for (std::string_view e : kWithoutAttrs) {
    EXPECT_NE(p.elementAttrs(e), nullptr) << e;
    EXPECT_TRUE(p.allowNoAttrs(e)) << e;
  }
  for (std::string_view e : kOnlyWithAttrs) {
    EXPECT_NE(p.elementAttrs(e), nullptr) << e;
    EXPECT_FALSE(p.allowNoAttrs(e)) << e;
  }
  // The entry alone is checked here, since without one the tag goes whatever allowNoAttrs() would
  // answer.
  for (std::string_view e : kNotAllowed) EXPECT_EQ(p.elementAttrs(e), nullptr) << e;
}

}  // namespace
}  // namespace sanitizer
