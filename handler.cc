// SPDX-License-Identifier: MIT
// The request handler: Markdown on standard input, a safe HTML fragment and
// one newline on standard output, exit status 0 whatever happens.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>
#include <utility>

#include "driver/filter.h"
#include "platform/io.h"

// The C library of a static program asks the kernel, as it starts, where
// the program's file lives (a readlink of /proc/self/exe), for libraries
// it might load later by a path relative to it. The handler loads none,
// and that lookup cost some 40 us of every request, as much as the
// conversion of a 2 KB comment. This definition takes the place of the
// library's own, and answers as the library does when the lookup fails:
// the place is unknown.
extern "C" const char* _dl_get_origin();
extern "C" const char* _dl_get_origin() { return reinterpret_cast<const char*>(-1); }

int main() {
  // A closed output pipe must not end the process with a signal: write
  // errors are ignored and the exit status stays 0.
  std::signal(SIGPIPE, SIG_IGN);
  // Large buffers grow by doubling; keeping freed memory in the heap instead
  // of returning it to the kernel saves re-faulting the same pages.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // The engine's thread for a large document (driver/filter.h) shares the
  // one heap: a heap of its own would reserve another 64 MiB of address
  // space, which a process limit counts.
  mallopt(M_ARENA_MAX, 1);

  std::string input = platform::readAll(STDIN_FILENO);
  // The output goes out in pieces as it is made, never held whole.
  driver::filterTo(std::move(input),
                   [](std::string_view piece) { (void)platform::writeAll(STDOUT_FILENO, piece); });
  (void)platform::writeAll(STDOUT_FILENO, "\n");
  // Everything is written; the process ends here without tearing down the
  // tree and buffers piece by piece.
  _exit(0);
}
