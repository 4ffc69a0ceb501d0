// Interruption monitor.
#include "Solver/InterruptionMonitor.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Solver/ComputeClientAPI.h"
#include "Solver/TimeTicks.h"
#include "diagnostics/Log.h"

namespace ORVELKASTOSolver {

namespace {
// How long an interruption may stay unanswered before waiters give up.
constexpr std::int64_t kGiveUpAfterTicks = 60 * kTicksPerSecond;

// Constant-initialised, so that a signal handler reaching it before any run finds it ready and runs no
// initialisation of its own.
constinit InterruptionMonitor processMonitor;
constinit std::atomic<bool> registered{false};

std::mutex& registrationMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

InterruptionMonitor& InterruptionMonitor::instance() {
  if (!registered.load()) {
    const std::lock_guard<std::mutex> hold(registrationMutex());
    // Done only once it went through: a manager whose setCancelCallback throws fails the run that tried,
    // and the next run tries again.
    if (!registered.load()) {
      ComputeClientAPI::JMCancelCB([] { processMonitor.interrupt(); });
      registered.store(true);
    }
  }
  return processMonitor;
}

void InterruptionMonitor::interruptProcess() { processMonitor.interrupt(); }

void InterruptionMonitor::resetProcess() { processMonitor.reset(); }

int InterruptionMonitor::processState() { return processMonitor.state(); }

InterruptionMonitor::InterruptionMonitor(Clock clock) : clock_(std::move(clock)) {}

std::int64_t InterruptionMonitor::now() const { return clock_ && *clock_ ? (*clock_)() : currentTimeTicks(); }

void InterruptionMonitor::interrupt() {
  // A clock that reads kNone still marks the interruption.
  const std::int64_t time = std::max(now(), kNone + 1);
  std::int64_t expected = kNone;
  interruptionTime_.compare_exchange_strong(expected, time);
}

void InterruptionMonitor::reset() {
  interruptionTime_.store(kNone);
  announced_.store(false);
}

int InterruptionMonitor::state() const {
  const std::int64_t since = interruptionTime_.load();
  if (since == kNone) return kNotInterrupted;
  if (!announced_.exchange(true)) log(1) << "Interruption signal received" << std::endl;
  return since + kGiveUpAfterTicks < now() ? kInterruptedLong : kInterrupted;
}

}  // namespace ORVELKASTOSolver
