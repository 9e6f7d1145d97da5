// SPDX-License-Identifier: MIT
// The request handler: Markdown on standard input, a safe HTML fragment and
// one newline on standard output, exit status 0 whatever happens. It stands
// on the public interface alone.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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

// All of `fd` appended to `out`; a read error ends the input there. A
// regular file is read into room of its size (+1 sees the end at once); a
// large room is asked to be backed by 2 MiB pages, whose faults cost less
// than the 4 KiB ones.
void readAll(int fd, std::string& out) {
  constexpr size_t kChunk = size_t{1} << 16;
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(static_cast<size_t>(st.st_size) + 1);
  }
  if (out.capacity() >= 4 * kLargePage) {
    const auto begin = reinterpret_cast<uintptr_t>(out.data());
    const uintptr_t lo = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t hi = (begin + out.capacity()) & ~(kLargePage - 1);
    if (hi > lo) (void)madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
  }
  for (;;) {
    const size_t size = out.size();
    if (out.capacity() == size) out.reserve(std::max(size * 2, kChunk));
    out.resize(out.capacity());
    const ssize_t n = read(fd, out.data() + size, out.size() - size);
    out.resize(size + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

// Writes all of `data` to `fd`; a write error drops the rest.
void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

int main() {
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
  readAll(STDIN_FILENO, input);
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
