// SPDX-License-Identifier: MIT
// Shapes that once made the routes for large documents quadratic: raw text
// or a comment left open, which every reading of a part, every guess at a
// part's end and every piece of the pipe scanned again from its start. On
// each route the CPU time stays within a small factor of the one-thread
// route's, grows with the input as that does, and the bytes are the same.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "driver/filter.h"
#include "test_text.h"
#include "timing.h"

namespace {

// A paragraph `x <name>i` for each i below `n`: the element is never closed.
std::string unclosedInParagraphs(std::string_view name, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s.append("x <").append(name).append(">").append(std::to_string(i)).append("\n\n");
  }
  return s;
}

// A block quote, with no place to cut it into parts, that opens `head`
// and then holds `n` paragraphs.
std::string quoteAfter(std::string_view head, size_t n) {
  return std::string(head) + testtext::repeat("> para text\n>\n", n);
}

struct Shape {
  const char* name;
  std::function<std::string(size_t)> make;  // of about 17 bytes per unit
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

const Shape kShapes[] = {
    {"script paragraphs", [](size_t n) { return unclosedInParagraphs("script", n); }},
    {"noscript paragraphs", [](size_t n) { return unclosedInParagraphs("noscript", n); }},
    {"style paragraphs", [](size_t n) { return unclosedInParagraphs("style", n); }},
    {"title paragraphs", [](size_t n) { return unclosedInParagraphs("title", n); }},
    {"iframe paragraphs", [](size_t n) { return unclosedInParagraphs("iframe", n); }},
    {"quoted script", [](size_t n) { return quoteAfter("> x <script> y\n>\n", n); }},
    {"quoted comment", [](size_t n) { return quoteAfter("> <div>\n> <!--\n> </div>\n>\n", n); }},
    {"quoted style", [](size_t n) { return quoteAfter("> x <style> y\n>\n", n); }},
    {"quoted textarea", [](size_t n) { return quoteAfter("> x <textarea> y\n>\n", n); }},
    {"quoted xmp", [](size_t n) { return quoteAfter("> x <xmp> y\n>\n", n); }},
    // A comment open in the first part: the pass over the whole reads on
    // through every later one.
    {"comment read on",
     [](size_t n) { return "<div>\n<!--\n\n" + testtext::repeat("para text here\n\n", n); }},
};

// The CPU time of the least disturbed of three runs of `f`, all threads
// counted.
double bestCpuSeconds(const std::function<void()>& f) {
  const auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double best = 1e9;
  for (int run = 0; run < 3; run++) {
    const double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return best;
}

std::string onThreads(std::string_view markdown) {
  std::string out;
  driver::filterPartsTo(markdown, 4, 0, [&out](std::string_view s) { out += s; });
  return out;
}

class LargeRoutes : public testing::TestWithParam<Shape> {};

TEST_P(LargeRoutes, LinearTimeNearTheOneThreadRoute) {
  // 200,000 paragraphs at the larger size: some 3.4 MB.
  constexpr size_t kUnits = 50'000;
  const Shape& s = GetParam();
  const std::string small = s.make(kUnits), large = s.make(4 * kUnits);
  EXPECT_EQ(onThreads(large), driver::filter(large)) << s.name;
  const double one = bestCpuSeconds([&] { (void)driver::filter(large); });
  const double threads = bestCpuSeconds([&] { (void)onThreads(large); });
  // Threads cost some CPU of their own; a quadratic route costs many
  // times the one-thread route here.
  EXPECT_LT(threads, 3 * one + 0.05) << s.name << ": " << threads << " s against " << one;
  testtiming::expectLinear([&] { return bestCpuSeconds([&] { (void)onThreads(small); }); },
                           [&] { return bestCpuSeconds([&] { (void)onThreads(large); }); }, s.name);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LargeRoutes, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& param) {
                           std::string name;
                           for (const char* q = param.param.name; *q != 0; q++)
                             name += std::isalnum(*q) ? *q : '_';
                           return name;
                         });

}  // namespace
