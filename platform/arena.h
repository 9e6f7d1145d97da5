// SPDX-License-Identifier: MIT
// Owners for the objects of one conversion: nodes and the byte buffers that
// node text points into. Both keep the addresses of what they hand out
// stable until the owner is destroyed or rewound past them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/prefault.h"

namespace platform {

// Hands out T objects that live as long as the arena, from chunks that grow
// geometrically: one allocation per chunk, never per object, and objects
// never move. T must be trivially destructible (nothing is destroyed).
template <class T>
class Arena {
  static_assert(std::is_trivially_destructible_v<T>);

 public:
  // A point to rewind to: everything made after it is given back at once.
  struct Mark {
    size_t chunks;
    size_t used;
    size_t count;
  };

  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  template <class... Args>
  T* make(Args&&... args) {
    if (used_ == capacity_) grow();
    void* slot = chunks_[inUse_ - 1].get() + used_ * sizeof(T);
    used_++;
    count_++;
    return ::new (slot) T(std::forward<Args>(args)...);
  }
  size_t size() const { return count_; }
  // Where large chunks come from from now on, when it has one ready;
  // null: always a new allocation. The source must outlive the arena's
  // growing.
  void setSource(ChunkSource* source) { source_ = source; }

  Mark mark() const { return {inUse_, used_, count_}; }
  // Ends the life of every object made since `m`; their memory is reused by
  // the next make() calls, so a conversion that rewinds after each block
  // keeps only one block's objects (and touches the same memory again).
  void rewind(Mark m) {
    inUse_ = m.chunks;
    used_ = m.used;
    count_ = m.count;
    capacity_ = inUse_ == 0 ? 0 : chunkCapacity(inUse_ - 1);
  }

 private:
  // Small first chunk: most requests are small documents.
  static constexpr size_t kFirstChunk = 64;
  static constexpr size_t kMaxChunk = size_t{1} << 16;

  static size_t chunkCapacity(size_t index) {
    return index >= 10 ? kMaxChunk : std::min(kFirstChunk << index, kMaxChunk);
  }

  void grow() {
    if (inUse_ == chunks_.size()) {
      const size_t bytes = chunkCapacity(inUse_) * sizeof(T);
      std::byte* chunk = nullptr;
      if (source_ != nullptr && bytes >= kSourced) {
        chunk = source_->take(bytes, std::align_val_t(alignof(T)),
                              chunkCapacity(inUse_ + 1) * sizeof(T));
      }
      if (chunk == nullptr) chunk = new (std::align_val_t(alignof(T))) std::byte[bytes];
      chunks_.emplace_back(chunk);
    }
    capacity_ = chunkCapacity(inUse_);
    inUse_++;
    used_ = 0;
  }

  // Chunks this large or larger come from the source.
  static constexpr size_t kSourced = size_t{256} << 10;

  struct Free {
    void operator()(std::byte* b) const { ::operator delete[](b, std::align_val_t(alignof(T))); }
  };
  ChunkSource* source_ = nullptr;
  std::vector<std::unique_ptr<std::byte[], Free>> chunks_;  // kept when rewound
  size_t inUse_ = 0;  // chunks_[inUse_ - 1] is the one being filled
  size_t used_ = 0;
  size_t capacity_ = 0;
  size_t count_ = 0;
};

// Owned work buffers. References to the returned strings, and views into
// their bytes once they stop growing, stay valid for the owner's lifetime.
class BufferList {
 public:
  std::string& make() { return buffers_.emplace_back(); }
  size_t mark() const { return buffers_.size(); }
  // Frees every buffer made since mark() returned `m`.
  void rewind(size_t m) {
    while (buffers_.size() > m) buffers_.pop_back();
  }

 private:
  std::deque<std::string> buffers_;
};

}  // namespace platform
