// SPDX-License-Identifier: MIT
// The request handler: Markdown on standard input, a safe HTML fragment and
// one newline on standard output, exit status 0 whatever the input. Only
// when memory runs out does it stop, with status 1 and one line on standard
// error, its output incomplete. It stands on the public interface alone.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "cli/read_all.h"
#include "mdsafe/mdsafe.h"

#if MDSAFE_STATIC_HANDLER
#include <malloc.h>

// The C library of a static program asks the kernel, as it starts, where
// the program's file lives (a readlink of /proc/self/exe), for libraries
// it might load later by a path relative to it. The handler loads none,
// and that lookup cost some 40 us of every request, as much as the
// conversion of a 2 KB comment. This definition takes the place of the
// library's own, and answers as the library does when the lookup fails:
// the place is unknown. Only the static program has that lookup to skip.
extern "C" const char* _dl_get_origin();
extern "C" const char* _dl_get_origin() { return reinterpret_cast<const char*>(-1); }
#endif

namespace {

// Writes all of `data` to `fd`; a write error drops the rest.
void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Memory ran out, on whichever thread: the output is incomplete, and the
// exit status says so (a caller must not serve what was written).
void outOfMemory() {
  writeAll(STDERR_FILENO, "mdsafe-handler: out of memory\n");
  _exit(1);
}

}  // namespace

int main() {
  std::set_new_handler(outOfMemory);
  // A closed output pipe must not end the process with a signal: write
  // errors are ignored and the exit status stays 0.
  std::signal(SIGPIPE, SIG_IGN);
#if MDSAFE_STATIC_HANDLER
  // Large buffers grow by doubling; keeping freed memory in the heap instead
  // of returning it to the kernel saves re-faulting the same pages.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // The threads for a large document share the one heap: a heap of their
  // own would reserve another 64 MiB of address space each, which a
  // process limit counts.
  mallopt(M_ARENA_MAX, 1);
#endif

  std::string input;
  (void)programs::readAllInto(STDIN_FILENO, input);  // a read error ends the input
  mdsafe::Options options;
  options.threads = mdsafe::Options::kAllCPUs;
  // The output goes out in pieces as it is made, never held whole.
  mdsafe::renderTo(
      std::move(input), [](std::string_view piece) { writeAll(STDOUT_FILENO, piece); }, options);
  writeAll(STDOUT_FILENO, "\n");
  // Everything is written; the process ends here without tearing down the
  // tree and buffers piece by piece.
  _exit(0);
}
