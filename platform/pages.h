// SPDX-License-Identifier: MIT
// Large buffers that are written front to back once: the input, the
// engine's output. Faulting such a buffer in 4 KiB pages costs more than
// writing its bytes; where the kernel offers 2 MiB pages on request, a large
// reservation asks for them. Only the pages written become resident either
// way, so the reservation still costs at most one large page past its end.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Asks that the whole 2 MiB pages within [p, p + n) be backed by 2 MiB pages
// when first written; nothing for a range under a few of them, or where the
// system has no such pages (the request is only a hint).
void adviseLargePages(void* p, size_t n) noexcept;

// Reserves room for `n` bytes in `s` (as s.reserve(n)) and advises the
// reserved bytes as above.
void reserveLarge(std::string& s, size_t n);

}  // namespace platform
