// SPDX-License-Identifier: MIT
// A random number for the process, for seeding hashes that input must not be
// able to aim at: no request can be prepared to collide in a table whose seed
// it cannot know.
#pragma once

#include <cstdint>

namespace platform {

// The same 64-bit value for the whole process, drawn from the kernel on the
// first call. Should the kernel have no entropy ready, it falls back to an
// address (randomised by the loader), which is weaker but never blocks.
uint64_t processSeed() noexcept;

}  // namespace platform
