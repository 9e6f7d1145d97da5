// SPDX-License-Identifier: MIT
// Reading a whole input into memory, for the programs (the handler and
// mdsafe), which read their document whole before converting it. A regular
// file is read into room of its size; a large room is asked to be backed by
// 2 MiB pages, whose faults cost far less than those of 4 KiB pages.
#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace programs {

// Appends what `fd` holds to `out`, stopping once `out` is longer than
// `limit`. Returns 0, or the errno of the read that failed (EISDIR for a
// directory); what was read before stays in `out`.
inline int readAllInto(int fd, std::string& out,
                       size_t limit = std::numeric_limits<size_t>::max()) {
  constexpr size_t kChunk = size_t{1} << 16;
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // +1 sees the end at once.
    const size_t want = out.size() + static_cast<size_t>(st.st_size) + 1;
    if (S_ISREG(st.st_mode) && st.st_size > 0 && want <= limit) out.reserve(want);
  }
  if (out.capacity() - out.size() >= 4 * kLargePage) {
    const auto begin = reinterpret_cast<uintptr_t>(out.data() + out.size());
    const uintptr_t lo = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t hi =
        (reinterpret_cast<uintptr_t>(out.data()) + out.capacity()) & ~(kLargePage - 1);
    if (hi > lo) (void)madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
  }
  while (out.size() <= limit) {
    const size_t size = out.size();
    if (out.capacity() == size) out.reserve(std::max(size * 2, kChunk));
    out.resize(out.capacity());
    const ssize_t n = read(fd, out.data() + size, out.size() - size);
    out.resize(size + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n == 0) return 0;
    if (n < 0 && errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace programs
