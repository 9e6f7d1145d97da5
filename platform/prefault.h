// SPDX-License-Identifier: MIT
// Memory made resident ahead of its use, on a thread of its own. A large
// tree is written into fresh memory, and faulting that memory in page by
// page costs the thread that builds the tree more than the building; a
// helper that touches the next block while the current one fills takes
// that cost off it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>

namespace platform {

// Hands out blocks of memory, as ::operator new[](bytes, align) would (to
// be given back with the matching operator delete[]), whose pages are
// already resident.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // A block of `bytes` aligned to `align`, or null when none is ready (the
  // caller then allocates one itself). `next`: the size of the block that
  // the caller will ask for after this one, to get ready meanwhile.
  virtual std::byte* take(size_t bytes, std::align_val_t align, size_t next) = 0;
};

// A ChunkSource with one helper thread, which keeps one block ready ahead.
// Without a thread to be had, it hands out nothing.
class Prefaulter final : public ChunkSource {
 public:
  Prefaulter();
  ~Prefaulter() override;
  Prefaulter(const Prefaulter&) = delete;
  Prefaulter& operator=(const Prefaulter&) = delete;

  std::byte* take(size_t bytes, std::align_val_t align, size_t next) override;

 private:
  void run();

  std::mutex m_;
  std::condition_variable wake_;
  std::thread helper_;
  std::byte* ready_ = nullptr;  // a resident block of readyBytes_
  size_t readyBytes_ = 0;
  std::align_val_t readyAlign_{alignof(std::max_align_t)};
  size_t wanted_ = 0;  // the size of the block to make next, or 0
  std::align_val_t wantedAlign_{alignof(std::max_align_t)};
  bool stop_ = false;
};

}  // namespace platform
