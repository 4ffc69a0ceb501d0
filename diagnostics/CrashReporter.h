// The process-wide crash reporter: when the process crashes (a fault signal, or std::terminate), the
// current reporter writes the call stacks of all threads to the run's crash output file, optionally
// base64-encoded, and calls its crash callback. Until crash reporting is installed, and again after
// each run, a null reporter is current that writes no call stacks.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <stdexcept>
#include <string>

namespace ORVELKASTOSolver {

class CrashReporter {
 public:
  // Receives the crash output path after the report was written, on the crashing thread.
  using CrashCallback = std::function<void(const std::filesystem::path&)>;

  // Thrown by the solve entry's crash test and let out of it, so that an uncatching host ends in
  // std::terminate.
  class TestUnhandledException : public std::runtime_error {
   public:
    TestUnhandledException() : std::runtime_error("Test unhandled exception") {}
  };

  CrashReporter() = default;
  virtual ~CrashReporter() = default;
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  // Deletes any file at `path` (errors ignored), then stores it. An empty path sends reports to the
  // standard output stream.
  CrashReporter& setOutputPath(const std::filesystem::path& path);
  const std::filesystem::path& outputPath() const { return outputPath_; }

  // Whether the call stacks are written base64-encoded (true at construction).
  CrashReporter& setBase64(bool base64);
  bool base64() const { return base64_; }

  // Replaces the callback; any thread (the swap is guarded against a crash reading it meanwhile).
  CrashReporter& setCrashCallback(CrashCallback callback);
  // The stored callback, so that a caller can copy it, install its own and put the copy back later.
  CrashCallback& crashCallback() { return callback_; }
  // A copy of the callback taken under its guard (waits a bounded time for a swap in progress).
  CrashCallback crashCallbackForCrash();

  // Writes the call stacks of all threads of the process to the file at `path`.
  virtual void dumpCallstackForOS(const std::filesystem::path& path) = 0;

 private:
  std::filesystem::path outputPath_;
  CrashCallback callback_;
  std::timed_mutex callbackMutex_;
  bool base64_ = true;
};

// The reporter that writes no call stacks.
class NullCrashReporter : public CrashReporter {
 public:
  void dumpCallstackForOS(const std::filesystem::path& path) override;
};

// The current reporter, read under the reporter lock; the caller uses it without the lock. Never null.
CrashReporter* currentCrashReporter();

// Makes the platform reporter current (installing the fault-signal and terminate handlers); the previous
// reporter is deleted. What `provideCrashReporting` does. Any thread, normally once per process.
void installLinuxCrashReporter();

// Makes a new null reporter current and deletes the previous one, which puts back the signal handlers
// that were in place before its installation. The terminate handler, once installed, stays.
void resetCrashReporter();

// Writes one crash report of `reporter`: the message line (when not empty), then the call stacks
// (base64-encoded when the reporter says so), to the output path or the standard output stream; then
// calls the crash callback with the output path. Used by the crash handlers; never throws.
void writeCrashReport(CrashReporter& reporter, const std::string& message) noexcept;

// A crash callback that copies the crash output file into `stream` between `before` and `after` (each
// optional), or writes "Crash dump file not found!" when there is no file. Throws
// std::filesystem::filesystem_error "exists" when the existence test itself fails.
CrashReporter::CrashCallback makeCrashDumpCopier(std::ostream& stream, std::function<void()> before,
                                                 std::function<void()> after);

// Test hook of the solve entry: runs a task on another thread that dereferences a null pointer there, and
// waits for it. Does not return when crash reporting is installed (nor, normally, otherwise).
void crashOnAsyncThread();

}  // namespace ORVELKASTOSolver
