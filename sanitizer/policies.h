// SPDX-License-Identifier: MIT
// Ready-made policies.
#pragma once

#include "sanitizer/policy.h"

namespace sanitizer {

// The policy for user-generated content.
Policy UGCPolicy();

}  // namespace sanitizer
