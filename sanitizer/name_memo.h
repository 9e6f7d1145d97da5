// A small direct-mapped table of answers by element name, in front of a
// hash table search: a document names few elements, each many times, and a
// hit costs a short compare instead of a hash, a division and a compare.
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
    Slot& slot = slots_[(name.size() * 7 + size_t{static_cast<unsigned char>(name[0])} * 3 +
                         static_cast<unsigned char>(name.back())) %
                        kSlots];
    if (slot.len == name.size() && std::memcmp(slot.name, name.data(), name.size()) == 0) {
      return slot.value;
    }
    slot.value = lookUp(name);
    slot.len = static_cast<uint8_t>(name.size());
    std::memcpy(slot.name, name.data(), name.size());
    return slot.value;
  }

 private:
  static constexpr size_t kSlots = 64;
  struct Slot {
    uint8_t len = 0;  // 0: empty (an empty name is never kept)
    char name[15] = {};
    V value{};
  };
  std::array<Slot, kSlots> slots_{};
};

}  // namespace sanitizer
