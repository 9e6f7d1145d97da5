// SPDX-License-Identifier: MIT
// The handler as a process: what it writes, its exit status, and that a
// closed output or stray arguments change nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "process.h"

namespace {

using testproc::Result;

// Runs the handler with `input` on stdin. With `closeOutput`, the read end
// of its stdout pipe is closed before it writes.
Result runHandler(const std::string& input, std::vector<std::string> args = {},
                  bool closeOutput = false) {
  return testproc::run(MDSAFE_HANDLER, std::move(args), input, {.closeOutput = closeOutput});
}

TEST(Handler, WritesTheSanitizedFragmentAndOneNewline) {
  const struct {
    std::string in, out;
  } kCases[] = {
      {"", "\n"},
      {"Hello", "<p>Hello</p>\n\n"},
      {"[click](javascript:void)", "<p>click</p>\n\n"},
      {std::string("a\0b", 3), std::string("<p>a\0b</p>\n\n", 12)},
  };
  for (const auto& c : kCases) {
    Result r = runHandler(c.in);
    EXPECT_EQ(r.status, 0) << c.in;
    EXPECT_EQ(r.out, c.out) << c.in;
  }
}

TEST(Handler, IgnoresArguments) {
  Result r = runHandler("Hello", {"--tree", "-x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "<p>Hello</p>\n\n");
}

TEST(Handler, ExitsZeroWhenTheOutputIsClosed) {
  Result r = runHandler(std::string(1 << 20, 'x'), {}, true);
  EXPECT_EQ(r.status, 0);
}

TEST(Handler, ReadsLargeInputToTheEnd) {
  std::string in;
  for (int i = 0; i < 200000; i++) in += "line " + std::to_string(i) + "\n\n";
  Result r = runHandler(in);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("<p>line 199999</p>\n"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
}

}  // namespace
