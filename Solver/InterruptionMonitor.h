// The process-wide interruption flag. The host, the job manager and the cancellation alarm set it;
// the solver driver, the solver phases and the event listener poll it and react.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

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

  // The process-wide monitor, usable before any run. Until a call has done so, a call registers
  // `interrupt` as the job manager's cancel callback (which reaches the manager only inside a run
  // with the manager in use). A manager's exception from that registration passes through, and the
  // next call registers again. Any thread.
  static InterruptionMonitor& instance();
  // `interrupt` on the process-wide monitor without the registration of `instance`: async-signal-safe.
  static void interruptProcess();
  // `reset` on the process-wide monitor without the registration of `instance`, for a run whose job
  // has not started yet. Any thread.
  static void resetProcess();
  // `state` of the process-wide monitor without the registration of `instance`; never throws. Any
  // thread.
  static int processState();

  // A monitor on the system clock.
  constexpr InterruptionMonitor() = default;
  // A monitor of its own (tests) on `clock`. It is never registered.
  explicit InterruptionMonitor(Clock clock);
  InterruptionMonitor(const InterruptionMonitor&) = delete;
  InterruptionMonitor& operator=(const InterruptionMonitor&) = delete;

  // Sets the flag and records the time; a second call before `reset` changes nothing. Only atomic
  // stores (and the clock), so that a signal handler may call it: the line "Interruption signal
  // received" is written by the first `state` that sees the flag, on the run's own thread. Any thread.
  void interrupt();
  // Clears the flag and the time (at the start of each run). Any thread.
  void reset();
  // kNotInterrupted, kInterrupted or kInterruptedLong. Any thread.
  int state() const;
  // `state` is kInterrupted or kInterruptedLong. Any thread.
  bool isInterrupted() const { return state() != kNotInterrupted; }

 private:
  std::int64_t now() const;

  std::optional<Clock> clock_;
  // The interruption's time; kNone while not interrupted.
  static constexpr std::int64_t kNone = 0;
  std::atomic<std::int64_t> interruptionTime_{kNone};
  mutable std::atomic<bool> announced_{false};
  static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                "a signal handler may only touch lock-free atomics");
};

}  // namespace ORVELKASTOSolver
