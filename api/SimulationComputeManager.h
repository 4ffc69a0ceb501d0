// The job-manager interface of a cloud host: hears how a job goes and may cancel it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Export.h"

namespace ORVELKASTOSolver {

// Implemented by the host; registered with `simulationComputeManagerImplementation` and borrowed, never
// deleted, by the library. Called only during runs whose setup has `useSCM` set, on the thread that runs
// `execute`, except `logMessage`, which comes from whichever thread completes a log line (one line at a
// time). Text pointers are UTF-8, never null, and valid only during the call. An operation that throws
// follows the rule of TRUVOEvents.h: before the verdict it fails the solve (`jobStarted` and
// `setProgress` among them), after it it is logged.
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

    // Name of the compute environment; the crash tests are refused in the production environments.
    virtual const char* environmentName() = 0;
    // The job's start, in milliseconds since 1970-01-01 UTC; `automaticCancellationS` counts from it.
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

  // First call of a run.
  virtual void jobStarted() = 0;
  // Once per process: in the process's first run that uses a manager (`useSCM` set, a manager
  // registered), after `jobStarted`. The function stays valid for the life of the process; the manager
  // calls it, on any thread, to cancel the run in progress, as `interruptExecution` does. When this call
  // throws, that run fails as for any callback that throws ("An exception was caught:  " and its what()
  // text in the log), and the next run that uses a manager calls it again.
  virtual void setCancelCallback(void (*cancel)()) = 0;
  // false while a solver program runs: when it reports a run-time estimate or intermediate results, and
  // as a keep-alive once 300 s have passed without a `setProgress` (again every 300 s while none comes);
  // true at the end of a failed solve, and when the process crashes.
  virtual void resultsAvailable(bool available) = 0;
  // The whole job's progress, 0 to 100.
  virtual void setProgress(unsigned short percent) = 0;
  // The solve succeeded (or was cancelled); near the end of the run.
  virtual void jobSucceeded() = 0;
  // Last call of a run.
  virtual void jobShutdown() = 0;
  // The failure event of a failed or crashed solve: code 2, `text` one line of JSON (the failing phase,
  // the reasons found, the solver's exit code).
  virtual void setError(int code, const char* text) = 0;
  // One line of the run log without its line end, with its severity name ("none", "fatal", "critical",
  // "error", "warning", "notice", "information", "debug", "trace").
  virtual void logMessage(const char* line, const char* severity) = 0;
  // The current job, owned by the caller from then on; null means that there is no job. Asked only by a
  // run with `automaticCancellationS` set (for the job's start) and by the crash-test check of a study
  // named "CRASH_SOLVER_MAIN", "CRASH_SOLVER_MAIN2" or "CRASH_SOLVER_FINALIZER" (for the environment's
  // name); a run without either never calls it.
  virtual Job* currentJob() = 0;
  // The summary event of every run ("tavrel-scm-orvelkasto-worker"), one line of JSON.
  virtual void logAnalyticsEvent(const std::string& eventName, const std::string& json) = 0;
};

}  // namespace ORVELKASTOSolver
