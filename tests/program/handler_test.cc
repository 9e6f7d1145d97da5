// The handler as a process: what it writes, its exit status, and that a
// closed output or stray arguments change nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Result {
  std::string out;
  int status = -1;  // exit status, or 128 + signal
};

// Runs the handler with `input` on stdin. With `closeOutput`, the read end
// of its stdout pipe is closed before it writes.
Result runHandler(const std::string& input, std::vector<std::string> args = {},
                  bool closeOutput = false) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]); close(in[1]); close(out[0]); close(out[1]);
    std::vector<char*> argv;
    std::string prog = MDSAFE_HANDLER;
    argv.push_back(prog.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (closeOutput) close(out[0]);
  // Write the input from a child of our own, so a large input cannot
  // deadlock against the output pipe.
  pid_t writer = fork();
  if (writer == 0) {
    size_t off = 0;
    while (off < input.size()) {
      ssize_t n = write(in[1], input.data() + off, input.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(in[1]);
  Result r;
  if (!closeOutput) {
    char buf[65536];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(out[0]);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  waitpid(writer, nullptr, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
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
