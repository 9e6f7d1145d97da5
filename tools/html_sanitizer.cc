// SPDX-License-Identifier: MIT
// html-sanitizer: HTML on standard input, the same HTML under the
// user-content policy on standard output (nothing added). With --gfm, under
// the GitHub-style profile's policy instead.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/io.h"
#include "sanitizer/policies.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  bool gfm = argc == 2 && std::string_view(argv[1]) == "--gfm";
  if (argc > 2 || (argc == 2 && !gfm)) {
    std::fprintf(stderr, "usage: html-sanitizer [--gfm] < input.html\n");
    return 2;
  }
  std::string input = platform::readAll(STDIN_FILENO);
  // The output goes out in pieces as it is made; after a failed write the
  // rest is dropped.
  bool written = true;
  const sanitizer::Policy policy = gfm ? sanitizer::GFMPolicy() : sanitizer::UGCPolicy();
  policy.SanitizeTo(input, [&written](std::string_view piece) {
    written = written && platform::writeAll(STDOUT_FILENO, piece);
  });
  return written ? 0 : 1;
}
