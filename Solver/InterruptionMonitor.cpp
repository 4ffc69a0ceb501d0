// Interruption monitor.
#include "Solver/InterruptionMonitor.h"

#include <utility>

#include "Solver/ComputeClientAPI.h"
#include "Solver/TimeTicks.h"
#include "diagnostics/Log.h"

namespace ORVELKASTOSolver {

namespace {
// How long an interruption may stay unanswered before waiters give up.
constexpr std::int64_t kGiveUpAfterTicks = 60 * kTicksPerSecond;
}  // namespace

InterruptionMonitor& InterruptionMonitor::instance() {
  static InterruptionMonitor monitor;
  static const bool registered = [] {
    ComputeClientAPI::JMCancelCB([] { monitor.interrupt(); });
    return true;
  }();
  (void)registered;
  return monitor;
}

InterruptionMonitor::InterruptionMonitor(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(&currentTimeTicks)) {}

void InterruptionMonitor::interrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (interrupted_) return;
  log(1) << "Interruption signal received" << std::endl;
  interrupted_ = true;
  interruptionTime_ = clock_();
}

void InterruptionMonitor::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = false;
  interruptionTime_ = 0;
}

int InterruptionMonitor::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!interrupted_) return kNotInterrupted;
  return interruptionTime_ + kGiveUpAfterTicks < clock_() ? kInterruptedLong : kInterrupted;
}

}  // namespace ORVELKASTOSolver
