// The request handler: Markdown on standard input, a safe HTML fragment and
// one newline on standard output, exit status 0 whatever happens.
#include <csignal>
#include <malloc.h>
#include <string>
#include <unistd.h>

#include "markdown/markdown.h"
#include "platform/io.h"
#include "sanitizer/policies.h"

int main() {
  // A closed output pipe must not end the process with a signal: write
  // errors are ignored and the exit status stays 0.
  std::signal(SIGPIPE, SIG_IGN);
  // Large buffers grow by doubling; keeping freed memory in the heap instead
  // of returning it to the kernel saves re-faulting the same pages.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);

  std::string input = platform::readAll(STDIN_FILENO);
  std::string html = md::Run(input, {md::WithNoExtensions()});
  std::string out = sanitizer::UGCPolicy().SanitizeBytes(html);
  out.push_back('\n');
  (void)platform::writeAll(STDOUT_FILENO, out);
  // Everything is written; the process ends here without tearing down the
  // tree and buffers piece by piece.
  _exit(0);
}
