// SPDX-License-Identifier: MIT
// html-sanitizer: HTML on standard input, the same HTML under the
// user-content policy on standard output (nothing added).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/io.h"
#include "sanitizer/policies.h"

int main(int argc, char**) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 1) {
    std::fprintf(stderr, "usage: html-sanitizer < input.html\n");
    return 2;
  }
  std::string input = platform::readAll(STDIN_FILENO);
  // The output goes out in pieces as it is made; after a failed write the
  // rest is dropped.
  bool written = true;
  sanitizer::UGCPolicy().SanitizeTo(input, [&written](std::string_view piece) {
    written = written && platform::writeAll(STDOUT_FILENO, piece);
  });
  return written ? 0 : 1;
}
