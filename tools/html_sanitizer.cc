// SPDX-License-Identifier: MIT
// html-sanitizer: HTML on standard input, the same HTML under the
// user-content policy on standard output (nothing added).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/io.h"
#include "sanitizer/policies.h"

int main(int argc, char**) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 1) {
    std::fprintf(stderr, "usage: html-sanitizer < input.html\n");
    return 2;
  }
  std::string input = platform::readAll(STDIN_FILENO);
  std::string out = sanitizer::UGCPolicy().SanitizeBytes(input);
  return platform::writeAll(STDOUT_FILENO, out) ? 0 : 1;
}
