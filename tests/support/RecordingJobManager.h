// A job manager that records every call it receives, in order, as one text each.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "api/SimulationComputeManager.h"

namespace orvtest {

// A job whose environment and start the test chooses.
class FixedJob : public ORVELKASTOSolver::SimulationComputeManager::Job {
 public:
  FixedJob(const char* environment, std::int64_t startMs, int* deletions)
      : environment_(environment), startMs_(startMs), deletions_(deletions) {}
  ~FixedJob() override {
    if (deletions_ != nullptr) ++*deletions_;
  }
  const char* environmentName() override { return environment_; }
  std::int64_t startTimeMs() override { return startMs_; }

 private:
  const char* environment_;
  std::int64_t startMs_;
  int* deletions_;
};

class RecordingJobManager : public ORVELKASTOSolver::SimulationComputeManager {
 public:
  // What `currentJob` hands out; `hasJob` false makes it return null.
  bool hasJob = true;
  const char* environment = "staging";
  std::int64_t startMs = 0;
  int jobsDeleted = 0;
  void (*cancelCallback)() = nullptr;
  // Log lines are recorded only when set, so that tests of other calls see just those.
  bool recordLogLines = false;

  void jobStarted() override { record("jobStarted"); }
  void setCancelCallback(void (*cancel)()) override {
    cancelCallback = cancel;
    record("setCancelCallback");
  }
  void resultsAvailable(bool available) override {
    record(std::string("resultsAvailable ") + (available ? "true" : "false"));
  }
  void setProgress(unsigned short percent) override { record("setProgress " + std::to_string(percent)); }
  void jobSucceeded() override { record("jobSucceeded"); }
  void jobShutdown() override { record("jobShutdown"); }
  void setError(int code, const char* text) override {
    record("setError " + std::to_string(code) + " " + text);
  }
  void logMessage(const char* line, const char* severity) override {
    if (recordLogLines) record(std::string("log ") + severity + " " + line);
  }
  Job* currentJob() override {
    record("currentJob");
    return hasJob ? new FixedJob(environment, startMs, &jobsDeleted) : nullptr;
  }
  void logAnalyticsEvent(const std::string& eventName, const std::string& json) override {
    record("logAnalyticsEvent " + eventName + " " + json);
  }

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Whether a call recorded so far begins with `start`.
  bool received(const std::string& start) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& call : calls_) {
      if (call.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  void record(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace orvtest
