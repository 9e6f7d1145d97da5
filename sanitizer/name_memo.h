// SPDX-License-Identifier: MIT
// A small direct-mapped table of answers by element name, in front of a
// hash table search: a document names few elements, each many times, and a
// hit costs a multiply and a short compare instead of a hash, a division and
// a compare.
// Names longer than a slot holds are always looked up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace sanitizer {

template <class V>
class NameMemo {
 public:
  // The answer for `name`: the kept one, or lookUp(name), then kept.
  template <class LookUp>
  V get(std::string_view name, LookUp&& lookUp) {
    if (name.empty() || name.size() > sizeof(Slot::name)) return lookUp(name);
    Slot& slot = slots_[slotOf(name)];
    if (slot.len == name.size() && sameBytes(slot.name, name)) return slot.value;
    slot.value = lookUp(name);
    slot.len = static_cast<uint8_t>(name.size());
    std::memcpy(slot.name, name.data(), name.size());
    return slot.value;
  }

 private:
  // A byte loop: names are short, and a call of memcmp costs more.
  static bool sameBytes(const char* kept, std::string_view name) noexcept {
    for (size_t i = 0; i < name.size(); ++i) {
      if (kept[i] != name[i]) return false;
    }
    return true;
  }
  // The common names of a document rarely share a slot: the length, the
  // first four bytes and the last one, mixed by one multiply, top bits.
  static constexpr unsigned kSlotBits = 8;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  static size_t slotOf(std::string_view name) noexcept {
    uint32_t h = static_cast<uint32_t>(name.size());
    const size_t head = name.size() < 4 ? name.size() : 4;
    for (size_t i = 0; i < head; ++i) h = h * 31 + static_cast<unsigned char>(name[i]);
    h += static_cast<uint32_t>(static_cast<unsigned char>(name.back())) * 131u;
    return (h * 0xC2B2AE35u) >> (32 - kSlotBits);
  }
  struct Slot {
    uint8_t len = 0;  // 0: empty (an empty name is never kept)
    char name[15] = {};
    V value{};
  };
  std::array<Slot, kSlots> slots_{};
};

}  // namespace sanitizer
