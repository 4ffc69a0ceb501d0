// Alarm clock. The deadline is given on the system clock, as the library records times, but the wait
// runs on the steady clock so that a change of the system time neither fires it early nor delays it.
#include "Solver/AlarmClock.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>

#include "Solver/ComputeClientAPI.h"
#include "Solver/InterruptionMonitor.h"
#include "Solver/TimeTicks.h"
#include "diagnostics/Log.h"

namespace ORVELKASTOSolver {

AlarmClock::AlarmClock(std::int64_t deadline, std::function<void()> action) {
  if (!action) throw std::invalid_argument("AlarmClock needs an action");
  thread_ = std::thread(&AlarmClock::waitThenAct, this, deadline, std::move(action));
}

AlarmClock::~AlarmClock() {
  cancel();
  if (thread_.joinable()) thread_.join();
}

void AlarmClock::cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  wakeUp_.notify_all();
}

void AlarmClock::waitThenAct(std::int64_t deadline, std::function<void()> action) {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
  // Bounded so that the steady clock's arithmetic cannot overflow for an absurd deadline.
  constexpr std::int64_t kLongestWait = std::int64_t{100} * 366 * 24 * 3600 * kTicksPerSecond;
  std::int64_t remaining = 0;
  if (__builtin_sub_overflow(deadline, currentTimeTicks(), &remaining)) remaining = kLongestWait;
  const auto steadyDeadline =
      std::chrono::steady_clock::now() + Ticks(std::clamp(remaining, std::int64_t{0}, kLongestWait));
  std::unique_lock<std::mutex> lock(mutex_);
  wakeUp_.wait_until(lock, steadyDeadline, [&] { return cancelled_; });
  // Held while the action runs, so that a destructor waits for it to finish.
  if (!cancelled_) action();
}

std::shared_ptr<AlarmClock> armCancellationAlarm(unsigned seconds) {
  std::int64_t start = ComputeClientAPI::jobStartTime();
  if (start == 0) start = currentTimeTicks();
  std::int64_t deadline = 0;
  if (__builtin_add_overflow(start, static_cast<std::int64_t>(seconds) * kTicksPerSecond, &deadline)) {
    deadline = std::numeric_limits<std::int64_t>::max();
  }
  log(1) << "Setting cancellation alarm clock " << seconds << "s (at " << formatUtcTimestamp(deadline)
         << ") from job start." << std::endl;
  return std::make_shared<AlarmClock>(deadline, [] {
    log(9) << "Alarm clock is cancelling the job" << std::endl;
    InterruptionMonitor::instance().interrupt();
  });
}

}  // namespace ORVELKASTOSolver
