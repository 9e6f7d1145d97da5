// SPDX-License-Identifier: MIT
// The handler's peak memory on inputs that make many nodes: a long list (two
// block nodes a line) and one long emphasis paragraph (three inline nodes
// every four bytes). The bounds leave a wide margin over what the handler
// uses today and catch a return to holding every node of the document at
// once, or to nodes twice as large. Label "timing": packagers may skip it
// (ctest -LE timing), since a loaded machine or another allocator can move
// the figures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The handler's peak resident set, in bytes, with `input` on stdin.
long peakBytes(const std::string& input) {
  char path[] = "/tmp/mdsafe-memory-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  lseek(fd, 0, SEEK_SET);
  unlink(path);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(MDSAFE_HANDLER, MDSAFE_HANDLER, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fd);
  int status = 0;
  rusage usage{};
  EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return usage.ru_maxrss * 1024L;
}

std::string repeat(std::string_view unit, size_t bytes) {
  std::string s;
  s.reserve(bytes);
  while (s.size() < bytes) s += unit;
  return s;
}

bool underSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

constexpr long kMB = 1L << 20;

TEST(PeakMemory, LongListAndLongEmphasisParagraph) {
  if (underSanitizers()) GTEST_SKIP() << "AddressSanitizer's shadow memory hides the figures";
  // About 115 MB today (28 times the input); nodes of 120 bytes took 270 MB.
  EXPECT_LT(peakBytes(repeat("- a\n", 4 * kMB)), 180 * kMB);
  // About 9 MB today; the whole tree of the paragraph took about 100 MB.
  EXPECT_LT(peakBytes(repeat("_a", 1 * kMB)), 40 * kMB);
}

}  // namespace
