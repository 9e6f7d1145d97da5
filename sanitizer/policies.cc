// The user-content policy.
#include "sanitizer/policies.h"

namespace sanitizer {

Policy UGCPolicy() { return Policy(); }

}  // namespace sanitizer
