// SPDX-License-Identifier: MIT
// The handler as a process: what it writes, its exit status, and that a
// closed output or stray arguments change nothing.
#include <gtest/gtest.h>
#include <unistd.h>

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

// A large document is rendered on a second thread; where a limit on
// processes leaves none to be had, the handler does it all on one, with
// the same bytes. The limit is set for an unprivileged user (one that
// root is not held to), so this runs only as root.
TEST(Handler, LargeDocumentWithoutASecondThread) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 ||
      access("/usr/bin/prlimit", X_OK) != 0) {
    GTEST_SKIP() << "needs root, setpriv and prlimit";
  }
  std::string doc;
  while (doc.size() < (5u << 18)) doc += "# Title\n\nSome *text* and [a link](/x).\n\n- a\n- b\n\n";
  const Result normal = runHandler(doc);
  ASSERT_EQ(normal.status, 0);
  const Result limited = testproc::run("/usr/bin/setpriv",
                                       {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                        "/usr/bin/prlimit", "--nproc=1", MDSAFE_HANDLER},
                                       doc);
  if (limited.status == 127) GTEST_SKIP() << "the handler cannot be run as nobody here";
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, normal.out);
}
