// Work handed from the threads that make it to the threads that do it (HelperThreads): items are taken
// in the order they were queued, each by one thread; the makers wait while the queue is full, the
// takers until an item comes or the queue is closed, and they take what is left before they see it
// closed. Any thread may call every operation; the queue must outlive every call.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace ORVELKASTOSolver {

template <typename T>
class WorkQueue {
 public:
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

  // At most `bound` items wait (at least 1). Waking a taker costs the queueing thread a system call:
  // one taker is woken for each `wakeEvery` items queued, and whenever the queue becomes full, so a
  // taker may wait while fewer items than that lie queued, until more come or the queue is closed.
  explicit WorkQueue(std::size_t bound = kUnbounded, std::size_t wakeEvery = 1)
      : bound_(bound > 0 ? bound : 1), wakeEvery_(wakeEvery > 0 ? wakeEvery : 1) {}
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Queues `item` once there is room. False when the queue is closed, before or while waiting; the
  // item is then dropped.
  bool push(T item) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return items_.size() < bound_ || closed_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    const bool wake = items_.size() % wakeEvery_ == 0 || items_.size() == bound_;
    lock.unlock();
    if (wake) ready_.notify_one();
    return true;
  }

  // The oldest item, once there is one; nothing once the queue is closed and empty.
  std::optional<T> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !items_.empty() || closed_; });
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    lock.unlock();
    room_.notify_one();
    return item;
  }

  // Nothing more is queued: waiting and later pushes fail, and the takers take what is left, then
  // nothing. More than once is harmless.
  void close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
  }

 private:
  const std::size_t bound_;
  const std::size_t wakeEvery_;
  std::mutex mutex_;
  std::condition_variable ready_;  // an item was queued, or the queue closed
  std::condition_variable room_;   // an item was taken, or the queue closed
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace ORVELKASTOSolver
