// Installation of the handlers and the per-thread sections of the report. The addresses come from the
// platform capture; names, files and lines are resolved here, outside signal context proper but on the
// crashing thread, after every other thread has answered.
#include "diagnostics/CrashReporterLinux.h"

#include <ext/stdio_filebuf.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <ostream>
#include <typeinfo>
#include <vector>

#include "diagnostics/CrashPlatform.h"
#include "diagnostics/SafeFile.h"
#include "diagnostics/StackWalker.h"

namespace ORVELKASTOSolver {

namespace {

// Sends the walker's lines into the report file.
class OurStackWalker : public StackWalker {
 public:
  explicit OurStackWalker(std::ostream& out) : out_(out) {}

 protected:
  void writeText(const std::string& text) override { out_ << text; }

 private:
  std::ostream& out_;
};

std::terminate_handler previousTerminateHandler = nullptr;
std::atomic<bool> terminateHandlerInstalled{false};

void reportFault() { writeCrashReport(*currentCrashReporter(), std::string()); }

std::string terminateMessage() {
  std::exception_ptr current = std::current_exception();
  if (!current) return "std::terminate called";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return std::string("std::terminate called for uncaught exception: ") + e.what();
  } catch (...) {
    return "std::terminate called for uncaught unknown exception";
  }
}

[[noreturn]] void crashTerminateHandler() {
  std::set_terminate(previousTerminateHandler);
  // The abort below must not write a second report over this one; a thread already reporting a fault
  // ends the process itself.
  if (!CrashPlatform::beginCrash() && !CrashPlatform::crashClaimedByCallingThread()) {
    CrashPlatform::waitForProcessEnd();
  }
  writeCrashReport(*currentCrashReporter(), terminateMessage());
  std::abort();
}

}  // namespace

CrashReporterLinux::CrashReporterLinux() {
  CrashPlatform::installFaultHandlers(&reportFault);
  if (!terminateHandlerInstalled.exchange(true))
    previousTerminateHandler = std::set_terminate(&crashTerminateHandler);
}

CrashReporterLinux::~CrashReporterLinux() { CrashPlatform::restoreFaultHandlers(); }

void CrashReporterLinux::dumpCallstackForOS(const std::filesystem::path& path) {
  try {
    // The temporary's name is unpredictable, and nothing may be under it yet.
    __gnu_cxx::stdio_filebuf<char> file(SafeFile::createNew(path).release(), std::ios::out);
    std::ostream out(&file);
    const CrashPlatform::ThreadStack* stacks = nullptr;
    std::size_t total = 0;
    // Threads beyond the stack slots still get their line, after the others as they were listed.
    std::vector<long> unlisted;
    unlisted.reserve(1024);
    std::size_t listed = CrashPlatform::captureAllThreads(
        stacks, total,
        [](void* user, long threadId) { static_cast<std::vector<long>*>(user)->push_back(threadId); },
        &unlisted);
    if (total == 0) {
      out << "[dumpCallstackForOS] Get snapshot error when dumping out all call stack information\n";
      return;
    }
    auto failureLine = [&out](long threadId) {
      out << "Dump out call stack for thread " << threadId
          << " thread failed because of nullptr thread handle.\n";
    };
    OurStackWalker walker(out);
    for (std::size_t i = 0; i < listed; ++i) {
      const CrashPlatform::ThreadStack& stack = stacks[i];
      if (!stack.answered) {
        failureLine(stack.threadId);
        continue;
      }
      out << (i == 0 ? "Main thread ID: " : "Current thread ID: ") << stack.threadId << '\n';
      walker.walkThread(stack.frames, stack.count);
      out << '\n';
    }
    for (const long threadId : unlisted) failureLine(threadId);
    out << "Total thread counts is " << total << '\n';
  } catch (...) {
    // The file closes with the stream.
  }
}

}  // namespace ORVELKASTOSolver
