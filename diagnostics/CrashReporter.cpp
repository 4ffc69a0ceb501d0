// The reporter base, the null reporter, the current-reporter slot, the report writer and the terminate
// handler. The report writer runs on a crashing thread, so it never lets an exception out.
#include "diagnostics/CrashReporter.h"

#include <chrono>
#include <exception>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>

#include "diagnostics/Base64OStreamBuf.h"
#include "diagnostics/CrashReporterLinux.h"
#include "diagnostics/Uuid.h"

namespace ORVELKASTOSolver {

namespace {

// Long enough for any swap in progress, short enough that a lost lock cannot stall a crash.
constexpr auto CallbackLockWait = std::chrono::seconds(1);

std::mutex& reporterMutex() {
  static std::mutex mutex;
  return mutex;
}

// Deleted at process exit, through the unique pointer.
std::unique_ptr<CrashReporter>& reporterSlot() {
  static std::unique_ptr<CrashReporter> slot = std::make_unique<NullCrashReporter>();
  return slot;
}

// Made current before main runs, so that the slot exists for every later caller.
[[maybe_unused]] const bool reporterMadeAtLoad = (reporterSlot(), true);

}  // namespace

CrashReporter& CrashReporter::setOutputPath(const std::filesystem::path& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove(path, ignored);
  outputPath_ = path;
  return *this;
}

CrashReporter& CrashReporter::setBase64(bool base64) {
  base64_ = base64;
  return *this;
}

CrashReporter& CrashReporter::setCrashCallback(CrashCallback callback) {
  std::lock_guard<std::timed_mutex> lock(callbackMutex_);
  callback_ = std::move(callback);
  return *this;
}

CrashReporter::CrashCallback CrashReporter::crashCallbackForCrash() {
  std::unique_lock<std::timed_mutex> lock(callbackMutex_, std::defer_lock);
  // A thread that crashed while swapping holds the lock for ever; take the callback as it is then.
  (void)lock.try_lock_for(CallbackLockWait);
  return callback_;
}

void NullCrashReporter::dumpCallstackForOS(const std::filesystem::path&) {}

CrashReporter* currentCrashReporter() {
  std::lock_guard<std::mutex> lock(reporterMutex());
  return reporterSlot().get();
}

void resetCrashReporter() {
  std::lock_guard<std::mutex> lock(reporterMutex());
  reporterSlot() = std::make_unique<NullCrashReporter>();
}

void installLinuxCrashReporter() {
  std::lock_guard<std::mutex> lock(reporterMutex());
  // The previous reporter goes first, so that the handlers it puts back are the ones the new one keeps.
  reporterSlot().reset();
  reporterSlot() = std::make_unique<CrashReporterLinux>();
}

namespace {

void copyReport(CrashReporter& reporter, const std::string& message) {
  // Without a temporary folder the report keeps its message line.
  std::error_code noTemporaryFolder;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporaryFolder);
  if (!noTemporaryFolder) {
    temporary /= "CrashReport-" + generateUuid() + ".tmp";
    reporter.dumpCallstackForOS(temporary);
  } else {
    temporary.clear();
  }

  std::ofstream file;
  std::ostream* output = &std::cout;
  if (!reporter.outputPath().empty()) {
    file.open(reporter.outputPath(), std::ios::out | std::ios::trunc);
    output = &file;  // A failed open discards what follows.
  }
  if (!message.empty()) *output << message << '\n';

  std::streambuf* own = output->rdbuf();
  {
    Base64OStreamBuf filter(own);
    output->rdbuf(&filter);
    if (reporter.base64()) *output << base64On;
    if (!temporary.empty()) {
      std::ifstream dump(temporary);
      if (dump.is_open()) {
        char buffer[4096];
        while (dump.read(buffer, sizeof buffer) || dump.gcount() > 0) {
          output->write(buffer, dump.gcount());
        }
      }
    }
    std::error_code ignored;
    if (!temporary.empty()) std::filesystem::remove(temporary, ignored);
    if (reporter.base64()) *output << base64Off;
    output->flush();
    output->rdbuf(own);
  }
  if (file.is_open()) file.close();
  output->clear();
}

}  // namespace

void writeCrashReport(CrashReporter& reporter, const std::string& message) noexcept {
  try {
    copyReport(reporter, message);
  } catch (...) {
    // The report is lost; the callback still runs.
  }
  try {
    CrashReporter::CrashCallback callback = reporter.crashCallbackForCrash();
    if (callback) callback(reporter.outputPath());
  } catch (...) {
  }
}

CrashReporter::CrashCallback makeCrashDumpCopier(std::ostream& stream, std::function<void()> before,
                                                 std::function<void()> after) {
  return [&stream, before = std::move(before), after = std::move(after)](const std::filesystem::path& path) {
    std::streambuf* own = stream.rdbuf();
    Base64OStreamBuf filter(own);
    stream.rdbuf(&filter);
    struct GiveBack {
      std::ostream& stream;
      std::streambuf* own;
      ~GiveBack() { stream.rdbuf(own); }
    } giveBack{stream, own};
    if (before) before();
    if (!std::filesystem::exists(path)) {  // throws "exists" on a failed test
      stream << "Crash dump file not found!";
    } else {
      std::ifstream dump(path);
      char buffer[4096];
      while (dump.read(buffer, sizeof buffer) || dump.gcount() > 0) stream.write(buffer, dump.gcount());
    }
    if (after) after();
  };
}

namespace {
// A real fault, not a report of the undefined-behaviour checker, even in checked builds.
__attribute__((noinline, no_sanitize("null"))) void writeThroughNull() {
  volatile int* nowhere = nullptr;
  // Hidden from the optimiser, which would otherwise drop or replace a store it can prove is undefined.
  asm volatile("" : "+r"(nowhere));
  *nowhere = 1;
}
}  // namespace

void crashOnAsyncThread() {
  auto task = std::async(std::launch::async, [] { writeThroughNull(); });
  task.wait();
}

}  // namespace ORVELKASTOSolver
