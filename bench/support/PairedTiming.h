// Timing a library call beside its plain baseline in the same iterations: both run in every
// iteration, in turns first, so that a machine busy with other work slows both alike.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace orvbench {

// One iteration's work: the library's and the baseline's, on inputs made untimed beforehand.
struct PairedWork {
  std::function<void()> library;
  std::function<void()> baseline;
  std::function<void()> cleanup;  // untimed, after both; may be empty
};

// The seconds each side took, summed over the iterations.
struct PairedTimes {
  double library = 0;
  double baseline = 0;
};

inline double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs prepare's work in every iteration of state; each iteration's time (for a benchmark set to
// manual time) is the library's.
inline PairedTimes timeInTurns(benchmark::State& state, const std::function<PairedWork()>& prepare) {
  PairedTimes times;
  bool libraryFirst = true;
  for (auto _ : state) {
    const PairedWork work = prepare();
    double library = 0;
    double baseline = 0;
    if (libraryFirst) {
      library = secondsOf(work.library);
      baseline = secondsOf(work.baseline);
    } else {
      baseline = secondsOf(work.baseline);
      library = secondsOf(work.library);
    }
    libraryFirst = !libraryFirst;
    if (work.cleanup) work.cleanup();
    state.SetIterationTime(library);
    times.library += library;
    times.baseline += baseline;
  }
  return times;
}

}  // namespace orvbench
