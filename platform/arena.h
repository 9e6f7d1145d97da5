// Owners for the objects of one conversion: nodes and the byte buffers that
// node text points into. Both keep the addresses of what they hand out
// stable until the owner is destroyed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>
#include <string>
#include <utility>

namespace platform {

// Hands out T objects that live as long as the arena, from chunks that grow
// geometrically: one allocation per chunk, never per object, and objects
// never move. T must be trivially destructible (nothing is destroyed).
template <class T>
class Arena {
  static_assert(std::is_trivially_destructible_v<T>);

 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  template <class... Args>
  T* make(Args&&... args) {
    if (used_ == capacity_) grow();
    void* slot = chunks_.back().get() + used_ * sizeof(T);
    used_++;
    count_++;
    return ::new (slot) T(std::forward<Args>(args)...);
  }
  size_t size() const { return count_; }

 private:
  // Small first chunk: most requests are small documents.
  static constexpr size_t kFirstChunk = 64;
  static constexpr size_t kMaxChunk = size_t{1} << 16;

  void grow() {
    capacity_ = capacity_ == 0 ? kFirstChunk : std::min(capacity_ * 2, kMaxChunk);
    chunks_.emplace_back(new (std::align_val_t(alignof(T))) std::byte[capacity_ * sizeof(T)]);
    used_ = 0;
  }

  struct Free {
    void operator()(std::byte* b) const { ::operator delete[](b, std::align_val_t(alignof(T))); }
  };
  std::vector<std::unique_ptr<std::byte[], Free>> chunks_;
  size_t used_ = 0;
  size_t capacity_ = 0;
  size_t count_ = 0;
};

// Owned work buffers. References to the returned strings, and views into
// their bytes once they stop growing, stay valid for the owner's lifetime.
class BufferList {
 public:
  std::string& make() { return buffers_.emplace_back(); }

 private:
  std::deque<std::string> buffers_;
};

}  // namespace platform
