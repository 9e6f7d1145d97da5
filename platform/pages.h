// SPDX-License-Identifier: MIT
// Large buffers that are written front to back once: the input, the
// engine's output. Faulting such a buffer in 4 KiB pages costs more than
// writing its bytes; where the kernel offers 2 MiB pages on request, a large
// reservation asks for them. Only the pages written become resident either
// way, so the reservation still costs at most one large page past its end.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace platform {

inline constexpr size_t kLargePageSize = size_t{2} << 20;

// Asks that the whole 2 MiB pages within [p, p + n) be backed by 2 MiB pages
// when first written; nothing for a range under a few of them, or where the
// system has no such pages (the request is only a hint).
void adviseLargePages(void* p, size_t n) noexcept;

// Reserves room for `n` bytes in `s` (as s.reserve(n)) and advises the
// reserved bytes as above.
void reserveLarge(std::string& s, size_t n);

// Makes room for `more` bytes past the end of `s`: when they do not fit,
// the room grows by doubling into a new reservation advised as above before
// the bytes are copied over (a string's own growth copies them into room
// that faults in small pages).
void makeRoomLarge(std::string& s, size_t more);
// Appends `piece` to `s`, its room grown as makeRoomLarge grows it.
void appendLarge(std::string& s, std::string_view piece);

// Bytes appended into a fixed room. A room of a few large pages or more
// starts on a large-page boundary, so that all of it can be backed by large
// pages (a reservation that is not aligned keeps up to a large page at each
// end in small ones).
class LargeBlock {
 public:
  explicit LargeBlock(size_t capacity);
  size_t room() const noexcept { return capacity_ - size_; }
  // `b` must fit in room().
  void append(std::string_view b) noexcept;
  std::string_view view() const noexcept { return {data_.get(), size_}; }

 private:
  struct Free {
    std::align_val_t alignment;
    void operator()(char* p) const noexcept;
  };
  std::unique_ptr<char[], Free> data_;
  size_t size_ = 0;
  size_t capacity_;
};

}  // namespace platform
