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
  Extensions extensions = 0;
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

// `line(i)` for i = 0, 1, ... joined, until the text holds at least `bytes`.
std::string linesTo(const std::function<std::string(size_t)>& line, size_t bytes) {
  std::string s;
  for (size_t i = 0; s.size() < bytes; i++) s += line(i);
  return s;
}

// `head`, then `piece` repeated, then `tail`: about `bytes` in all.
std::string wrapTo(std::string_view head, std::string_view piece, std::string_view tail,
                   size_t bytes) {
  return std::string(head) + fillTo(piece, bytes - head.size() - tail.size()) + std::string(tail);
}

// The shapes of the GitHub-style constructs, with the whole profile on.
const Case kGitHubCases[] = {
    {"unclosed fences of growing length",
     [](size_t n) {
       return linesTo([](size_t i) { return std::string(3 + i % 97, '`') + "a\n"; }, n);
     },
     R"((?s)<pre><code class="language-a">.*</code></pre>\n)", kGitHub},
    {"one long fence", [](size_t n) { return wrapTo("```js\n", "x = `a` <b> & c\n", "```\n", n); },
     R"(<pre><code class="language-js">(x = `a` &lt;b&gt; &amp; c\n)+</code></pre>\n)", kGitHub},
    {"wide table",
     [](size_t n) {
       std::string head, delimiter, body;
       for (size_t k = 0; k < n / 6; k++) {
         head += "|a";
         delimiter += "|-";
         body += "|b";
       }
       return head + "|\n" + delimiter + "|\n" + body + "|\n";
     },
     R"((?s)<table>\n<thead>.*<th>a</th>.*<tbody>.*<td>b</td>.*</table>\n)", kGitHub},
    {"long table",
     [](size_t n) {
       return wrapTo("| a | b | c |\n|:--|:-:|--:|\n", "| x | *y* | `z\\|` |\n", "", n);
     },
     R"((?s)<table>\n<thead>.*<td align="center"><em>y</em></td>.*</table>\n)", kGitHub},
    {"ragged tables", [](size_t n) { return fillTo("| a | b | c |\n| - | - |\n\n", n); },
     R"((<p>\| a \| b \| c \|\n\| - \| - \|</p>\n\n?)+)", kGitHub},
    {"pipes", [](size_t n) { return fillTo("a | \\| `|` ", n); },
     R"(<p>(a \| \| <code>\|</code> ?)+</p>\n)", kGitHub},
    {"tilde runs of growing length",
     [](size_t n) {
       return linesTo([](size_t i) { return std::string(1 + i % 50, '~') + "a "; }, n);
     },
     R"(<p>(~+a ?)+</p>\n)", kGitHub},
    {"strikethrough openers", [](size_t n) { return fillTo("~~a ", n); }, R"(<p>(~~a ?)+</p>\n)",
     kGitHub},
    {"many bare links",
     [](size_t n) { return fillTo("www.a.example/b?c). http://x.example/(y)). a@b.example, ", n); },
     R"(<p>(<a href="http://www\.a\.example/b\?c">www\.a\.example/b\?c</a>\)\. )"
     R"~(<a href="http://x\.example/\(y\)">http://x\.example/\(y\)</a>\)\. )~"
     R"(<a href="mailto:a@b\.example">a@b\.example</a>, ?)+</p>\n)",
     kGitHub},
    {"bare link and parentheses",
     [](size_t n) { return wrapTo("http://a.example/", "(", ")\n", n); },
     R"~(<p><a href="http://a\.example/\(+\)">http://a\.example/\(+\)</a></p>\n)~", kGitHub},
    {"long address", [](size_t n) { return wrapTo("x ", "a.", "@b.example\n", n); },
     R"(<p>x <a href="mailto:(a\.)+@b\.example">(a\.)+@b\.example</a></p>\n)", kGitHub},
    {"many task items", [](size_t n) { return fillTo("- [ ] a\n- [x] b\n", n); },
     R"((?s)<ul>\n<li><input type="checkbox" disabled="" /> a</li>\n.*</ul>\n)", kGitHub},
    {"many footnotes",
     [](size_t n) {
       std::string refs, defs;
       for (size_t i = 0; refs.size() + defs.size() < n; i++) {
         refs += "t[^" + std::to_string(i) + "] ";
         defs += "[^" + std::to_string(i) + "]: n" + std::to_string(i) + "\n";
       }
       return refs + "\n\n" + defs;
     },
     R"((?s)<p>t<sup><a href="#fn-1" id="fnref-1">1</a></sup> .*</section>\n)", kGitHub},
    {"nested footnote references", [](size_t n) { return fillTo("[^a]: [x[^a]](y) [^a]\n", n); },
     R"((?s).*)", kGitHub},
};

double seconds(const std::string& input, Extensions e) {
  return testtiming::bestSeconds([&] { md::Run(input, {WithNoExtensions(), WithExtensions(e)}); });
}

class Pathological : public testing::TestWithParam<Case> {};

TEST_P(Pathological, LinearTimeAndExpectedShape) {
  // Large enough that both sizes overflow the caches alike.
  constexpr size_t kSmall = size_t{256} * 1024;
  const Case& c = GetParam();
  std::string small = c.make(kSmall), large = c.make(4 * kSmall);
  std::string out = md::Run(large, {WithNoExtensions(), WithExtensions(c.extensions)});
  RE2 shape(c.shape, RE2::Quiet);
  ASSERT_TRUE(shape.ok()) << c.name;
  EXPECT_TRUE(RE2::FullMatch(out, shape)) << c.name << ": " << out.substr(0, 200);
  testtiming::expectLinear([&] { return seconds(small, c.extensions); },
                           [&] { return seconds(large, c.extensions); }, c.name);
}

std::string caseName(const testing::TestParamInfo<Case>& param) {
  std::string name;
  for (const char* q = param.param.name; *q != 0; q++) name += std::isalnum(*q) ? *q : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Inline, Pathological, testing::ValuesIn(kCases), caseName);
INSTANTIATE_TEST_SUITE_P(GitHub, Pathological, testing::ValuesIn(kGitHubCases), caseName);

}  // namespace
}  // namespace md
