// Running one piece of work on the calling thread and on helper threads: how the library starts
// threads for the work it splits (the loaders, the extractor). The calling thread is thread 0 and the
// helpers count from 1 in the order they start.
// A helper that the system refuses is not started, and none after it: the threads that run take its
// share, or the calling thread its part.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace ORVELKASTOSolver {

// Runs work(thread) once for each thread below `threads`: 0 on the calling thread, the others on
// helpers, and returns when all have ended. A part whose helper the system refuses runs on the calling
// thread after part 0, so that work cut into fixed parts is done whole, and work whose threads take
// their pieces from one supply finds it empty by then. At least part 0 runs. `work` must not throw on a
// helper. Any thread.
void runOnThreads(std::size_t threads, const std::function<void(std::size_t)>& work);

// Helpers started one by one, for work that grows while it is done or whose helpers wait for it (on a
// WorkQueue); all are joined before the object goes. Owned and used by one thread.
class HelperThreads {
 public:
  // Each helper runs work(thread), which must not throw. `stop`, when given, makes the helpers that
  // wait end (closes their queue); it runs before they are joined.
  explicit HelperThreads(std::function<void(std::size_t)> work, std::function<void()> stop = {});
  // Stops and joins the helpers (join).
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Starts helper size() + 1; false, with nothing started, when the system refuses it or has refused
  // one before.
  bool startOne();
  // Starts helpers until `helpers` run; fewer when the system refuses one. How many run.
  std::size_t startUpTo(std::size_t helpers);
  // The helpers started.
  std::size_t size() const { return threads_.size(); }

  // Runs `stop`, then waits for every helper started to end. More than once is harmless.
  void join();

 private:
  std::function<void(std::size_t)> work_;
  std::function<void()> stop_;
  std::vector<std::thread> threads_;
  bool refused_ = false;
};

}  // namespace ORVELKASTOSolver
