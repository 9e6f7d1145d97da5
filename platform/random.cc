// SPDX-License-Identifier: MIT
// The process seed: one getrandom call, made lazily and kept.
#include "platform/random.h"

#include <sys/random.h>

namespace platform {

uint64_t processSeed() noexcept {
  static const uint64_t seed = [] {
    uint64_t s = 0;
    if (getrandom(&s, sizeof s, GRND_NONBLOCK) != sizeof s) {
      s = reinterpret_cast<uintptr_t>(&s) * 0x9E3779B97F4A7C15u;
    }
    return s;
  }();
  return seed;
}

}  // namespace platform
