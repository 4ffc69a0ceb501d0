// Process-wide settings of assertions and bug alerts: the quality-assurance (QA) mode, the sites a
// tester muted, and the stream that non-interactive alert texts go to.
#pragma once

#include <mutex>
#include <ostream>
#include <set>
#include <string>

namespace ORVELKASTOSolver {

class AlertSettings {
 public:
  // The settings of the process, created on first use (thread-safe). QA mode is read then from
  // "_TAVRELSCMORVELKASTOWORKER_QABUGALERTMODE": off only when it is exactly "0".
  static AlertSettings& instance();

  bool qaMode() const { return qaMode_; }
  // Stores the mode and sets the environment variable to "1" or "0" so that child processes started
  // afterwards inherit it. Call between runs.
  void setQaMode(bool on);

  // Where bug-alert texts go (borrowed; null: nowhere). Call between runs or on the run's thread while
  // no alert can be raised.
  void setOutputStream(std::ostream* stream) { outputStream_ = stream; }
  std::ostream* outputStream() const { return outputStream_; }

  // A site key is the source file name, one blank and the line number. Any thread.
  bool isMuted(const std::string& siteKey);
  void muteSite(const std::string& siteKey);
  void setMuteAll(bool muteAll);

  AlertSettings(const AlertSettings&) = delete;
  AlertSettings& operator=(const AlertSettings&) = delete;

 private:
  AlertSettings();

  std::recursive_mutex lock_;
  std::set<std::string> mutedSites_;
  bool muteAll_ = false;
  std::ostream* outputStream_ = nullptr;
  bool qaMode_;
};

}  // namespace ORVELKASTOSolver
