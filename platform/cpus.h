// SPDX-License-Identifier: MIT
// How many CPUs this process may run on: the CPUs of its affinity mask,
// fewer when its cgroup's CPU quota allows less time than that. Never less
// than 1. Read afresh on each call (a few small reads of /proc and /sys).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

size_t usableCPUs();

// The CPUs that a cgroup quota of `quota` per `period` allows, rounded up;
// none for no limit ("max", a negative quota or a period of 0). The forms
// read are cgroup v2's "QUOTA PERIOD" line of cpu.max and v1's two numbers.
std::optional<size_t> quotaCPUs(std::string_view quota, std::string_view period) noexcept;

}  // namespace platform
