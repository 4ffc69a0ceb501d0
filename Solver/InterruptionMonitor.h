// The process-wide interruption flag. The host, the job manager and the cancellation alarm set it;
// the solver driver, the solver phases and the event listener poll it and react.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace ORVELKASTOSolver {

class InterruptionMonitor {
 public:
  // Not interrupted.
  static constexpr int kNotInterrupted = 0;
  // Interrupted 60 s ago or less.
  static constexpr int kInterrupted = 1;
  // Interrupted more than 60 s ago: whoever still waits for the solver gives up.
  static constexpr int kInterruptedLong = 2;

  // The current time in 100-ns ticks since 1970-01-01 UTC.
  using Clock = std::function<std::int64_t()>;

  // The process-wide monitor, usable before any run. Its first call in the process registers
  // `interrupt` as the job manager's cancel callback (which reaches the manager only inside a run
  // with the manager in use). Any thread.
  static InterruptionMonitor& instance();

  // A monitor of its own (tests); `clock` defaults to the system clock. It is never registered.
  explicit InterruptionMonitor(Clock clock = {});
  InterruptionMonitor(const InterruptionMonitor&) = delete;
  InterruptionMonitor& operator=(const InterruptionMonitor&) = delete;

  // Sets the flag and records the time, logging "Interruption signal received"; a second call before
  // `reset` changes nothing. Any thread.
  void interrupt();
  // Clears the flag and the time (at the start of each run). Any thread.
  void reset();
  // kNotInterrupted, kInterrupted or kInterruptedLong. Any thread.
  int state() const;

 private:
  Clock clock_;
  mutable std::mutex mutex_;
  bool interrupted_ = false;
  std::int64_t interruptionTime_ = 0;
};

}  // namespace ORVELKASTOSolver
