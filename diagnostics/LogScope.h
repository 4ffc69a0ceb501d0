// A named step in the run log: "START <name>" when it begins and "END <name>" when it ends (debug
// severity, timestamped). The lines are written on the run's main thread only, so that they never
// interleave with other lines; elsewhere they are posted to the foreground task queue.
#pragma once

#include <string>

namespace ORVELKASTOSolver {

class LogScope {
 public:
  // Writes (main thread) or posts (other threads) "START <name>". Without a run's main thread, a scope
  // on another thread produces no lines at all.
  explicit LogScope(std::string name);
  // Writes or posts "END <name>" in the same way.
  ~LogScope();

  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  std::string name_;
};

}  // namespace ORVELKASTOSolver
