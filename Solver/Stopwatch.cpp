// Phase timing for analytics.
#include "Solver/Stopwatch.h"

#include <utility>

namespace ORVELKASTOSolver {

// Measures from construction to the first stop, in whole milliseconds rounded down: 1,999,999 ns
// gives 1. Disarming before the callback prevents a second report from the destructor.
Stopwatch::Stopwatch(Callback callback)
    : callback_(std::move(callback)), start_(std::chrono::steady_clock::now()) {}

Stopwatch::~Stopwatch() { stop(); }

void Stopwatch::stop() {
  if (!armed_) return;
  armed_ = false;
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  callback_(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1'000'000);
}

}  // namespace ORVELKASTOSolver
