// The job-manager interface of a cloud host: hears how a job goes and may cancel it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/Export.h"

namespace ORVELKASTOSolver {

// Implemented by the host; registered with `simulationComputeManagerImplementation` and borrowed, never
// deleted, by the library. Called on the thread that runs `execute`, except `logMessage`, which may
// come from any thread that completes a log line.
class ORVELKASTO_API SimulationComputeManager {
 public:
  // The job a solve runs for. The library deletes a `Job` that `currentJob` returned as soon as it has
  // read it; the class-level allocation functions make that safe across modules.
  class ORVELKASTO_API Job {
   public:
    Job();
    Job(const Job&);
    // Does nothing; returns this object.
    Job& operator=(const Job&);
    virtual ~Job();

    // Name of the compute environment.
    virtual const char* environmentName() = 0;
    // The job's start, in milliseconds since 1970-01-01 UTC.
    virtual std::int64_t startTimeMs() = 0;

    // Allocate and free through the library's heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer);
  };

  SimulationComputeManager();
  SimulationComputeManager(const SimulationComputeManager&);
  // Does nothing; returns this object.
  SimulationComputeManager& operator=(const SimulationComputeManager&);
  virtual ~SimulationComputeManager();

  virtual void jobStarted() = 0;
  // The manager calls `cancel` (on any thread) to cancel the run.
  virtual void setCancelCallback(void (*cancel)()) = 0;
  virtual void resultsAvailable(bool available) = 0;
  // `percent` from 0 to 100.
  virtual void setProgress(unsigned short percent) = 0;
  virtual void jobSucceeded() = 0;
  virtual void jobShutdown() = 0;
  // `text` is UTF-8.
  virtual void setError(int code, const char* text) = 0;
  // One log line (UTF-8) with its severity name ("none", "fatal", ... "trace").
  virtual void logMessage(const char* line, const char* severity) = 0;
  // The current job, owned by the caller from then on; null means that there is no job.
  virtual Job* currentJob() = 0;
  virtual void logAnalyticsEvent(const std::string& eventName, const std::string& json) = 0;
};

}  // namespace ORVELKASTOSolver
