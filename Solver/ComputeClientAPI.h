// The bridge to the host's job manager: the only code that calls a `SimulationComputeManager`. It keeps
// the registered manager and the run's flags, decides whether a call may reach the manager at all,
// frames the calls with START/END log lines and converts values to the manager's argument types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace ORVELKASTOSolver {

class SimulationComputeManager;

// "The guard" below: the manager is in use (useSCM), a job is started and a manager is registered.
// Calls that find the guard false do nothing, not even a log line. A manager's exception passes
// through to the caller. Unless stated otherwise, call on the thread that runs `execute`.
class ComputeClientAPI {
 public:
  ComputeClientAPI() = delete;

  // Registers the host's manager (borrowed) for all later runs; null unregisters it. Installs the
  // bridge as the log's line handler. Between runs.
  static void setManager(SimulationComputeManager* manager);
  static SimulationComputeManager* manager();

  static void setUseSCM(bool useSCM);
  static bool useSCM();

  // With useSCM and a manager, tells the manager that the job started (once until `JMJobShutdown`).
  static void JMJobStarted();
  // Under the guard: keeps `cancel` and hands the manager `invokeCancelFunction` as its cancel callback.
  static void JMCancelCB(std::function<void()> cancel);
  // Calls the kept cancel function, if any. Any thread (the manager's).
  static void invokeCancelFunction();
  static void JMResultsAvailable(bool available);
  // Sends the percent, 100 when it is above.
  static void JMSetProgress(unsigned percent);
  // Sends (high - low) x percent / 100, truncated toward zero, plus low (see progressInRange).
  static void JMSetProgress(unsigned percent, const std::pair<int, int>& range);
  static void JMJobSucceeded();
  // With useSCM, a manager and a started job: tells the manager and marks the job as not started.
  static void JMJobShutdown();
  // `text` is UTF-8.
  static void JMSetError(int code, const std::string& text);
  // One completed log line with its severity index (0 "none" .. 8 "trace"); no START/END lines.
  // Any thread: the log serialises its lines.
  static void JMLogMessage(const std::string& line, int severity);
  static void JMLogAnalyticsEvent(const std::string& eventName, const std::string& json);

  // With useSCM and a manager (no started job needed): the current job's start in 100-ns ticks since
  // 1970-01-01 UTC, cut to whole seconds; 0 otherwise or when the manager has no current job.
  static std::int64_t jobStartTime();
  // With useSCM and a manager: whether the current job's environment is one of the production
  // environments of the build; false otherwise or when the manager has no current job.
  static bool isProductionEnvironment();

  // The value `JMSetProgress` sends for `percent` (above 100 taken as 100) in `range`, kept within the
  // manager's scale 0..100.
  static unsigned short progressInRange(unsigned percent, const std::pair<int, int>& range);
};

}  // namespace ORVELKASTOSolver
