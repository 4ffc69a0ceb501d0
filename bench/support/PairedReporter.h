// Console output as usual, and, once every case has run, a summary of the paired cases: for each run
// the library's time and CPU time, then each baseline's with the ratios to it and the goal. The runs
// must time in milliseconds and set their counters with setPairedCounters.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvbench {

struct PairedBaseline {
  const char* label;
  const char* goal;  // what the ratio should be, as printed ("goal <= 2"); empty: printed, not a goal
};

struct PairedCase {
  const char* name;   // the benchmark function
  const char* label;  // the work, as the summary names it
  std::vector<PairedBaseline> baselines;
  // The ratio is the library's time over the baseline's; for a throughput, the baseline's over the
  // library's (the library's throughput over the baseline's).
  bool throughput = false;
};

class PairedReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that saved output reads plainly.
  PairedReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  struct Figures {
    double wall = 0;  // ms per iteration
    double cpu = 0;
    std::vector<double> baselineWall;
    std::vector<double> baselineCpu;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      Figures figures;
      figures.wall = run.GetAdjustedRealTime();
      figures.cpu = counter(run, "cpu_ms");
      for (size_t b = 0; run.counters.count("b" + std::to_string(b) + "_ms") != 0; ++b) {
        figures.baselineWall.push_back(counter(run, "b" + std::to_string(b) + "_ms"));
        figures.baselineCpu.push_back(counter(run, "b" + std::to_string(b) + "_cpu_ms"));
      }
      figures_[run.run_name.function_name][run.run_name.args] = figures;
    }
  }

  // The figures of function's run with these arguments ("" for none); null when it did not run.
  const Figures* find(const std::string& function, const std::string& args) const {
    const auto byFunction = figures_.find(function);
    if (byFunction == figures_.end()) return nullptr;
    const auto found = byFunction->second.find(args);
    return found == byFunction->second.end() ? nullptr : &found->second;
  }

  // Every run of each case, in the order of the cases and then of the arguments' numbers.
  void printSummary(const std::vector<PairedCase>& cases) const {
    std::printf(
        "\nSummary (ms per run; CPU counts every thread and child; ratio = library time / baseline "
        "time, for a throughput the inverse; cpu ratio = library CPU / baseline CPU; all sides timed in "
        "turns in the same iterations)\n");
    for (const PairedCase& c : cases) {
      const auto byFunction = figures_.find(c.name);
      if (byFunction == figures_.end()) continue;
      for (const auto& [args, figures] : sorted(byFunction->second)) {
        std::printf("%s%s%s: library %.2f ms, cpu %.2f ms\n", c.label,
                    args->empty() ? "" : " n=", args->c_str(), figures->wall, figures->cpu);
        for (size_t b = 0; b < c.baselines.size() && b < figures->baselineWall.size(); ++b) {
          const double wall = figures->baselineWall[b];
          const double cpu = figures->baselineCpu[b];
          const double ratio = c.throughput ? wall / figures->wall : figures->wall / wall;
          const double cpuRatio = cpu > 0 ? figures->cpu / cpu : 0;
          const char* goal = c.baselines[b].goal;
          std::printf("    vs %-52s %10.2f ms, cpu %10.2f ms: ratio %6.2f, cpu ratio %6.2f  (%s)\n",
                      c.baselines[b].label, wall, cpu, ratio, cpuRatio,
                      goal[0] != '\0' ? goal : "not the goal");
        }
      }
    }
  }

  // For each case run at small and at ten times small: the library's time at the larger size over
  // its time at the smaller, and each baseline's.
  void printScaling(const std::vector<PairedCase>& cases,
                    const std::map<std::string, int64_t>& smallSizes) const {
    std::printf("\nScaling (time at 10x the size / time at the size; linear is about 10, goal <= 11)\n");
    for (const PairedCase& c : cases) {
      const auto size = smallSizes.find(c.name);
      if (size == smallSizes.end()) continue;
      const Figures* a = find(c.name, std::to_string(size->second));
      const Figures* b = find(c.name, std::to_string(size->second * 10));
      if (a == nullptr || b == nullptr || a->wall <= 0) continue;
      std::printf("%s %lld -> %lld: library %.2f", c.label, static_cast<long long>(size->second),
                  static_cast<long long>(size->second * 10), b->wall / a->wall);
      for (size_t k = 0; k < a->baselineWall.size() && k < b->baselineWall.size(); ++k) {
        if (a->baselineWall[k] > 0)
          std::printf(", baseline %zu %.2f", k + 1, b->baselineWall[k] / a->baselineWall[k]);
      }
      std::printf("\n");
    }
  }

 private:
  static double counter(const Run& run, const std::string& name) {
    const auto found = run.counters.find(name);
    return found == run.counters.end() ? 0 : found->second.value;
  }

  // Runs by the number their arguments start with, so that n=1000 comes before n=10000.
  static std::vector<std::pair<const std::string*, const Figures*>> sorted(
      const std::map<std::string, Figures>& runs) {
    std::vector<std::pair<const std::string*, const Figures*>> order;
    for (const auto& [args, figures] : runs) order.emplace_back(&args, &figures);
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
      return std::strtoll(x.first->c_str(), nullptr, 10) < std::strtoll(y.first->c_str(), nullptr, 10);
    });
    return order;
  }

  std::map<std::string, std::map<std::string, Figures>> figures_;
};

}  // namespace orvbench
