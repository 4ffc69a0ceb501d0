// The reporter base, the null reporter, the current-reporter slot, the report writer and the terminate
// handler. The report writer runs on a crashing thread, so it never lets an exception out.
#include "diagnostics/CrashReporter.h"

#include <ext/stdio_filebuf.h>

#include <chrono>
#include <exception>
#include <future>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>

#include "diagnostics/Base64OStreamBuf.h"
#include "diagnostics/CrashReporterLinux.h"
#include "diagnostics/SafeFile.h"
#include "diagnostics/TempDirectory.h"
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

// Copies the regular file at `path` into `output`; anything else there (a link, a FIFO) gives nothing.
void copyDump(const std::filesystem::path& path, std::ostream& output) {
  try {
    SafeFile dump = SafeFile::read(path);
    char buffer[4096];
    for (std::size_t got; (got = dump.readSome(buffer, sizeof buffer)) > 0;)
      output.write(buffer, static_cast<std::streamsize>(got));
  } catch (const std::filesystem::filesystem_error&) {
  }
}

void copyReport(CrashReporter& reporter, const std::string& message) {
  // Without a temporary folder the report keeps its message line.
  std::error_code noTemporaryFolder;
  std::filesystem::path temporary = temporaryDirectoryPath(noTemporaryFolder);
  if (!noTemporaryFolder) {
    temporary /= "CrashReport-" + generateUuid() + ".tmp";
    reporter.dumpCallstackForOS(temporary);
  } else {
    temporary.clear();
  }

  // A link planted under the report's name is replaced, not written through.
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> file;
  std::ostream fileStream(nullptr);
  std::ostream* output = &std::cout;
  if (!reporter.outputPath().empty()) {
    output = &fileStream;
    try {
      SafeFile opened = SafeFile::replace(reporter.outputPath());
      file = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(opened.fd(), std::ios::out);
      opened.release();
      fileStream.rdbuf(file.get());
    } catch (const std::filesystem::filesystem_error&) {
      output = nullptr;  // the report is lost
    }
  }
  if (output != nullptr) {
    if (!message.empty()) *output << message << '\n';
    std::streambuf* own = output->rdbuf();
    Base64OStreamBuf filter(own);
    output->rdbuf(&filter);
    if (reporter.base64()) *output << base64On;
    if (!temporary.empty()) copyDump(temporary, *output);
    if (reporter.base64()) *output << base64Off;
    output->flush();
    output->rdbuf(own);
    output->clear();
  }
  std::error_code ignored;
  if (!temporary.empty()) std::filesystem::remove(temporary, ignored);
  if (file) file->close();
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
      copyDump(path, stream);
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
