// Records the lines that the run log hands to its line handler, for tests of the log and its users.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/Log.h"

namespace orvtest {

struct LoggedLine {
  std::string text;
  std::string severity;
  bool operator==(const LoggedLine& other) const = default;
};

inline std::mutex& loggedLinesLock() {
  static std::mutex lock;
  return lock;
}

inline std::vector<LoggedLine>& loggedLinesStore() {
  static std::vector<LoggedLine> lines;
  return lines;
}

inline void recordLogLine(const std::string& line, int severity) {
  std::lock_guard<std::mutex> hold(loggedLinesLock());
  loggedLinesStore().push_back({line, ORVELKASTOSolver::LogSeverity.at(static_cast<std::size_t>(severity))});
}

inline std::vector<LoggedLine> loggedLines() {
  std::lock_guard<std::mutex> hold(loggedLinesLock());
  return loggedLinesStore();
}

inline void clearLoggedLines() {
  std::lock_guard<std::mutex> hold(loggedLinesLock());
  loggedLinesStore().clear();
}

}  // namespace orvtest
