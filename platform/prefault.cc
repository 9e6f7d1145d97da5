// SPDX-License-Identifier: MIT
#include "platform/prefault.h"

#include <unistd.h>

#include <system_error>

namespace platform {

namespace {

// One write in each page is enough, since the kernel backs whole pages: with 4096-byte pages,
// 10000 bytes take writes at 0, 4096 and 8192.
void touch(std::byte* p, size_t bytes) {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (size_t i = 0; i < bytes; i += page) {
    // A write, so that the page is made resident and private now.
    *reinterpret_cast<volatile std::byte*>(p + i) = std::byte{0};
  }
}

}  // namespace

Prefaulter::Prefaulter() {
  try {
    // Started in the body, not the initialiser list, because run() reads members declared after
    // helper_.
    helper_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No helper: take() hands out nothing.
  }
}

Prefaulter::~Prefaulter() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  wake_.notify_one();
  // Joined before ready_ is freed: run() may still be filling a block that it stores there.
  if (helper_.joinable()) helper_.join();
  if (ready_ != nullptr) ::operator delete[](ready_, readyAlign_);
}

std::byte* Prefaulter::take(size_t bytes, std::align_val_t align, size_t next) {
  if (!helper_.joinable()) return nullptr;
  std::byte* got = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_);
    // Only an exact match is handed out; another block stays ready, and `next` is then not
    // recorded.
    if (ready_ != nullptr && readyBytes_ == bytes && readyAlign_ == align) {
      got = ready_;
      ready_ = nullptr;
    }
    if (ready_ == nullptr) {
      wanted_ = next;
      wantedAlign_ = align;
    }
  }
  wake_.notify_one();
  return got;
}

void Prefaulter::run() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || wanted_ != 0; });
    if (stop_) return;
    const size_t bytes = wanted_;
    const std::align_val_t align = wantedAlign_;
    // Cleared before unlocking, so that a request take() makes meanwhile is kept for the next
    // round.
    wanted_ = 0;
    // Faulting runs unlocked, so take() returns null rather than waiting for it.
    lock.unlock();
    std::byte* block = nullptr;
    try {
      block = static_cast<std::byte*>(::operator new[](bytes, align));
      touch(block, bytes);
    } catch (const std::bad_alloc&) {
      block = nullptr;
    }
    lock.lock();
    // Two requests in a row can leave an untaken block here, which the newer one replaces.
    if (ready_ != nullptr) ::operator delete[](ready_, readyAlign_);
    ready_ = block;
    readyBytes_ = bytes;
    readyAlign_ = align;
  }
}

}  // namespace platform
