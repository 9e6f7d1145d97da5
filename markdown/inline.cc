// Inline dispatcher and inline rules.
#include "markdown/inline.h"

namespace md {

void parseInline(Markdown& p, Node* node, std::string_view data) {
  (void)p;
  (void)node;
  (void)data;
}

void fillInlineCallbacks(Markdown& p) { (void)p; }

}  // namespace md
