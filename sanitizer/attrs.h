// SPDX-License-Identifier: MIT
// The attribute filter and URL check of the sanitizing pass (their entry
// points are Policy's, policy.h), and their working storage. One list serves every tag of a
// pass: its vectors keep their capacity, and rewritten values live in a deque
// whose strings are reused, so views into them stay valid while the list
// is in use and a tag costs no allocation once the pass is warm.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/html_tokenizer.h"

namespace sanitizer {

struct AttrList {
  std::vector<platform::Attribute> items;  // the filtered list (cleanAttrs)

  // A fresh, empty string for a rewritten value; valid until clear().
  std::string& newValue() {
    if (used == values.size()) values.emplace_back();
    std::string& s = values[used++];
    s.clear();
    return s;
  }
  void clear() {
    items.clear();
    used = 0;
  }

 private:
  std::deque<std::string> values;
  size_t used = 0;
};

}  // namespace sanitizer
