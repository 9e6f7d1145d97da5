// SPDX-License-Identifier: MIT
// Inputs that make a rescanning inline parser quadratic: every one must run
// in time proportional to its size (four times the input, about four times
// the time, far from the sixteen of a quadratic parse), and its output must
// keep the expected shape.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "markdown/markdown.h"
#include "timing.h"

namespace md {
namespace {

// `piece` repeated until the text holds at least `bytes` bytes.
std::string fillTo(std::string_view piece, size_t bytes) {
  std::string s;
  s.reserve(bytes + piece.size());
  while (s.size() < bytes) s += piece;
  return s;
}

// Backtick runs of lengths 1, 2, 3, ... each followed by a letter: each
// opener scans past the runs it cannot close on.
std::string growingTicks(size_t bytes) {
  std::string s;
  for (size_t k = 1; s.size() < bytes; k++) s += std::string(k, '`') + "a";
  return s;
}

struct Case {
  const char* name;
  std::function<std::string(size_t)> make;
  const char* shape;  // RE2 pattern the whole engine output must match
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"open brackets", [](size_t n) { return std::string(n, '['); }, R"(<p>\[+</p>\n)"},
    {"nested brackets",
     [](size_t n) { return std::string(n / 2, '[') + "a" + std::string(n / 2, ']'); },
     R"(<p>\[+a\]+</p>\n)"},
    {"stars", [](size_t n) { return "a" + std::string(n, '*'); }, R"(<p>a\*+</p>\n)"},
    {"underscore words", [](size_t n) { return fillTo("_a", n); }, R"(<p>(<em>a</em>|a|_)+</p>\n)"},
    {"growing backtick runs", growingTicks, R"(<p>(<code>`*a`*</code>|[`a])+</p>\n)"},
    {"one backtick run", [](size_t n) { return "a" + std::string(n, '`'); }, R"(<p>a`+</p>\n)"},
    {"tags without >", [](size_t n) { return "x " + fillTo("<a", n); }, R"(<p>x (&lt;a)+</p>\n)"},
    {"unclosed inline links", [](size_t n) { return fillTo("[a](", n); }, R"(<p>(\[a\]\()+</p>\n)"},
    {"unclosed titles", [](size_t n) { return fillTo("[a](b \"", n); },
     R"(<p>(\[a\]\(b &quot;)+</p>\n)"},
    {"image openers", [](size_t n) { return fillTo("![", n); }, R"(<p>(!\[)+</p>\n)"},
    {"ampersands", [](size_t n) { return std::string(n, '&'); }, R"(<p>(&amp;)+</p>\n)"},
    {"unclosed comments", [](size_t n) { return "x " + fillTo("<!--", n); },
     R"(<p>x (&lt;!--)+</p>\n)"},
    {"unclosed autolinks", [](size_t n) { return "x " + fillTo("<ab:", n); },
     R"(<p>x (&lt;ab:)+</p>\n)"},
    {"spaces before no break", [](size_t n) { return "a" + std::string(n, ' ') + "b"; },
     R"(<p>a +b</p>\n)"},
    // A "]" that many openers share, after escaped brackets that do not count.
    {"shared closer",
     [](size_t n) { return fillTo("[\\\\", n) + "a]" + std::string(n / 4, ' ') + "x"; },
     R"(<p>(\[\\)+a\] +x</p>\n)"},
    // Emphasis searches that pass many bracket groups and single delimiters.
    {"emphasis over bracket groups", [](size_t n) { return "*" + fillTo("[*](x(", n); },
     R"((?s)<p>.*</p>\n)"},
    {"hidden double openers",
     [](size_t n) { return fillTo("[**b](x(", n / 2) + fillTo(" *c", n / 2); },
     R"((?s)<p>.*</p>\n)"},
    {"emphasis and backticks", [](size_t n) { return fillTo("*`", n); }, R"((?s)<p>.*</p>\n)"},
    // Many long texts that could each be a label, with a definition long
    // enough that none can be ruled out by its length.
    {"long labels at a shared closer",
     [](size_t n) {
       return "[" + std::string(n, 'x') + "]: /u\n\n" + fillTo("[\\\\", n / 3) + "a]";
     },
     R"(<p>(\[\\)+a\]</p>\n)"},
    {"long labels in nested brackets",
     [](size_t n) {
       return "[" + std::string(n, 'x') + "]: /u\n\n" + std::string(n / 2, '[') + "a" +
              std::string(n / 2, ']');
     },
     R"(<p>\[+a\]+</p>\n)"},
    {"shortcut labels",
     [](size_t n) {
       return "[a]: /u\n\n" + std::string(n / 2, '[') + "a" + std::string(n / 2, ']');
     },
     R"(<p>\[+<a href="/u">a</a>\]+</p>\n)"},
};

double seconds(const std::string& input) {
  return testtiming::bestSeconds([&] { md::Run(input, {WithNoExtensions()}); });
}

class Pathological : public testing::TestWithParam<Case> {};

TEST_P(Pathological, LinearTimeAndExpectedShape) {
  // Large enough that both sizes overflow the caches alike.
  constexpr size_t kSmall = size_t{256} * 1024;
  const Case& c = GetParam();
  std::string small = c.make(kSmall), large = c.make(4 * kSmall);
  std::string out = md::Run(large, {WithNoExtensions()});
  RE2 shape(c.shape, RE2::Quiet);
  ASSERT_TRUE(shape.ok()) << c.name;
  EXPECT_TRUE(RE2::FullMatch(out, shape)) << c.name << ": " << out.substr(0, 200);
  testtiming::expectLinear([&] { return seconds(small); }, [&] { return seconds(large); }, c.name);
}

INSTANTIATE_TEST_SUITE_P(Inline, Pathological, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char* q = param.param.name; *q != 0; q++)
                             name += std::isalnum(*q) ? *q : '_';
                           return name;
                         });

}  // namespace
}  // namespace md
