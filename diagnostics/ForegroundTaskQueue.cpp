// Tasks run on the main thread and never under the queue's lock, so a task may post further tasks. A
// task is also destroyed outside the lock: whatever it captured may post while being destroyed.
#include "diagnostics/ForegroundTaskQueue.h"

#include <utility>

namespace ORVELKASTOSolver {

ForegroundTaskQueue& ForegroundTaskQueue::instance() {
  static ForegroundTaskQueue queue;
  return queue;
}

ForegroundTaskQueue::~ForegroundTaskQueue() {
  // At exit a run still in progress on the exiting thread gets its queued work done.
  try {
    runPending();
  } catch (...) {
  }
  std::deque<Task> rest;
  {
    std::lock_guard<std::mutex> hold(lock_);
    rest.swap(tasks_);
  }
}

void ForegroundTaskQueue::setMainThread() { mainThread_.store(std::this_thread::get_id()); }

void ForegroundTaskQueue::clearMainThread() { mainThread_.store(std::thread::id()); }

bool ForegroundTaskQueue::isMainThread() const {
  const std::thread::id main = mainThread_.load();
  return main != std::thread::id() && main == std::this_thread::get_id();
}

void ForegroundTaskQueue::post(const Task& task) {
  if (mainThread_.load() == std::thread::id()) return;
  if (isMainThread()) {
    // Earlier tasks keep their order.
    runPending();
    bool open;
    {
      std::lock_guard<std::mutex> hold(lock_);
      open = postingOpen_;
    }
    if (open) task();
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (postingOpen_) tasks_.push_back(task);
}

void ForegroundTaskQueue::runPending() {
  if (!isMainThread()) return;
  std::unique_lock<std::mutex> hold(lock_);
  while (!tasks_.empty()) {
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    hold.unlock();
    {
      Task running = std::move(task);
      running();
    }
    hold.lock();
  }
}

bool ForegroundTaskQueue::hasPending() {
  if (mainThread_.load() == std::thread::id()) return false;
  std::lock_guard<std::mutex> hold(lock_);
  return !tasks_.empty();
}

void ForegroundTaskQueue::postFinal(const std::vector<Task>& tasks) {
  if (mainThread_.load() == std::thread::id()) return;
  const bool onMain = isMainThread();
  std::deque<Task> dropped;
  std::unique_lock<std::mutex> hold(lock_);
  dropped.swap(tasks_);
  postingOpen_ = false;
  if (!onMain) {
    for (const Task& task : tasks) tasks_.push_back(task);
    hold.unlock();
    return;
  }
  hold.unlock();
  dropped.clear();
  for (const Task& task : tasks) task();
}

}  // namespace ORVELKASTOSolver
