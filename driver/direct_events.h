// SPDX-License-Identifier: MIT
// The renderer's events (md::HTMLEvents) handed to the sanitizer's direct
// reading (sanitizer::Policy::Direct): where the two meet on one thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

// A part's HTML as the renderer hands it over, kept as its pieces and made
// whole only when something reads it: the part's own reading stands for
// most parts, and then nothing does. Markup and tags are kept as they are;
// text is kept before escaping, as a place in the Markdown where it lies
// there (most text does), else as its bytes. Joined in order, escaped as
// the renderer escapes text, the pieces are the part's HTML. A huge part
// has its HTML made as it comes once its pieces grow long (kMostKept).
class PartHTML {
 public:
  // `markdown`: the document's Markdown, which outlives this.
  explicit PartHTML(std::string_view markdown) : markdown_(markdown) {}

  void bytes(std::string_view b) {
    if (b.empty()) return;
    if (made_) {
      platform::appendLarge(html_, b);
      return;
    }
    seen(b.front(), b.back());
    put(kBytes, b.size());
    log_ += b;
    if (log_.size() > kMostKept) make();
  }
  void text(std::string_view raw) {
    if (raw.empty()) return;
    if (made_) {
      escapeLarge(raw);
      return;
    }
    seen(escapedEnds().front[static_cast<unsigned char>(raw.front())],
         escapedEnds().back[static_cast<unsigned char>(raw.back())]);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(markdown_.data());
    const uintptr_t p = reinterpret_cast<uintptr_t>(raw.data());
    const size_t at = p - begin;
    if (p >= begin && at <= markdown_.size() && raw.size() <= markdown_.size() - at &&
        at <= UINT32_MAX) {
      put(kInMarkdown, raw.size());
      const auto at32 = static_cast<uint32_t>(at);
      log_.append(reinterpret_cast<const char*>(&at32), sizeof at32);
    } else {
      put(kText, raw.size());
      log_ += raw;
    }
    if (log_.size() > kMostKept) make();
  }
  // The string to write the part's HTML into whole instead of handing it
  // over in pieces (nothing handed over before).
  std::string& made() {
    made_ = true;
    return html_;
  }
  // The HTML, made whole from the pieces on the first call.
  std::string_view html() {
    if (!made_) make();
    return html_;
  }
  // As md::BlockRanges::opensAtBlock and closesAtBlock on the HTML.
  bool opens() {
    return made_ ? md::BlockRanges::opensAtBlock(html_) : any_ && (front_ == '<' || front_ == '\n');
  }
  bool closes() { return made_ ? md::BlockRanges::closesAtBlock(html_) : any_ && back_ == '\n'; }

 private:
  enum Kind : uint8_t { kBytes, kText, kInMarkdown };
  // Pieces this long are most likely one huge block's: from there on the
  // HTML is made as it comes, so that where it is read it is not held
  // twice, as pieces and whole.
  static constexpr size_t kMostKept = size_t{4} << 20;
  // A piece's head: its kind and, below kLong, its length in one byte;
  // else kLong there and the length in the next eight.
  static constexpr size_t kLong = 63;
  void put(Kind kind, size_t n) {
    log_.push_back(static_cast<char>(kind | (std::min(n, kLong) << 2)));
    if (n >= kLong) {
      const uint64_t n64 = n;
      log_.append(reinterpret_cast<const char*>(&n64), sizeof n64);
    }
  }
  void seen(char front, char back) {
    if (!any_) front_ = front;
    any_ = true;
    back_ = back;
  }
  // The HTML from the pieces; they go.
  void make() {
    made_ = true;
    html_.clear();
    size_t i = 0;
    const char* d = log_.data();
    while (i < log_.size()) {
      const auto head = static_cast<uint8_t>(d[i++]);
      size_t n = head >> 2;
      if (n == kLong) {
        uint64_t n64 = 0;
        std::memcpy(&n64, d + i, sizeof n64);
        i += sizeof n64;
        n = n64;
      }
      switch (static_cast<Kind>(head & 3)) {
        case kBytes:
          platform::appendLarge(html_, {d + i, n});
          i += n;
          break;
        case kText:
          escapeLarge({d + i, n});
          i += n;
          break;
        case kInMarkdown: {
          uint32_t at = 0;
          std::memcpy(&at, d + i, sizeof at);
          i += sizeof at;
          escapeLarge(markdown_.substr(at, n));
          break;
        }
      }
    }
    std::string().swap(log_);
  }
  // Escaped as the renderer escapes text, in room grown as for markup
  // (each byte takes at most six).
  void escapeLarge(std::string_view raw) {
    platform::makeRoomLarge(html_, 6 * raw.size());
    md::escapeHTML(html_, raw);
  }
  // The first and the last byte of each byte's escaped form.
  struct Ends {
    std::array<char, 256> front{};
    std::array<char, 256> back{};
  };
  static const Ends& escapedEnds() {
    static const Ends ends = [] {
      Ends e;
      std::string w;
      for (size_t c = 0; c < 256; ++c) {
        w.clear();
        const char b = static_cast<char>(c);
        md::escapeHTML(w, {&b, 1});
        e.front[c] = w.front();
        e.back[c] = w.back();
      }
      return e;
    }();
    return ends;
  }

  std::string_view markdown_;
  std::string log_;
  std::string html_;
  bool made_ = false;
  bool any_ = false;  // a byte of HTML has come
  char front_ = 0;
  char back_ = 0;
};

// The renderer's events for a part of a document, its HTML also kept (in
// `html`): where the part's own reading does not stand, the reading of the
// document goes on over those bytes. Once the reading is inside a skipped
// element, the part is left to a reading of its HTML (abandoned()): such an
// element left open at the part's end would send the reading back over
// everything after it, which a reading of the whole HTML does at the cost
// of one pass.
class PartEvents final : public md::HTMLEvents {
 public:
  PartEvents(sanitizer::Policy::Direct& direct, PartHTML& html) : direct_(direct), html_(html) {}
  void markup(std::string& w) override {
    if (w.empty()) return;
    html_.bytes(w);
    if (!abandoned_) {
      direct_.markup(w);
      abandoned_ = direct_.skipping();
    }
    w.clear();
  }
  void tag(std::string_view bytes) override {
    html_.bytes(bytes);
    if (abandoned_) return;
    direct_.tag(bytes);
    abandoned_ = direct_.skipping();
  }
  bool text(std::string_view raw) override {
    if (abandoned_ || !direct_.text(raw)) return false;
    html_.text(raw);
    return true;
  }
  bool abandoned() const noexcept { return abandoned_; }

 private:
  sanitizer::Policy::Direct& direct_;
  PartHTML& html_;
  bool abandoned_ = false;
};

}  // namespace driver
