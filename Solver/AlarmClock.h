// A timer with a thread of its own that performs one action at a deadline unless it is cancelled first.
// A run uses one to cancel itself when its time is up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ORVELKASTOSolver {

class AlarmClock {
 public:
  // Starts the waiting thread; at `deadline` (100-ns ticks since 1970-01-01 UTC; one in the past fires
  // at once) it calls `action` on that thread unless cancelled. `action` must not be empty
  // (std::invalid_argument). A thread that cannot be started throws std::system_error.
  AlarmClock(std::int64_t deadline, std::function<void()> action);
  AlarmClock(const AlarmClock&) = delete;
  AlarmClock& operator=(const AlarmClock&) = delete;
  // Cancels and joins; waits for an action that is running. Not on the alarm's own thread.
  ~AlarmClock();

  // The action will not run unless it already has begun. Any thread.
  void cancel();

 private:
  void waitThenAct(std::int64_t deadline, std::function<void()> action);

  std::mutex mutex_;
  std::condition_variable wakeUp_;
  bool cancelled_ = false;
  std::thread thread_;
};

// Arms the run's cancellation alarm: the deadline is `seconds` after the job manager's job start (or
// after now without one), announced in the log; at the deadline the alarm logs a warning and
// interrupts the run through the process-wide interruption monitor. Thread that runs `execute`.
std::shared_ptr<AlarmClock> armCancellationAlarm(unsigned seconds);

}  // namespace ORVELKASTOSolver
