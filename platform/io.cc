// SPDX-License-Identifier: MIT
// Whole-stream standard I/O.
#include "platform/io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pages.h"

namespace platform {

std::string readAll(int fd) {
  std::string buf;
  size_t used = 0;
  // A regular file tells its size: read it in one go, without regrowing.
  struct stat st;
  size_t first = 1 << 16;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    first = static_cast<size_t>(st.st_size) + 1;  // +1 sees the end at once
  }
  reserveLarge(buf, first);
  buf.resize(first);
  for (;;) {
    if (used == buf.size()) buf.resize(buf.size() * 2);
    ssize_t n = ::read(fd, buf.data() + used, buf.size() - used);
    if (n > 0) {
      used += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end of input, or an error that ends it
    }
  }
  buf.resize(used);
  return buf;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace platform
