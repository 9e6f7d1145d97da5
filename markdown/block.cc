// Block dispatcher and block rules.
#include "markdown/block.h"

namespace md {

void block(Markdown& p, std::string_view data) {
  (void)p;
  (void)data;
}

const reference* Markdown::getRef(std::string_view label) const {
  (void)label;
  return nullptr;
}

}  // namespace md
