// SPDX-License-Identifier: MIT
// The large-page hint: madvise on the aligned interior of a range.
#include "platform/pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace platform {

namespace {

constexpr uintptr_t kLargePage = kLargePageSize;
// Below this a range holds too few large pages to repay the system call.
constexpr size_t kLeastAdvised = 4 * kLargePage;

}  // namespace

void adviseLargePages(void* p, size_t n) noexcept {
#if defined(MADV_HUGEPAGE)
  if (n < kLeastAdvised) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  const uintptr_t lo = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t hi = (begin + n) & ~(kLargePage - 1);
  if (hi > lo) (void)::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

void reserveLarge(std::string& s, size_t n) {
  s.reserve(n);
  adviseLargePages(s.data(), s.capacity());
}

void makeRoomLarge(std::string& s, size_t more) {
  if (s.capacity() - s.size() >= more) return;
  std::string room;
  reserveLarge(room, std::max(2 * s.capacity(), s.size() + more));
  room += s;
  s.swap(room);
}

void appendLarge(std::string& s, std::string_view piece) {
  makeRoomLarge(s, piece.size());
  s += piece;
}

namespace {

// Large pages for a block that can hold a few of them.
std::align_val_t blockAlignment(size_t capacity) {
  return std::align_val_t(capacity >= kLeastAdvised ? kLargePage : alignof(std::max_align_t));
}

}  // namespace

LargeBlock::LargeBlock(size_t capacity)
    : data_(static_cast<char*>(::operator new(capacity, blockAlignment(capacity))),
            Free{blockAlignment(capacity)}),
      capacity_(capacity) {
  adviseLargePages(data_.get(), capacity);
}

void LargeBlock::append(std::string_view b) noexcept {
  std::memcpy(data_.get() + size_, b.data(), b.size());
  size_ += b.size();
}

void LargeBlock::Free::operator()(char* p) const noexcept { ::operator delete(p, alignment); }

}  // namespace platform
