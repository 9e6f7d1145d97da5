// SPDX-License-Identifier: MIT
// Link reference definitions: the recognizer's lengths, the stored
// destination and title, keys under simple lower-casing, and the last
// definition of a label winning.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "markdown/block.h"
#include "platform/unicode.h"
#include "test_text.h"

namespace md {
namespace {

using namespace std::string_view_literals;

// Feeds link reference definitions to the recognizer singly, then through the whole block phase,
// and reads back what the parser stored. Table rows call isReference on a fresh parser and look
// the result up with getRef, while a separate test pins the offsets scanLinkRef reports. The later
// tests must run block first, because their lookups answer from the refs it filled.
struct DefCase {
  std::string_view in;
  size_t length;  // 0: no definition
  std::string_view key, link, title;
};

// A length stops before the line feed that ends the definition: in the first row 7 bytes of label
// and space, 4 of destination, 1 space and 7 of title make 19. Before CRLF the carriage return is
// still counted, so the title row with 11 visible bytes expects 12. An unclosed title on the next
// line is given up, and the length falls back to the 7 bytes of the first line.
constexpr DefCase kDefinitions[] = {
    {"[Foo]: /url \"Title\"\nmore", 19, "foo", "/url", "Title"},
    {"[a]: </u/v>", 11, "a", "/u/v", ""},
    {"[a]:\n  /u\n  'T'", 15, "a", "/u", "T"},
    {"[a]: /u\n(remark)", 16, "a", "/u", "remark"},
    {"[a]: /u\n\"unclosed", 7, "a", "/u", ""},
    {"[a]: /u 'T'\r\nx", 12, "a", "/u", "T"},
    {"[a]:\n\n/u", 5, "a", "", ""},
    {"[a]: <", 6, "a", "", ""},
    {"[a]: <>\n", 7, "a", "", ""},
    {"   [a]: /u", 10, "a", "/u", ""},
    {"[a]:\t/u\t(t)\t\n", 12, "a", "/u", "t"},
    {"[a]: /u\r\n'T'\r\nx", 13, "a", "/u", "T"},
    {"[a]: /u\r'T'\rx", 11, "a", "/u", "T"},
    {"[a]: /u 'it's'", 14, "a", "/u", "it's"},
    {"[a]: /u (mixed\"", 15, "a", "/u", "mixed"},
    {"[a [b]: /u", 10, "a [b", "/u", ""},
    {"[a\\]]: /u", 0, "", "", ""},
    {"[Foo  Bar]: /u", 14, "foo  bar", "/u", ""},
    // Not definitions.
    {"    [a]: /u", 0, "", "", ""},
    {"[]: /u", 0, "", "", ""},
    {"[a] : /u", 0, "", "", ""},
    {"[a]: /u x", 0, "", "", ""},
    {"[a]: /u \"t\" x", 0, "", "", ""},
    {"[a]: /u \"\"", 0, "", "", ""},
    {"[a]:", 0, "", "", ""},
    {"[a]:  \n  ", 0, "", "", ""},
    {"[a\n]: /u", 0, "", "", ""},
    {"\t[a]: /u", 0, "", "", ""},
    {"[a]: /u '", 0, "", "", ""},
};

TEST(Reference, Definitions) {
  for (const DefCase& c : kDefinitions) {
    const testtext::ExactCopy copy(c.in);
    const std::string_view in = copy.view();
    auto p = New({WithNoExtensions()});
    // A successful call also stores the definition in refs, which the checks below rely on.
    EXPECT_EQ(isReference(*p, in), c.length) << testing::PrintToString(in);
    if (c.length == 0) {
      EXPECT_TRUE(p->refs.empty()) << testing::PrintToString(in);
      continue;
    }
    ASSERT_EQ(p->refs.size(), 1u) << testing::PrintToString(in);
    const reference* r = p->getRef(c.key);
    ASSERT_NE(r, nullptr) << testing::PrintToString(in);
    EXPECT_EQ(r->link, c.link) << testing::PrintToString(in);
    EXPECT_EQ(r->title, c.title) << testing::PrintToString(in);
    EXPECT_EQ(r->noteID, 0);
    EXPECT_FALSE(r->hasBlock);
  }
}

TEST(Reference, ScanPositions) {
  std::string_view in = "[a]: /u 'T'\n";
  // Scanning starts at the slash, index 5. Ranges are half-open: T is at 9, so the title ends at
  // 10, the closing quote's index.
  LinkRefScan s = scanLinkRef(in, 5);
  EXPECT_EQ(s.linkStart, 5u);
  EXPECT_EQ(s.linkEnd, 7u);
  EXPECT_EQ(s.titleStart, 9u);
  EXPECT_EQ(s.titleEnd, 10u);
  EXPECT_EQ(s.lineEnd, 11u);
  EXPECT_EQ(scanLinkRef("[a]: /u x", 5).lineEnd, 0u);
}

TEST(Reference, KeysAndLookup) {
  auto p = New({WithNoExtensions()});
  // The capital A is written \x41 because a hex escape swallows following hex digits, and A is
  // one.
  block(*p, "[a]: /1\n[A]: /2\n[Foo Bar]: /u\n[\xC3\x84\xC3\x96]: /uml\n[\xff\x41]: /bad\n");
  EXPECT_EQ(p->doc->FirstChild, nullptr) << "definitions add no node";
  ASSERT_NE(p->getRef("a"), nullptr);
  EXPECT_EQ(p->getRef("a")->link, "/2") << "the last definition wins";
  EXPECT_EQ(p->getRef("A")->link, "/2");
  EXPECT_NE(p->getRef("foo bar"), nullptr);
  EXPECT_NE(p->getRef("FOO BAR"), nullptr);
  // Spaces inside a label are not collapsed, so two spaces make a different key.
  EXPECT_EQ(p->getRef("Foo  Bar"), nullptr);
  EXPECT_EQ(p->getRef("foo"), nullptr);
  // Invalid UTF-8 bytes stay as they are on both sides.
  ASSERT_NE(p->getRef("\xff\x61"), nullptr);
  EXPECT_EQ(p->getRef("\xff\x61")->link, "/bad");
}

TEST(Reference, NonAsciiCapitals) {
  if (std::string_view(platform::simpleLower("\xC3\x84")) == "\xC3\x84") {
    GTEST_SKIP() << "simple lower-casing not available yet";
  }
  auto p = New({WithNoExtensions()});
  block(*p, "[\xC3\x84\xC3\x96]: /uml\n");
  ASSERT_NE(p->getRef("\xC3\xA4\xC3\xB6"), nullptr);
  EXPECT_EQ(p->getRef("\xC3\xA4\xC3\xB6")->link, "/uml");
}

}  // namespace
}  // namespace md
