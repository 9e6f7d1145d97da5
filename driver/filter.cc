// SPDX-License-Identifier: MIT
#include "driver/filter.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "markdown/markdown.h"
#include "sanitizer/policies.h"

namespace driver {

namespace {

// Below this much Markdown, a second thread costs more than it saves.
constexpr size_t kPipeFrom = size_t{1} << 20;
constexpr size_t kPipePiece = size_t{1} << 16;

// The engine's HTML on its way from the thread that renders it to the one
// that sanitizes it, in pieces. Strings go back and forth so that their
// memory is used again, and at most a few pieces wait: a renderer that runs
// ahead waits for the sanitizer instead of filling fresh memory (which
// costs a page fault per 4 KiB) with HTML that has long left the cache by
// the time it is read.
class Pipe {
 public:
  explicit Pipe(size_t pieceSize) : pieceSize_(pieceSize) {}

  // The renderer's piece: its bytes go in, `buf` gets a spare string.
  void put(std::string& buf) {
    std::unique_lock<std::mutex> lock(m_);
    room_.wait(lock, [this] { return full_.size() < kMostWaiting || abandoned_; });
    if (abandoned_) {
      buf.clear();
      return;
    }
    full_.push_back(std::move(buf));
    buf.clear();
    if (!spare_.empty()) {
      buf.swap(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    ready_.notify_one();
    if (buf.capacity() < pieceSize_) buf.reserve(pieceSize_ + pieceSize_ / 2);
  }
  void close() {
    std::lock_guard<std::mutex> lock(m_);
    closed_ = true;
    ready_.notify_one();
  }
  // The next piece into `piece` (whose string is kept as a spare); false
  // once the pipe is closed and empty.
  bool take(std::string& piece) {
    std::unique_lock<std::mutex> lock(m_);
    ready_.wait(lock, [this] { return !full_.empty() || closed_; });
    if (full_.empty()) return false;
    piece.clear();
    spare_.push_back(std::move(piece));
    piece = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    room_.notify_one();
    return true;
  }
  // No more pieces will be taken: the renderer's later ones are dropped.
  void abandon() {
    std::lock_guard<std::mutex> lock(m_);
    abandoned_ = true;
    full_.clear();
    room_.notify_one();
  }

 private:
  static constexpr size_t kMostWaiting = 8;
  const size_t pieceSize_;
  std::mutex m_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::string> full_;
  std::vector<std::string> spare_;
  bool closed_ = false;
  bool abandoned_ = false;
};

// The output from byte `skip` on, handed to `write`.
class Skipping {
 public:
  Skipping(size_t skip, const std::function<void(std::string_view)>& write)
      : skip_(skip), write_(write) {}
  void operator()(std::string_view piece) {
    if (skip_ >= piece.size()) {
      skip_ -= piece.size();
      return;
    }
    write_(piece.substr(skip_));
    skip_ = 0;
  }

 private:
  size_t skip_;
  const std::function<void(std::string_view)>& write_;
};

// The engine's HTML made whole, then sanitized, the first `skip` bytes of
// the output left out. `owned`: the Markdown, to let go once converted.
void filterWhole(std::string_view markdown, std::string* owned, size_t skip,
                 const std::function<void(std::string_view)>& write) {
  std::string html = md::Run(markdown, {md::WithNoExtensions()});
  if (owned != nullptr) std::string().swap(*owned);
  if (skip == 0) {
    sanitizer::UGCPolicy().SanitizeTo(html, write);
  } else {
    sanitizer::UGCPolicy().SanitizeTo(html, Skipping(skip, write));
  }
}

void filterPiped(std::string_view markdown, std::string* owned, size_t pieceSize,
                 const std::function<void(std::string_view)>& write) {
  Pipe pipe(pieceSize);
  std::thread engine;
  try {
    engine = std::thread([&] {
      md::RunInPieces(markdown, pieceSize, [&pipe](std::string& buf) { pipe.put(buf); });
      pipe.close();
    });
  } catch (const std::system_error&) {
    // No thread to be had (a limit on processes or memory): one thread
    // does it all.
    filterWhole(markdown, owned, 0, write);
    return;
  }
  size_t written = 0;
  const bool whole = sanitizer::UGCPolicy().SanitizePieces(
      [&pipe](std::string& piece) { return pipe.take(piece); }, write, &written);
  pipe.abandon();
  engine.join();
  // Rarely, the pass cannot follow the pieces (a content-skipping element
  // that it took for unclosed is closed after all): the whole route gives
  // the rest of the output.
  if (!whole) filterWhole(markdown, owned, written, write);
}

void filterAny(std::string_view markdown, std::string* owned,
               const std::function<void(std::string_view)>& write) {
  if (markdown.size() >= kPipeFrom) {
    filterPiped(markdown, owned, kPipePiece, write);
  } else {
    filterWhole(markdown, owned, 0, write);
  }
}

}  // namespace

std::string filter(std::string_view markdown) {
  std::string html = md::Run(markdown, {md::WithNoExtensions()});
  return sanitizer::UGCPolicy().SanitizeBytes(html);
}

void filterTo(std::string_view markdown, const std::function<void(std::string_view)>& write) {
  filterAny(markdown, nullptr, write);
}

void filterTo(std::string&& markdown, const std::function<void(std::string_view)>& write) {
  filterAny(markdown, &markdown, write);
}

void filterPipedTo(std::string_view markdown, size_t pieceSize,
                   const std::function<void(std::string_view)>& write) {
  filterPiped(markdown, nullptr, pieceSize, write);
}

}  // namespace driver
