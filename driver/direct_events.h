// SPDX-License-Identifier: MIT
// The renderer's events (md::HTMLEvents) handed to the sanitizer's direct
// reading (sanitizer::Policy::Direct): where the two meet on one thread.
#pragma once

#include <string>
#include <string_view>

#include "markdown/esc.h"
#include "markdown/markdown.h"
#include "platform/pages.h"
#include "sanitizer/readings.h"

namespace driver {

// The events handed to a reading that takes them as the direct one does:
// sanitizer::Policy::Direct, or sanitizer::Policy::GuessCheck.
template <class Reading>
class ReadingEvents final : public md::HTMLEvents {
 public:
  explicit ReadingEvents(Reading& reading) : reading_(reading) {}
  void markup(std::string& w) override {
    if (w.empty()) return;
    reading_.markup(w);
    w.clear();
  }
  void tag(std::string_view bytes) override { reading_.tag(bytes); }
  bool text(std::string_view raw) override { return reading_.text(raw); }

 private:
  Reading& reading_;
};
using DirectEvents = ReadingEvents<sanitizer::Policy::Direct>;

// The same for a part of a document, whose HTML is also kept whole (in
// `html`): where the part's own reading does not stand, the reading of the
// document goes on over those bytes. Once the reading is inside a skipped
// element, the part is left to a reading of its HTML (abandoned()): such an
// element left open at the part's end would send the reading back over
// everything after it, which a reading of the whole HTML does at the cost
// of one pass.
class PartEvents final : public md::HTMLEvents {
 public:
  PartEvents(sanitizer::Policy::Direct& direct, std::string& html) : direct_(direct), html_(html) {}
  void markup(std::string& w) override {
    if (w.empty()) return;
    append(w);
    if (!abandoned_) {
      direct_.markup(w);
      abandoned_ = direct_.skipping();
    }
    w.clear();
  }
  void tag(std::string_view bytes) override {
    append(bytes);
    if (abandoned_) return;
    direct_.tag(bytes);
    abandoned_ = direct_.skipping();
  }
  bool text(std::string_view raw) override {
    if (abandoned_ || !direct_.text(raw)) return false;
    // As the renderer writes it, in room grown as for markup (each byte
    // takes at most six).
    if (html_.capacity() - html_.size() < 6 * raw.size())
      platform::makeRoomLarge(html_, 6 * raw.size());
    md::escapeHTML(html_, raw);
    return true;
  }
  bool abandoned() const noexcept { return abandoned_; }

 private:
  // The room grows as platform::appendLarge grows it: a part may be most of
  // the document.
  void append(std::string_view b) {
    if (html_.capacity() - html_.size() >= b.size()) {
      html_ += b;
    } else {
      platform::appendLarge(html_, b);
    }
  }

  sanitizer::Policy::Direct& direct_;
  std::string& html_;
  bool abandoned_ = false;
};

}  // namespace driver
