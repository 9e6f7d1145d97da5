// SPDX-License-Identifier: MIT
// The renderer's events (md::HTMLEvents) handed to the sanitizer's direct
// reading (sanitizer::Policy::Direct): where the two meet on one thread.
#pragma once

#include <string>
#include <string_view>

#include "markdown/markdown.h"
#include "sanitizer/readings.h"

namespace driver {

class DirectEvents final : public md::HTMLEvents {
 public:
  explicit DirectEvents(sanitizer::Policy::Direct& direct) : direct_(direct) {}
  void markup(std::string& w) override {
    if (w.empty()) return;
    direct_.markup(w);
    w.clear();
  }
  void tag(std::string_view bytes) override { direct_.tag(bytes); }
  bool text(std::string_view raw) override { return direct_.text(raw); }

 private:
  sanitizer::Policy::Direct& direct_;
};

}  // namespace driver
