// Console output as usual, with each benchmark's real time per iteration kept, so that a benchmark
// program can print its figures beside their baselines once every case has run.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace orvbench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that saved output reads plainly.
  RecordingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        realTimes_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }

  // The time of the run named name, or of the first whose name continues it after a "/" (its
  // arguments and settings); negative when none ran.
  double time(const std::string& name) const {
    for (const auto& [key, value] : realTimes_) {
      if (key == name || key.compare(0, name.size() + 1, name + "/") == 0) return value;
    }
    return -1;
  }

 private:
  std::map<std::string, double> realTimes_;
};

}  // namespace orvbench
