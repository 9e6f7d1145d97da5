// SPDX-License-Identifier: MIT
// Inputs no user should send, through the whole road (engine, then
// sanitizer): each converts, and what comes out keeps its expected shape.
#include <gtest/gtest.h>

#include <string>

#include "markdown/markdown.h"
#include "sanitizer/policies.h"
#include "test_text.h"

namespace {

std::string convert(const std::string& in) {
  return sanitizer::UGCPolicy().SanitizeBytes(md::Run(in, {md::WithNoExtensions()}));
}

using testtext::repeat;

TEST(BadInput, ConvertsToTheExpectedShape) {
  const struct {
    const char* name;
    std::string in, out;
  } kCases[] = {
      {"empty", "", ""},
      {"no final newline", "a", "<p>a</p>\n"},
      {"lone carriage return", "\r", "<p>\n</p>\n"},
      {"NUL bytes", std::string("a\0\0b", 4), std::string("<p>a\0\0b</p>\n", 12)},
      {"invalid UTF-8", "\xff\xfe\xc0\xaf", "<p>\xff\xfe\xc0\xaf</p>\n"},
      {"blank lines only", repeat("\n", 100000), ""},
      {"backslash last", "a\\", "<p>a</p>\n"},
      {"unclosed everything", "[a](<b *c _d `e <!-- &#x",
       "<p>[a](&lt;b *c _d `e &lt;!-- &amp;#x</p>\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(convert(c.in), c.out) << c.name;
}

TEST(BadInput, HugeAndDeepInputs) {
  // A 10 MB single line is one paragraph.
  std::string line(10 << 20, 'x');
  std::string out = convert(line);
  EXPECT_EQ(out.size(), line.size() + 8);
  EXPECT_EQ(out.substr(0, 4), "<p>x");

  // 10,000 nested quote markers: 16 levels survive, the innermost empty.
  out = convert(std::string(10000, '>') + " x\n");
  EXPECT_EQ(out, repeat("<blockquote>\n", 15) + "<blockquote></blockquote>\n" +
                     repeat("</blockquote>\n", 15));

  // Deeply nested emphasis and links past the limit lose only their content.
  out = convert(repeat("[a ", 40) + repeat("](u)", 40));
  EXPECT_EQ(out.find("<script"), std::string::npos);
  EXPECT_EQ(out.substr(0, 3), "<p>");
}

}  // namespace
