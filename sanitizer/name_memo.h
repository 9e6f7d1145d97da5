// SPDX-License-Identifier: MIT
// A small direct-mapped table of answers by element name, in front of a
// hash table search: a document names few elements, each many times, and a
// hit costs a multiply and two word compares (platform::NameKey) instead of
// a hash, a division and a compare. The tokenizer hands over the key of a
// name it read by a shortcut; otherwise the memo makes it.
// Names longer than a key holds are always looked up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/name_key.h"

namespace sanitizer {

template <class V>
class NameMemo {
 public:
  // The answer for `name`: the kept one, or lookUp(name), then kept.
  // `key` is name's key, or none.
  template <class LookUp>
  V get(std::string_view name, platform::NameKey key, LookUp&& lookUp) {
    if (key.empty()) key = platform::NameKey::of(name, false);
    if (key.empty()) return lookUp(name);
    Slot& slot = slots_[slotOf(key)];
    if (slot.key == key) return slot.value;
    slot.value = lookUp(name);
    slot.key = key;
    return slot.value;
  }
  template <class LookUp>
  V get(std::string_view name, LookUp&& lookUp) {
    return get(name, platform::NameKey{}, lookUp);
  }

 private:
  // The common names of a document rarely share a slot: both words of the
  // key mixed by multiplies, top bits.
  static constexpr unsigned kSlotBits = 8;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  static size_t slotOf(const platform::NameKey& k) noexcept {
    const uint64_t h = (k.lo * 0x9E3779B97F4A7C15u) ^ (k.hi * 0xC2B2AE3D27D4EB4Fu);
    return static_cast<size_t>(h >> (64 - kSlotBits));
  }
  struct Slot {
    platform::NameKey key;  // none: an empty slot (an empty name is never kept)
    V value{};
  };
  std::array<Slot, kSlots> slots_{};
};

}  // namespace sanitizer
