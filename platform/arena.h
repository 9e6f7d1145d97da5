// Owners for the objects of one conversion: nodes and the byte buffers that
// node text points into. Both keep the addresses of what they hand out
// stable until the owner is destroyed.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

namespace platform {

// Hands out default-constructed T objects; they live as long as the arena.
template <class T>
class Arena {
 public:
  template <class... Args>
  T* make(Args&&... args) {
    return &items_.emplace_back(std::forward<Args>(args)...);
  }
  size_t size() const { return items_.size(); }

 private:
  std::deque<T> items_;  // deque: push_back never moves existing elements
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
