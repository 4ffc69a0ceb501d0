// Records the lines that the run log hands to its line handler, for tests of the log and its users.
#pragma once

#include <filesystem>
#include <mutex>
#include <regex>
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

// The texts of the lines recorded so far, in order.
inline std::vector<std::string> loggedTexts() {
  std::vector<std::string> texts;
  for (const LoggedLine& line : loggedLines()) texts.push_back(line.text);
  return texts;
}

// `text` with every time stamp of the log, "[YYYY-MM-DDThh:mm:ssZ]", written "[T]".
inline std::string maskTimestamps(const std::string& text) {
  static const std::regex stamp(R"(\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z\])");
  return std::regex_replace(text, stamp, "[T]");
}

// For one test: the run log open in `folder`, its lines recorded from none; when it goes, the log is
// closed and the recording ends.
class RecordedLog {
 public:
  explicit RecordedLog(const std::filesystem::path& folder) {
    clearLoggedLines();
    ORVELKASTOSolver::setLogLineHandler(recordLogLine);
    ORVELKASTOSolver::openLogFile(folder, false);
  }
  ~RecordedLog() {
    ORVELKASTOSolver::closeLogFile();
    ORVELKASTOSolver::setLogLineHandler(nullptr);
  }
  RecordedLog(const RecordedLog&) = delete;
  RecordedLog& operator=(const RecordedLog&) = delete;
};

}  // namespace orvtest
