// SPDX-License-Identifier: MIT
// The CPU count: the quota arithmetic of both cgroup forms, and the
// affinity mask of the calling thread.
#include "platform/cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace platform {
namespace {

TEST(Cpus, QuotaRoundsUpAndNoLimitIsNone) {
  const struct {
    std::string_view quota, period;
    std::optional<size_t> want;
  } kCases[] = {
      {"100000", "100000", 1},         {"150000", "100000", 2},
      {"400000", "100000", 4},         {"1000", "100000", 1},
      {"max", "100000", std::nullopt},  // v2: no limit
      {"-1", "100000", std::nullopt},   // v1: no limit
      {"100000", "0", std::nullopt},   {"", "100000", std::nullopt},
      {"12x", "100000", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(quotaCPUs(c.quota, c.period), c.want) << c.quota << " " << c.period;
  }
}

TEST(Cpus, FollowTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const size_t all = usableCPUs();
  EXPECT_GE(all, 1U);
  EXPECT_LE(all, static_cast<size_t>(CPU_COUNT(&saved)));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) first++;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usableCPUs(), 1U);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
}  // namespace platform
