// Times one stretch of work on the steady clock and reports its length in milliseconds exactly once:
// at `stop`, or else when destroyed, so that work ended by an exception still reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace ORVELKASTOSolver {

class Stopwatch {
 public:
  using Callback = std::function<void(std::int64_t elapsedMs)>;

  // Starts now; `callback` must not be empty.
  explicit Stopwatch(Callback callback);
  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;
  // Reports when still armed; a callback that throws here ends the process.
  ~Stopwatch();

  // Reports the elapsed milliseconds and disarms; later calls do nothing. The callback's exception
  // passes to the caller (the stopwatch is disarmed already).
  void stop();

 private:
  Callback callback_;
  std::chrono::steady_clock::time_point start_;
  bool armed_ = true;
};

}  // namespace ORVELKASTOSolver
