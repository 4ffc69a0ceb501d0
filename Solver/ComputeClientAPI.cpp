// Job-manager bridge. The flags are written on the thread that runs `execute` and read by the log's
// writer threads too, so they are atomics; the cancel function is kept under a lock because the
// manager may invoke it from a thread of its own.
#include "Solver/ComputeClientAPI.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "Solver/ProductionEnvironments.h"
#include "Solver/TimeTicks.h"
#include "api/SimulationComputeManager.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogScope.h"

namespace ORVELKASTOSolver {

namespace {

// The manager's progress runs from 0 to 100.
constexpr unsigned kMaxPercent = 100;

std::atomic<SimulationComputeManager*> g_manager{nullptr};
std::atomic<bool> g_useSCM{false};
std::atomic<bool> g_jobStarted{false};

std::mutex& cancelMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& cancelFunction() {
  static std::function<void()> function;
  return function;
}

// The manager when the guard holds, else null.
SimulationComputeManager* guardedManager() {
  if (!g_useSCM.load() || !g_jobStarted.load()) return nullptr;
  return g_manager.load();
}

// The manager when it is in use for this run (a started job is not needed), else null.
SimulationComputeManager* managerInUse() { return g_useSCM.load() ? g_manager.load() : nullptr; }

// An index outside the table is sent as the default, "information".
const char* severityName(int severity) {
  if (severity < 0 || severity >= static_cast<int>(LogSeverity.size())) return LogSeverity[6];
  return LogSeverity[static_cast<std::size_t>(severity)];
}

void logLineHandler(const std::string& line, int severity) { ComputeClientAPI::JMLogMessage(line, severity); }

}  // namespace

void ComputeClientAPI::setManager(SimulationComputeManager* manager) {
  g_manager.store(manager);
  setLogLineHandler(&logLineHandler);
}

SimulationComputeManager* ComputeClientAPI::manager() { return g_manager.load(); }

void ComputeClientAPI::setUseSCM(bool useSCM) { g_useSCM.store(useSCM); }

bool ComputeClientAPI::useSCM() { return g_useSCM.load(); }

void ComputeClientAPI::JMJobStarted() {
  // Without useSCM a Windows build parks a pseudo-signal handler here; that signal has no POSIX
  // counterpart, so there is nothing to install or restore.
  SimulationComputeManager* manager = managerInUse();
  if (manager == nullptr || g_jobStarted.load()) return;
  manager->jobStarted();
  g_jobStarted.store(true);
}

void ComputeClientAPI::JMCancelCB(std::function<void()> cancel) {
  SimulationComputeManager* manager = guardedManager();
  if (manager == nullptr) return;
  LogScope scope("ComputeClientAPI::JMCancelCB");
  {
    std::lock_guard<std::mutex> lock(cancelMutex());
    cancelFunction() = std::move(cancel);
  }
  manager->setCancelCallback(&ComputeClientAPI::invokeCancelFunction);
}

void ComputeClientAPI::invokeCancelFunction() {
  std::function<void()> cancel;
  {
    std::lock_guard<std::mutex> lock(cancelMutex());
    cancel = cancelFunction();
  }
  if (cancel) cancel();
}

void ComputeClientAPI::JMResultsAvailable(bool available) {
  SimulationComputeManager* manager = guardedManager();
  if (manager == nullptr) return;
  LogScope scope("ComputeClientAPI::JMResultsAvailable");
  manager->resultsAvailable(available);
}

void ComputeClientAPI::JMSetProgress(unsigned percent) {
  SimulationComputeManager* manager = guardedManager();
  if (manager == nullptr) return;
  LogScope scope("ComputeClientAPI::JMSetProgress");
  manager->setProgress(static_cast<unsigned short>(std::min(percent, kMaxPercent)));
}

unsigned short ComputeClientAPI::progressInRange(unsigned percent, const std::pair<int, int>& range) {
  const double span = static_cast<double>(range.second) - static_cast<double>(range.first);
  const double fraction = std::min(percent, kMaxPercent) / 100.0;
  const double value = std::trunc(span * fraction) + static_cast<double>(range.first);
  // The manager's progress is a percent: a range reaching beyond it is cut to the scale.
  return static_cast<unsigned short>(std::clamp(value, 0.0, static_cast<double>(kMaxPercent)));
}

void ComputeClientAPI::JMSetProgress(unsigned percent, const std::pair<int, int>& range) {
  SimulationComputeManager* manager = guardedManager();
  if (manager == nullptr) return;
  const unsigned short value = progressInRange(percent, range);
  LogScope scope("ComputeClientAPI::JMSetProgress");
  manager->setProgress(value);
}

void ComputeClientAPI::JMJobSucceeded() {
  SimulationComputeManager* manager = guardedManager();
  if (manager == nullptr) return;
  LogScope scope("ComputeClientAPI::JMJobSucceeded");
  manager->jobSucceeded();
}

void ComputeClientAPI::JMJobShutdown() {
  SimulationComputeManager* manager = guardedManager();
  if (manager == nullptr) return;
  LogScope scope("ComputeClientAPI::JMJobShutdown");
  manager->jobShutdown();
  g_jobStarted.store(false);
}

void ComputeClientAPI::JMSetError(int code, const std::string& text) {
  SimulationComputeManager* manager = guardedManager();
  if (manager == nullptr) return;
  LogScope scope("ComputeClientAPI::JMSetError");
  manager->setError(code, text.c_str());
}

void ComputeClientAPI::JMLogMessage(const std::string& line, int severity) {
  SimulationComputeManager* manager = guardedManager();
  if (manager == nullptr) return;
  manager->logMessage(line.c_str(), severityName(severity));
}

void ComputeClientAPI::JMLogAnalyticsEvent(const std::string& eventName, const std::string& json) {
  SimulationComputeManager* manager = guardedManager();
  if (manager == nullptr) return;
  LogScope scope("ComputeClientAPI::JMLogAnalyticsEvent");
  manager->logAnalyticsEvent(eventName, json);
}

std::int64_t ComputeClientAPI::jobStartTime() {
  SimulationComputeManager* manager = managerInUse();
  if (manager == nullptr) return 0;
  const std::unique_ptr<SimulationComputeManager::Job> job(manager->currentJob());
  if (!job) return 0;
  const std::int64_t startMs = job->startTimeMs();
  std::int64_t ticks = 0;
  // A start beyond what the tick count can hold (a manager's bogus value) saturates.
  if (__builtin_mul_overflow(startMs / 1000, kTicksPerSecond, &ticks)) {
    ticks = startMs < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return ticks;
}

bool ComputeClientAPI::isProductionEnvironment() {
  SimulationComputeManager* manager = managerInUse();
  if (manager == nullptr) return false;
  const std::unique_ptr<SimulationComputeManager::Job> job(manager->currentJob());
  if (!job) return false;
  const char* name = job->environmentName();
  if (name == nullptr) return false;
  for (const char* production : kProductionEnvironments) {
    if (std::strcmp(name, production) == 0) return true;
  }
  return false;
}

}  // namespace ORVELKASTOSolver
