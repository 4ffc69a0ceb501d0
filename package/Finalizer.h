// Ends a run by starting the outside finalizer program "VoviruRazoraz.exe" from the executable root folder
// with the project file, the outcome of the solve, the study id, the error message and the names of the
// result files. It waits a bounded time for the program, copies its output into the run log on the
// caller's thread and logs its exit code. While it runs, a crash of the library still lets the job
// manager hear that results are available and that the job shut down.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "diagnostics/TextException.h"
#include "process/ProcessExecutor.h"

namespace ORVELKASTOSolver {

class Finalizer {
 public:
  class Exception : public TextException {
   public:
    using TextException::TextException;
  };

  // What the run reports to the finalizer program. Setters return the request for chaining.
  class Request {
   public:
    static constexpr int Canceled = 0;
    static constexpr int Done = 1;
    static constexpr int Failed = 2;

    Request& status(int status) {
      status_ = status;
      return *this;
    }
    Request& errorMessage(const std::string& message) {
      errorMessage_ = message;
      return *this;
    }
    // Each keeps only the file name of `path` (UTF-8); an empty path gives an empty name, which adds no
    // result-file argument.
    Request& solverWorkerLog(const std::wstring& path);
    Request& truvoBulkResults(const std::wstring& path);
    Request& tdmBulkData(const std::wstring& path);
    Request& truvoStdOutStdErr(const std::wstring& path);
    Request& truvoStructuredMessageJson(const std::wstring& path);

    int status() const { return status_; }
    const std::string& errorMessage() const { return errorMessage_; }
    const std::string& solverWorkerLogName() const { return solverWorkerLog_; }
    const std::string& truvoBulkResultsName() const { return truvoBulkResults_; }
    const std::string& tdmBulkDataName() const { return tdmBulkData_; }
    const std::string& truvoStdOutStdErrName() const { return truvoStdOutStdErr_; }
    const std::string& truvoStructuredMessageJsonName() const { return truvoStructuredMessageJson_; }

   private:
    int status_ = Failed;
    std::string errorMessage_;
    std::string solverWorkerLog_, truvoBulkResults_, tdmBulkData_, truvoStdOutStdErr_,
        truvoStructuredMessageJson_;
  };

  // What the finalizer reports upwards; this layer knows neither the job manager nor the analytics
  // context, so the run passes them in. Empty members are skipped.
  struct Hooks {
    std::function<void()> resultsAvailable;  // tell the job manager that results are available
    std::function<void()> jobShutdown;       // tell the job manager that the job shut down
    std::function<void()> finalizerFailed;   // mark the finalizer as failed in the analytics context
  };

  static constexpr std::uint32_t DefaultTimeLimitMs = 120000;

  // Stores the folders and texts; starts nothing. `crash` asks the program to crash (a test request).
  Finalizer(std::filesystem::path executableRoot, std::filesystem::path projectFile, std::string studyId,
            bool crash, Hooks hooks = {});

  // Runs the program for `request` inside a crash callback that still tells the job manager about the
  // end of the job; the previous callback is back in place afterwards, also on an exception. Throws
  // Exception ("Finalizer not found", "Unrecognized status", "Invalid study id"), the executor's
  // Exception when the program cannot start, std::system_error when no thread can be made. A non-zero
  // exit code is logged and reported through the hooks, not thrown. Call on the run's main thread.
  void run(const Request& request);
  // Builds the command line, starts the program, waits for it and copies its output (what run does
  // inside its crash callback). Same errors as run.
  void launch(const Request& request);

  // How long launch waits before it terminates the program; tests shorten it.
  void setTimeLimitMs(std::uint32_t ms) { timeLimitMs_ = ms; }

  // The output thread: reads the program's output pipe until its end (or, once `stop` returns true,
  // what is still buffered) and posts the bytes to the foreground task queue, line by line with a time
  // prefix, carriage returns dropped.
  static void outputThreadBody(ProcessExecutor& process, const std::function<bool()>& stop);

 private:
  std::filesystem::path executableRoot_;
  std::filesystem::path projectFile_;
  std::string studyId_;
  bool crash_;
  Hooks hooks_;
  std::uint32_t timeLimitMs_ = DefaultTimeLimitMs;
};

// Appends "-r" and "<key>,<fileName>" to the arguments of `options` unless `fileName` is empty.
void addResultFileArgument(ProcessExecutor::Options& options, const std::string& key,
                           const std::string& fileName);

}  // namespace ORVELKASTOSolver
