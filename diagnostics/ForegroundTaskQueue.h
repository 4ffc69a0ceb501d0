// The process-wide queue of work that must run on the thread running the solve (the main thread of a
// run): worker threads post tasks, the main thread runs them whenever it calls runPending.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ORVELKASTOSolver {

class ForegroundTaskQueue {
 public:
  using Task = std::function<void()>;

  // The one queue of the process, created on first use (thread-safe) and destroyed at exit.
  static ForegroundTaskQueue& instance();

  // Records the calling thread as the main thread; tasks and the posting state are left as they are.
  // Called before any worker thread of the run starts.
  void setMainThread();
  // No main thread any more; queued tasks stay queued. Called after the run's worker threads ended.
  void clearMainThread();
  // Whether the calling thread is the main thread (false while none is set). Any thread.
  bool isMainThread() const;

  // Without a main thread, or once posting is closed, the task is dropped silently. On the main thread
  // the queued tasks run first, then this one at once; on any other thread a copy is queued.
  void post(const Task& task);
  // Main thread only (elsewhere it returns at once): runs queued tasks in order, without the lock held,
  // including tasks posted meanwhile. An exception of a task leaves here; the tasks behind it stay queued.
  void runPending();
  // False without a main thread; else whether a task is queued. Any thread.
  bool hasPending();
  // Drops every queued task and closes posting for the rest of the process; then queues `tasks` (called
  // off the main thread) or runs them in order (on the main thread). Does nothing without a main thread.
  void postFinal(const std::vector<Task>& tasks);

  ForegroundTaskQueue(const ForegroundTaskQueue&) = delete;
  ForegroundTaskQueue& operator=(const ForegroundTaskQueue&) = delete;

 private:
  ForegroundTaskQueue() = default;
  ~ForegroundTaskQueue();

  std::atomic<std::thread::id> mainThread_{};
  std::mutex lock_;
  std::deque<Task> tasks_;
  bool postingOpen_ = true;
};

}  // namespace ORVELKASTOSolver
