// SPDX-License-Identifier: MIT
// Ready-made policies.
#pragma once

#include "sanitizer/policy.h"

namespace sanitizer {

// The policy for user-generated content.
Policy UGCPolicy();
// The policy of the GitHub-style profile: the user-content policy plus
// `class="language-..."` on code and disabled checkboxes (task lists).
Policy GFMPolicy();

}  // namespace sanitizer
