// Timing a library call beside plain baselines of the same work in the same iterations: every side
// runs in every iteration, in an order that rotates from one iteration to the next, so that a machine
// busy with other work slows them alike. Each side's CPU time counts every thread of the process and
// every child it waited for, so that work spread over threads or handed to a program shows in full.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvbench {

// One iteration's work: the library's and each baseline's, on inputs made untimed beforehand.
struct PairedWork {
  std::function<void()> library;
  std::vector<std::function<void()>> baselines;
  std::function<void()> cleanup;  // untimed, after every side; may be empty
};

// Wall-clock and CPU seconds of one side, summed over the iterations.
struct SideTimes {
  double wall = 0;
  double cpu = 0;
};

struct PairedTimes {
  SideTimes library;
  std::vector<SideTimes> baselines;  // in the order PairedWork gave them
};

// CPU seconds of every thread of this process, live or ended, and of the children it waited for.
inline double processCpuSeconds() {
  timespec own{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
  rusage children{};
  ::getrusage(RUSAGE_CHILDREN, &children);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return static_cast<double>(own.tv_sec) + static_cast<double>(own.tv_nsec) * 1e-9 +
         seconds(children.ru_utime) + seconds(children.ru_stime);
}

inline SideTimes timesOf(const std::function<void()>& work) {
  const double cpu = processCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  work();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return SideTimes{wall, processCpuSeconds() - cpu};
}

// Runs prepare's work in every iteration of state; each iteration's time (for a benchmark set to
// manual time) is the library's.
inline PairedTimes timeInTurns(benchmark::State& state, const std::function<PairedWork()>& prepare) {
  PairedTimes times;
  size_t first = 0;
  for (auto _ : state) {
    const PairedWork work = prepare();
    const size_t sides = 1 + work.baselines.size();
    times.baselines.resize(work.baselines.size());
    SideTimes library;
    for (size_t k = 0; k < sides; ++k) {
      const size_t side = (first + k) % sides;
      const SideTimes taken = timesOf(side == 0 ? work.library : work.baselines[side - 1]);
      SideTimes& sum = side == 0 ? times.library : times.baselines[side - 1];
      sum.wall += taken.wall;
      sum.cpu += taken.cpu;
      if (side == 0) library = taken;
    }
    first = (first + 1) % sides;
    if (work.cleanup) work.cleanup();
    state.SetIterationTime(library.wall);
  }
  return times;
}

// The counters the paired reporter reads: per iteration, in milliseconds, the library's CPU time and
// each baseline's wall-clock and CPU time ("b0_ms", "b0_cpu_ms", ...).
inline void setPairedCounters(benchmark::State& state, const PairedTimes& times) {
  const double iterations = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
  state.counters["cpu_ms"] = times.library.cpu * 1000 / iterations;
  for (size_t b = 0; b < times.baselines.size(); ++b) {
    const std::string key = "b" + std::to_string(b);
    state.counters[key + "_ms"] = times.baselines[b].wall * 1000 / iterations;
    state.counters[key + "_cpu_ms"] = times.baselines[b].cpu * 1000 / iterations;
  }
}

inline PairedTimes runPaired(benchmark::State& state, const std::function<PairedWork()>& prepare) {
  const PairedTimes times = timeInTurns(state, prepare);
  setPairedCounters(state, times);
  return times;
}

}  // namespace orvbench
