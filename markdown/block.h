// The block parser: cuts text into block-level nodes under the tip of the
// tree and collects link reference definitions.
#pragma once

#include <string_view>

#include "markdown/markdown.h"

namespace md {

// Parses the whole text as a sequence of blocks, adding nodes under the tip.
void block(Markdown& p, std::string_view data);

}  // namespace md
