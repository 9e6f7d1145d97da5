// SPDX-License-Identifier: MIT
// Linear-time checks shared by the suites: the best of three timed runs, and
// the ratio that four times the input may cost. Tests that use these carry
// "LinearTime" in their names, which gives them the ctest label `timing`.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>

namespace testtiming {

// The least disturbed of three runs of `f`, in seconds.
template <class F>
double bestSeconds(F&& f) {
  double best = 1e9;
  for (int run = 0; run < 3; run++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Expects `time4N()`, the time of an input four times that of `timeN()`,
// to be far from the sixteen times of a quadratic run. Below some tens of
// milliseconds the ratio is noise on a busy machine, and a quadratic run of
// the sizes the tests use takes seconds, so shorter times are not compared.
// A ratio that looks too high is measured again, up to three times, since a
// burst of load on a shared machine can slow one of the two runs only.
template <class N, class N4>
void expectLinear(N&& timeN, N4&& time4N, std::string_view name) {
  double ratio = 1e9, t1 = 0, t4 = 0;
  for (int attempt = 0; attempt < 3 && ratio >= 9.0; attempt++) {
    t1 = timeN();
    t4 = time4N();
    ratio = t4 > 0.05 ? std::min(ratio, t4 / t1) : 0;
  }
  EXPECT_LT(ratio, 9.0) << name << ": " << t1 << " s, then " << t4 << " s";
}

}  // namespace testtiming
