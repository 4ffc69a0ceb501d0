// The process-wide analytics context of a run. The parts of a solve fill it as they go; at the end it
// becomes two one-line JSON events for the job manager: a failure event and a summary event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <json/value.h>

#include "Solver/AnalyticsFailurePhase.h"
#include "Solver/AnalyticsMesher.h"

namespace ORVELKASTOSolver {

class Stopwatch;

// Every operation takes the context's re-entrant mutex and is safe from any thread. The events reach the
// manager only while the job manager is in use; otherwise they are built and dropped.
class Analytics {
 public:
  // Event name of the summary event.
  static constexpr const char* kSummaryEventName = "tavrel-scm-orvelkasto-worker";
  // Code of the failure event in the manager's `setError`.
  static constexpr int kFailureEventCode = 2;

  // The process-wide context; it lives until the process ends.
  static Analytics& instance();

  // When no run is open: a fresh record and a running overall stopwatch. Otherwise nothing.
  void startRun();
  // When a run is open: stores the overall duration, sends the summary event on this thread and closes
  // the run. Otherwise nothing. The manager's exception passes to the caller; the run is closed anyway.
  void finishRun();

  // "QRN_ENVIRONMENT" when set, else "local".
  void setEnvironmentFromProcess();
  // The MD5 digest of "QRN_EXECUTION_ID" as 32 lower-case hex digits when set, else "unknown".
  void setAnalyticsIdFromExecutionId();
  void setGroupId(const std::string& id);
  void setFamily(const std::string& family);
  void setStudyType(const std::string& studyType);
  void setFailurePhase(AnalyticsFailurePhase phase);
  AnalyticsFailurePhase failurePhase();
  void setCrashed();
  // Also sets the solver's exit code to 0.
  void setCancelled();
  void setTruvoExitCode(int exitCode);
  void setFinalizerFailed();
  void setHAdaptivityFinalIteration(int iteration);
  void setMesher(AnalyticsMesher mesher);
  void setUploadedResultSize(std::uint64_t bytes);
  void setTrevalonUploadedResultSize(std::uint64_t bytes);
  // Phase durations in milliseconds, as the phase stopwatches report them; each replaces the old value,
  // except refinements, which add up.
  void setRegularizationDuration(std::int64_t ms);
  void setContactGenerationDuration(std::int64_t ms);
  void setMeshingDuration(std::int64_t ms);
  void setSolveDuration(std::int64_t ms);
  void addRefinementDuration(std::int64_t ms);
  // Reads the whole file as one JSON document and keeps it; a file that cannot be opened changes
  // nothing; malformed JSON throws Json::RuntimeError and changes nothing.
  void setSolverAdpChunk(const std::filesystem::path& path);
  // The first reason is remembered; every reason is counted.
  void addExtractedFailureReason(const std::string& reason);

  // Builds the failure event and sends it with the manager's `setError` (code 2).
  void reportFailure();
  // Builds the summary event and sends it with the manager's `logAnalyticsEvent`.
  void writeSummary();

  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;

 private:
  struct Record {
    std::string environment = "unknown";
    std::string groupAnalyticsId = "unknown";
    std::string analyticsId = "unknown";
    std::string analyticsFamily = "default";
    std::string studyType = "unknown";
    AnalyticsFailurePhase failurePhase = AnalyticsFailurePhase::other;
    bool crashed = false;
    bool cancelled = false;
    std::string firstExtractedFailureReason;
    std::map<std::string, int> extractedFailureReasons;
    int truvoExitCode = 0;
    bool finalizerFailed = false;
    std::int64_t regularizationDuration = 0;
    std::int64_t contactGenerationDuration = 0;
    std::int64_t meshingDuration = 0;
    std::int64_t solveDuration = 0;
    std::int64_t allRefinementsDuration = 0;
    int hAdaptivityFinalIteration = 0;
    std::int64_t overallDuration = 0;
    std::uint64_t uploadedResultSize = 0;
    std::uint64_t trevalonUploadedResultSize = 0;
    AnalyticsMesher mesher = AnalyticsMesher::unknown;
    Json::Value solverADPChunk;
  };

  Analytics();
  ~Analytics();

  Json::Value failureEvent() const;
  Json::Value summaryEvent() const;

  std::recursive_mutex mutex_;
  Record record_;
  std::unique_ptr<Stopwatch> overallStopwatch_;
};

}  // namespace ORVELKASTOSolver
