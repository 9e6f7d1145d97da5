// SPDX-License-Identifier: MIT
// The inline parser: turns the raw text of a paragraph or heading into inline
// child nodes of that block.
#pragma once

#include <string_view>

#include "markdown/markdown.h"

namespace md {

// Parses `data` and appends the resulting inline nodes to `node`.
// (`inline` is a C++ keyword, hence the name.)
void parseInline(Markdown& p, Node* node, std::string_view data);

// Makes what the inline phase keeps about the stored definitions, so that
// other states may read them at once (Markdown::definitions).
void prepareDefinitions(Markdown& p);

// Fills the 256-entry dispatch table with the rules of the empty extension set.
void fillInlineCallbacks(Markdown& p);

}  // namespace md
