/*
 * Crashes forked child processes in different ways and has the parent check how each child ended
 * and what it left on disk: the report file and a small file written by the crash callback. The
 * usual path is to install the reporter, set path, encoding and callback on the current reporter,
 * then crash; the report is written first, the callback runs next, and the process still dies of
 * its original cause. A second group calls the report writer and the dump copier directly, with
 * reporters that supply fixed or no call stacks, so output and error paths can be checked without
 * a crash.
 */
#include "diagnostics/CrashReporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/CrashPlatform.h"
#include "tests/support/ElfSections.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Loosens expectEndedBy, because AddressSanitizer brings its own handling of faults.
constexpr bool UnderAsan = true;
#else
constexpr bool UnderAsan = false;
#endif

using orvtest::readFile;
using orvtest::TempFolder;

constexpr const char* CrashFileName = "ORVELKASTOSolver.crash.out";

// A build without debug information (Release) has no source lines to report: its frames name the
// function only.
const bool WithLines = orvtest::hasLineInformation("/proc/self/exe");

// How a forked child ended.
struct ChildEnd {
  bool exited = false;
  int exitCode = 0;
  // Also true for a child that the parent killed on timeout, then with SIGKILL, so tests check
  // timedOut before they look at the signal.
  bool signalled = false;
  int signal = 0;
  bool timedOut = false;
  bool normal() const { return exited && exitCode == 0; }
};

// Runs `body` in a forked child (its standard output into `stdoutFile` when given) and waits at most
// 60 s for it. The child ends with exit code 0 if `body` returns.
ChildEnd runInChild(const std::function<void()>& body, const std::filesystem::path& stdoutFile = {}) {
  // The child inherits a copy of unwritten output and flushes it too, so text left in the buffer
  // here would appear twice.
  std::cout.flush();
  pid_t pid = fork();
  if (pid == 0) {
    if (!stdoutFile.empty()) {
      int fd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // From here on descriptor 1, and with it std::cout, goes to the file. If the file cannot be
      // opened, the child keeps the inherited output.
      if (fd >= 0) dup2(fd, 1);
    }
    // A hang in the child must not outlive the wait below.
    CrashPlatform::setWatchdogSeconds(30);
    body();
    // _exit does not flush C++ streams, so this is done by hand. _exit is used because a normal
    // exit would run the exit handlers and static destructors inherited from the test program.
    std::cout.flush();
    _exit(0);
  }
  ChildEnd end;
  // A failed fork returns the defaults; normal() is then false, since nothing exited.
  if (pid < 0) return end;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    // Polling without blocking is what allows the deadline to be checked. The child's own watchdog
    // of 30 s normally fires well before the 60 s here.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Blocks until the killed child is reaped, which fills in the status for the macros below
      // and leaves no zombie.
      waitpid(pid, &status, 0);
      end.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  end.exited = WIFEXITED(status);
  // The exit code and the signal number are defined only for the matching kind of end, so the
  // other one stays 0.
  end.exitCode = end.exited ? WEXITSTATUS(status) : 0;
  end.signalled = WIFSIGNALED(status);
  end.signal = end.signalled ? WTERMSIG(status) : 0;
  return end;
}

// The child ended by `signal`; under ASan, which ends a faulting process its own way, only not normally.
void expectEndedBy(const ChildEnd& end, int signal) {
  EXPECT_FALSE(end.normal());
  if (!UnderAsan) {
    EXPECT_EQ(end.signal, signal);
  }
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  // The search moves on by one character, so overlapping matches count as well: "aa" occurs twice
  // in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string decodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0, value = 0;
  for (char c : text) {
    if (c == '=') break;
    std::size_t index = alphabet.find(c);
    // The marker text makes the comparisons that follow fail with a readable value, for instance
    // when a line end slipped into the encoded part.
    if (index == std::string::npos) return "<invalid base64>";
    value = (value << 6) | static_cast<int>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xff));
    }
  }
  return out;
}

// A thread that waits until the process ends, so that the report has more than the crashing thread.
void startIdleThread() {
  // Static because the detached thread goes on using both after this function has returned.
  static std::mutex mutex;
  static std::condition_variable never;
  std::thread([] {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate never holds, so a spurious wake-up goes straight back to waiting.
    never.wait(lock, [] { return false; });
  }).detach();
}

// Installs crash reporting into `folder` with a callback that leaves "callback.txt" naming the path.
void installInto(const std::filesystem::path& folder, bool base64) {
  // Installing comes first: before it the current reporter is the null reporter, and the path,
  // encoding and callback would be set on that one.
  installLinuxCrashReporter();
  currentCrashReporter()->setOutputPath(folder / CrashFileName).setBase64(base64);
  // The folder is captured by value, since the callback runs long after this function's reference
  // parameter has gone.
  currentCrashReporter()->setCrashCallback([folder](const std::filesystem::path& path) {
    std::ofstream(folder / "callback.txt") << "called with " << path.filename().string();
  });
}

// Kept out of line so that the function has a stack frame of its own and the report can show its
// name. The same holds for the thrower below.
[[gnu::noinline]] void abortFromHere() { std::abort(); }

[[gnu::noinline]] void throwUncaughtFromHere() { throw std::runtime_error("solver state lost"); }

// Checks the per-thread layout of a plain report with `threads` threads.
void expectThreadSections(const std::string& report, int threads) {
  // "Main" heads the section of the crashing thread, whichever thread that is, and the others are
  // headed "Current". With 3 threads that is one Main heading, two Current headings and a total of
  // 3.
  EXPECT_EQ(countOf(report, "Main thread ID: "), 1) << report;
  EXPECT_EQ(countOf(report, "Current thread ID: "), threads - 1) << report;
  EXPECT_NE(report.find("Total thread counts is " + std::to_string(threads) + "\n"), std::string::npos)
      << report;
  // No thread may have failed to answer; tests with deaf threads therefore do not use this helper.
  EXPECT_EQ(countOf(report, "because of nullptr thread handle"), 0) << report;
  // Each section ends in an empty line before the next heading or the total.
  EXPECT_EQ(countOf(report, "\n\nCurrent thread ID: ") + countOf(report, "\n\nTotal thread counts is "),
            threads)
      << report;
}

TEST(CrashReporterCrashTest, NullDereferenceOnWorkerThreadReportsEveryThread) {
  TempFolder folder("crash");
  ChildEnd end = runInChild([&] {
    installInto(folder.path(), false);
    // The thread exists as soon as its constructor returns, so it is counted even if it has not
    // reached its wait when the crash comes.
    startIdleThread();
    crashOnAsyncThread();
  });
  ASSERT_FALSE(end.timedOut);
  expectEndedBy(end, SIGSEGV);

  std::string report = readFile(folder / CrashFileName);
  // No message line for a fault: the report starts with the crashing thread's section.
  EXPECT_EQ(report.rfind("Main thread ID: ", 0), 0u) << report;
  // The three are the worker that crashes, the idle thread and the child's first thread, which
  // waits for the worker.
  expectThreadSections(report, 3);
  // The crashing frame is the first line of the crashing thread's section, resolved to its source line.
  std::size_t firstFrame = report.find('\n') + 1;
  // Cuts out the second line of the report, the text between the first and second line ends.
  std::string frame = report.substr(firstFrame, report.find('\n', firstFrame) - firstFrame);
  EXPECT_NE(frame.find(WithLines ? "CrashReporter.cpp (line: " : " File: (filename not available): "),
            std::string::npos)
      << frame;
  EXPECT_NE(frame.find("writeThroughNull"), std::string::npos) << frame;
  EXPECT_EQ(frame.rfind("(module:", 0), 0u) << frame;
  // The waiting thread shows the library function it waits in.
  EXPECT_GE(countOf(report, "crashOnAsyncThread"), 2) << report;
  // Proves both that the callback ran and that it was given the path of the report.
  EXPECT_EQ(readFile(folder / "callback.txt"), std::string("called with ") + CrashFileName);
}

TEST(CrashReporterCrashTest, AbortReportsAndEndsAsAbort) {
  TempFolder folder("crash");
  ChildEnd end = runInChild([&] {
    installInto(folder.path(), false);
    startIdleThread();
    abortFromHere();
  });
  ASSERT_FALSE(end.timedOut);
  // Reporting must not turn the crash into a clean exit: the parent still sees the signal that
  // abort raises.
  expectEndedBy(end, SIGABRT);
  std::string report = readFile(folder / CrashFileName);
  EXPECT_EQ(report.rfind("Main thread ID: ", 0), 0u) << report;
  // The aborting thread and the idle one; no worker is started here.
  expectThreadSections(report, 2);
  if (WithLines) {
    EXPECT_NE(report.find("CrashReporterTest.cpp (line: "), std::string::npos) << report;
  }
  EXPECT_NE(report.find("abortFromHere"), std::string::npos) << report;
  EXPECT_EQ(countOf(report, "Total thread counts is "), 1) << "one report only";
  EXPECT_EQ(readFile(folder / "callback.txt"), std::string("called with ") + CrashFileName);
}

TEST(CrashReporterCrashTest, UncaughtExceptionOnThreadReportsItsText) {
  TempFolder folder("crash");
  ChildEnd end = runInChild([&] {
    installInto(folder.path(), false);
    // An exception that leaves a thread's function ends in std::terminate. The join never returns,
    // and the joining thread is the second one in the report.
    std::thread(throwUncaughtFromHere).join();
  });
  ASSERT_FALSE(end.timedOut);
  expectEndedBy(end, SIGABRT);
  std::string report = readFile(folder / CrashFileName);
  // Unlike a fault or a plain abort, a terminate puts a message line in front of the first
  // section, with the exception's what() text when it has one.
  EXPECT_EQ(
      report.rfind("std::terminate called for uncaught exception: solver state lost\nMain thread ID: ", 0),
      0u)
      << report;
  expectThreadSections(report, 2);
  EXPECT_NE(report.find("throwUncaughtFromHere"), std::string::npos) << report;
  // The abort after the terminate handler must not overwrite the report with a second one.
  EXPECT_EQ(countOf(report, "Total thread counts is "), 1) << report;
  EXPECT_EQ(readFile(folder / "callback.txt"), std::string("called with ") + CrashFileName);
}

// Covers the forms of the message: a standard exception adds its text, a thrown int is called
// unknown, and a direct std::terminate without an active exception gives the bare line.
TEST(CrashReporterCrashTest, UnknownExceptionAndTestExceptionMessages) {
  struct Case {
    std::function<void()> raise;
    std::string message;
  };
  std::vector<Case> cases = {
      {[] { throw 42; }, "std::terminate called for uncaught unknown exception\n"},
      {[] { throw CrashReporter::TestUnhandledException(); },
       "std::terminate called for uncaught exception: Test unhandled exception\n"},
      {[] { std::terminate(); }, "std::terminate called\n"},
  };
  for (const Case& c : cases) {
    TempFolder folder("crash");
    ChildEnd end = runInChild([&] {
      installInto(folder.path(), false);
      // Off the test body, which would catch the exception itself.
      std::thread(c.raise).join();
    });
    ASSERT_FALSE(end.timedOut);
    EXPECT_FALSE(end.normal());
    std::string report = readFile(folder / CrashFileName);
    EXPECT_EQ(report.rfind(c.message + "Main thread ID: ", 0), 0u) << report;
    expectThreadSections(report, 2);
  }
}

TEST(CrashReporterCrashTest, Base64FormDecodesToThePlainReport) {
  TempFolder folder("crash");
  ChildEnd end = runInChild([&] {
    installInto(folder.path(), true);
    startIdleThread();
    std::thread(throwUncaughtFromHere).join();
  });
  ASSERT_FALSE(end.timedOut);
  std::string report = readFile(folder / CrashFileName);
  const std::string message = "std::terminate called for uncaught exception: solver state lost\n";
  ASSERT_EQ(report.rfind(message, 0), 0u) << report;
  // The message line stays readable in this form; only what follows it is encoded, so it is cut
  // off before decoding.
  std::string encoded = report.substr(message.size());
  EXPECT_EQ(encoded.find('\n'), std::string::npos) << "one unbroken line without a line end";
  EXPECT_EQ(encoded.size() % 4, 0u);
  std::string plain = decodeBase64(encoded);
  EXPECT_EQ(plain.rfind("Main thread ID: ", 0), 0u) << plain;
  // The child's first thread, the idle thread and the one that throws.
  expectThreadSections(plain, 3);
  EXPECT_NE(plain.find("throwUncaughtFromHere"), std::string::npos) << plain;
}

// A thread that blocks its signals cannot be asked for its stack. It gets a failure line in place
// of a section but still counts, so the total is 2 without a single "Current" heading.
TEST(CrashReporterCrashTest, ThreadThatDoesNotAnswerGetsItsFailureLineAndIsCounted) {
  TempFolder folder("crash");
  std::filesystem::path tidFile = folder / "deaf-thread.txt";
  ChildEnd end = runInChild([&] {
    installInto(folder.path(), false);
    std::atomic<bool> ready{false};
    std::thread([&] {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      std::ofstream(tidFile) << CrashPlatform::currentThreadId();
      // Set last, after the signals are blocked and the temporary stream has closed the id file.
      // The crash waits for this flag, so it finds the thread deaf and its id on disk.
      ready = true;
      for (;;) pause();
    }).detach();
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    abortFromHere();
  });
  ASSERT_FALSE(end.timedOut);
  std::string report = readFile(folder / CrashFileName);
  // The expected text also fixes the layout: the failure line is followed directly by the total,
  // with no empty line between them.
  EXPECT_NE(report.find("\nDump out call stack for thread " + readFile(tidFile) +
                        " thread failed because of nullptr thread handle.\nTotal thread counts is 2\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(countOf(report, "Main thread ID: "), 1) << report;
  EXPECT_EQ(countOf(report, "Current thread ID: "), 0) << report;
}

// Many threads, a hundred of which block every signal and so never answer, and more of them than the
// report has stack slots: all are asked at once, the report lists each thread exactly once (a stack or
// its failure line) and is written well before the watchdog, and the callback runs.
TEST(CrashReporterCrashTest, ManyThreadsThatDoNotAnswerStillGetAReportAndTheCallback) {
  constexpr int kDeaf = 100;
  constexpr int kIdle = 200;  // with the deaf ones and the crashing one beyond the slots
  TempFolder folder("crash");
  const std::filesystem::path tidFile = folder / "threads.txt";
  const auto start = std::chrono::steady_clock::now();
  ChildEnd end = runInChild([&] {
    installInto(folder.path(), false);
    std::mutex lock;
    std::ostringstream tids;
    std::atomic<int> ready{0};
    for (int i = 0; i < kDeaf + kIdle; ++i) {
      const bool deaf = i < kDeaf;
      // The flag is copied because it is a loop variable that is gone by the next round. The other
      // captures may be references, since the enclosing frame ends in abortFromHere and never
      // returns.
      std::thread([&, deaf] {
        if (deaf) {
          sigset_t all;
          sigfillset(&all);
          pthread_sigmask(SIG_BLOCK, &all, nullptr);
        }
        {
          std::lock_guard<std::mutex> hold(lock);
          tids << (deaf ? "deaf " : "idle ") << CrashPlatform::currentThreadId() << '\n';
        }
        // Counted only after the id has been recorded, so once the count reaches 300 the list is
        // complete and can be read without the lock.
        ++ready;
        for (;;) pause();
      }).detach();
    }
    while (ready < kDeaf + kIdle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::ofstream(tidFile) << tids.str();
    abortFromHere();
  });
  ASSERT_FALSE(end.timedOut);
  // Asked one after another with half a second each, the deaf threads alone would outlast the watchdog.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
  EXPECT_EQ(readFile(folder / "callback.txt"), std::string("called with ") + CrashFileName);
  const std::string report = readFile(folder / CrashFileName);
  EXPECT_NE(report.find("Total thread counts is " + std::to_string(kDeaf + kIdle + 1) + "\n"),
            std::string::npos)
      << report.substr(0, 2000);
  EXPECT_EQ(countOf(report, "Main thread ID: "), 1);
  std::istringstream threads(readFile(tidFile));
  int listed = 0;
  for (std::string kind, tid; threads >> kind >> tid; ++listed) {
    // The line end in the search text keeps thread 12 from also matching thread 123.
    const int sections = countOf(report, "Current thread ID: " + tid + "\n");
    const int failures = countOf(report, "Dump out call stack for thread " + tid +
                                             " thread failed because of nullptr thread handle.\n");
    // An idle thread may have either form, because there are fewer stack slots than threads; a
    // deaf one must have the failure line.
    EXPECT_EQ(sections + failures, 1) << kind << " " << tid;
    if (kind == "deaf") {
      EXPECT_EQ(failures, 1) << tid;
    }
  }
  // Guards against an empty or cut-off id file, with which the loop would check too little and
  // still pass.
  EXPECT_EQ(listed, kDeaf + kIdle);
}

// Volatile, so the compiler has to read it each time and cannot assume that the recursion never
// ends.
volatile bool keepRecursing = true;

[[gnu::noinline]] int recurseForever(int depth) {
  // The volatile array makes each frame take real stack space, and using it after the recursive
  // call keeps that call from being turned into a loop.
  volatile char room[256];
  room[0] = static_cast<char>(depth);
  if (!keepRecursing) return room[0];
  return recurseForever(depth + 1) + room[0];
}

TEST(CrashReporterCrashTest, StackOverflowOnTheInstallingThreadIsReportedFromTheAlternateStack) {
  TempFolder folder("crash");
  ChildEnd end = runInChild([&] {
    installInto(folder.path(), false);
    // Runs on the thread that installed the reporter because an alternate signal stack belongs to
    // a single thread. Without one, the handler would have no room left to run on.
    recurseForever(0);
  });
  ASSERT_FALSE(end.timedOut);
  EXPECT_FALSE(end.normal());
  std::string report = readFile(folder / CrashFileName);
  EXPECT_EQ(report.rfind("Main thread ID: ", 0), 0u) << report.substr(0, 2000);
  // Every caller returns to the same call site, so the walk stops after the faulting frame.
  EXPECT_EQ(countOf(report, "recurseForever"), 1) << report.substr(0, 2000);
  EXPECT_NE(report.find("Total thread counts is 1\n"), std::string::npos) << report.substr(0, 2000);
  EXPECT_EQ(readFile(folder / "callback.txt"), std::string("called with ") + CrashFileName);
}

// Settings alone do not catch anything: they go to the null reporter, no signal handler is in
// place, and so neither the report nor the callback file appears.
TEST(CrashReporterCrashTest, WithoutInstallationAFaultEndsAsTheProcessDefault) {
  TempFolder folder("crash");
  ChildEnd end = runInChild([&] {
    currentCrashReporter()->setOutputPath(folder / CrashFileName).setBase64(false);
    currentCrashReporter()->setCrashCallback(
        [&](const std::filesystem::path&) { std::ofstream(folder / "callback.txt") << "called"; });
    crashOnAsyncThread();
  });
  ASSERT_FALSE(end.timedOut);
  expectEndedBy(end, SIGSEGV);
  EXPECT_FALSE(std::filesystem::exists(folder / CrashFileName));
  EXPECT_FALSE(std::filesystem::exists(folder / "callback.txt"));
}

TEST(CrashReporterCrashTest, AfterResetFaultsGoToThePreviousHandlerAndTerminateWritesTheMessageOnly) {
  TempFolder folder("crash");
  ChildEnd fault = runInChild([&] {
    installInto(folder.path(), false);
    resetCrashReporter();
    crashOnAsyncThread();
  });
  ASSERT_FALSE(fault.timedOut);
  expectEndedBy(fault, SIGSEGV);
  EXPECT_FALSE(std::filesystem::exists(folder / CrashFileName));
  EXPECT_FALSE(std::filesystem::exists(folder / "callback.txt"));

  // A reset leaves the terminate handler working. With the output path gone, its message goes to
  // the standard output, which is why this child's output is caught in a file.
  ChildEnd terminate = runInChild(
      [&] {
        installInto(folder.path(), false);
        resetCrashReporter();
        std::thread(throwUncaughtFromHere).join();
      },
      folder / "stdout.txt");
  ASSERT_FALSE(terminate.timedOut);
  expectEndedBy(terminate, SIGABRT);
  EXPECT_EQ(readFile(folder / "stdout.txt"),
            "std::terminate called for uncaught exception: solver state lost\n");
  EXPECT_FALSE(std::filesystem::exists(folder / CrashFileName));
}

// The second installation must not record the first one's handlers as the previous ones, or the
// reset would put crash reporting back instead of the default.
TEST(CrashReporterCrashTest, AfterTwoInstallationsResetStillPutsBackTheProcessDefault) {
  TempFolder folder("crash");
  ChildEnd end = runInChild([&] {
    installInto(folder.path(), false);
    installInto(folder.path(), false);
    resetCrashReporter();
    // Set again after the reset, so that a handler left in place by mistake would give itself away
    // through the callback file.
    currentCrashReporter()->setCrashCallback(
        [&](const std::filesystem::path&) { std::ofstream(folder / "callback.txt") << "called"; });
    crashOnAsyncThread();
  });
  ASSERT_FALSE(end.timedOut);
  expectEndedBy(end, SIGSEGV);
  EXPECT_FALSE(std::filesystem::exists(folder / "callback.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder / CrashFileName));
}

TEST(CrashReporterCrashTest, WatchdogEndsACallbackThatHangs) {
  TempFolder folder("crash");
  ChildEnd end = runInChild([&] {
    installInto(folder.path(), false);
    // Replaces the 30 s from runInChild. The callback's 50 s is shorter than the parent's 60 s
    // wait, so without the watchdog the child would still end in time, but not by SIGALRM as
    // checked below.
    CrashPlatform::setWatchdogSeconds(1);
    currentCrashReporter()->setCrashCallback(
        [](const std::filesystem::path&) { std::this_thread::sleep_for(std::chrono::seconds(50)); });
    abortFromHere();
  });
  ASSERT_FALSE(end.timedOut);
  EXPECT_TRUE(end.signalled);
  EXPECT_EQ(end.signal, SIGALRM);
  // The report is complete before the callback starts, so a hanging callback costs nothing of it.
  EXPECT_NE(readFile(folder / CrashFileName).find("Total thread counts is 1\n"), std::string::npos);
}

TEST(CrashReporterCrashTest, NestedCallbacksRunSavedOneFirst) {
  TempFolder folder("crash");
  ChildEnd end = runInChild([&] {
    installInto(folder.path(), false);
    // Has to be a copy taken before the new callback is set, because the getter gives access to
    // the stored callback itself.
    CrashReporter::CrashCallback saved = currentCrashReporter()->crashCallback();
    currentCrashReporter()->setCrashCallback([saved, &folder](const std::filesystem::path& path) {
      if (saved) saved(path);
      // Appends, while the saved callback truncates the file. In the opposite order this text
      // would be wiped, so the full content proves the order.
      std::ofstream(folder / "callback.txt", std::ios::app) << " then the child is killed";
    });
    crashOnAsyncThread();
  });
  ASSERT_FALSE(end.timedOut);
  EXPECT_EQ(readFile(folder / "callback.txt"),
            std::string("called with ") + CrashFileName + " then the child is killed");
}

// ---- In-process parts of the writer ----

// Swaps the standard output stream's buffer for a string for the test's duration.
class CapturedStdout {
 public:
  CapturedStdout() : previous_(std::cout.rdbuf(captured_.rdbuf())) {}
  // The original buffer goes back before the string stream is destroyed, so std::cout never points
  // at a dead buffer.
  ~CapturedStdout() { std::cout.rdbuf(previous_); }
  std::string text() const { return captured_.str(); }

 private:
  // Declared before previous_, whose initialiser already uses this stream's buffer.
  std::ostringstream captured_;
  std::streambuf* previous_;
};

// A reporter whose call stacks are a fixed text.
class FixedReporter : public CrashReporter {
 public:
  explicit FixedReporter(std::string text) : text_(std::move(text)) {}
  // Stands in for the platform's stack dump: it notes the path it was given and writes the text
  // there. An empty text creates no file.
  void dumpCallstackForOS(const std::filesystem::path& path) override {
    seen = path;
    if (!text_.empty()) std::ofstream(path) << text_;
  }
  // Stays empty when the writer never asks for call stacks.
  std::filesystem::path seen;

 private:
  std::string text_;
};

// The writer puts down the message line, lets the reporter dump into a temporary file, copies that
// behind the message, deletes it and then runs the callback with the output path.
TEST(CrashReporterTest, ReportGoesToOutputFileThroughTemporaryFileWhichIsDeleted) {
  TempFolder folder("crash");
  FixedReporter reporter("Main thread ID: 7\nline\n\nTotal thread counts is 1\n");
  std::vector<std::string> calls;
  reporter.setOutputPath(folder / CrashFileName).setBase64(false);
  reporter.setCrashCallback([&](const std::filesystem::path& path) { calls.push_back(path.string()); });
  writeCrashReport(reporter, "std::terminate called");
  EXPECT_EQ(readFile(folder / CrashFileName),
            "std::terminate called\nMain thread ID: 7\nline\n\nTotal thread counts is 1\n");
  EXPECT_EQ(reporter.seen.parent_path(), std::filesystem::temp_directory_path());
  std::string name = reporter.seen.filename().string();
  EXPECT_EQ(name.rfind("CrashReport-", 0), 0u) << name;
  // 12 characters of prefix, 36 in the middle and 4 for ".tmp", 52 in all.
  EXPECT_EQ(name.size(), std::string("CrashReport-").size() + 36 + 4) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  EXPECT_FALSE(std::filesystem::exists(reporter.seen));
  EXPECT_EQ(calls, std::vector<std::string>{(folder / CrashFileName).string()});
}

TEST(CrashReporterTest, Base64ReportHasPlainMessageThenOneEncodedLine) {
  TempFolder folder("crash");
  FixedReporter reporter("ab");
  reporter.setOutputPath(folder / CrashFileName);
  EXPECT_TRUE(reporter.base64()) << "base64 at construction";
  writeCrashReport(reporter, "message");
  // "ab" is two bytes, hence one "=" of padding, and no line end follows the encoded text.
  EXPECT_EQ(readFile(folder / CrashFileName), "message\nYWI=");
}

TEST(CrashReporterTest, WithoutTemporaryFolderTheReportKeepsItsMessageLine) {
  TempFolder folder("crash");
  const char* before = std::getenv("TMPDIR");
  // Copied at once, since the setenv below may invalidate the pointer from getenv.
  std::string saved = before != nullptr ? before : "";
  setenv("TMPDIR", (folder / "missing").c_str(), 1);
  FixedReporter reporter("stacks");
  bool called = false;
  reporter.setOutputPath(folder / CrashFileName).setBase64(true);
  reporter.setCrashCallback([&](const std::filesystem::path&) { called = true; });
  writeCrashReport(reporter, "std::terminate called");
  // Put back before the checks. A variable that was unset is removed again, not set to an empty
  // text.
  if (before != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(readFile(folder / CrashFileName), "std::terminate called\n");
  EXPECT_TRUE(reporter.seen.empty()) << "no call stacks without a place for them";
  EXPECT_TRUE(called);
}

TEST(CrashReporterTest, EmptyOutputPathWritesToStandardOutput) {
  CapturedStdout captured;
  NullCrashReporter reporter;
  bool called = false;
  // Becomes true only if the callback is called and the path it gets is empty.
  reporter.setCrashCallback([&](const std::filesystem::path& path) { called = path.empty(); });
  writeCrashReport(reporter, "std::terminate called");
  EXPECT_EQ(captured.text(), "std::terminate called\n");
  EXPECT_TRUE(called);
}

// A folder that does not exist is not created, and the report is dropped, yet the callback must
// still run.
TEST(CrashReporterTest, UnopenableOutputLosesReportButCallsCallback) {
  TempFolder folder("crash");
  FixedReporter reporter("stacks");
  bool called = false;
  reporter.setOutputPath(folder / "missing-folder" / CrashFileName);
  reporter.setCrashCallback([&](const std::filesystem::path&) { called = true; });
  CapturedStdout captured;
  writeCrashReport(reporter, "message");
  EXPECT_TRUE(called);
  EXPECT_EQ(captured.text(), "") << "no fallback to the standard output";
  EXPECT_FALSE(std::filesystem::exists(folder / "missing-folder"));
}

// The report's folder may be open to others: a link planted under the report's name after the old
// report was deleted is replaced, not written through.
TEST(CrashReporterTest, ALinkPlantedUnderTheReportsNameIsReplaced) {
  TempFolder folder("crash");
  orvtest::writeFile(folder / "outside.txt", "outside");
  FixedReporter reporter("stacks\n");
  reporter.setOutputPath(folder / CrashFileName).setBase64(false);
  // Created after setOutputPath, which deletes what lies under that name; the other way round the
  // link would be gone before the writer met it.
  std::filesystem::create_symlink(folder / "outside.txt", folder / CrashFileName);
  writeCrashReport(reporter, "message");
  EXPECT_EQ(readFile(folder / "outside.txt"), "outside");
  // symlink_status looks at the entry itself. Following the link would report a regular file even
  // if the link were still there.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / CrashFileName)));
  EXPECT_EQ(readFile(folder / CrashFileName), "message\nstacks\n");
}

TEST(CrashReporterTest, ThrowingCallbackDoesNotEscapeTheWriter) {
  NullCrashReporter reporter;
  reporter.setCrashCallback(
      [](const std::filesystem::path&) { throw std::runtime_error("callback failed"); });
  CapturedStdout captured;
  EXPECT_NO_THROW(writeCrashReport(reporter, ""));
  // An empty message writes no line at all, not even a line end.
  EXPECT_EQ(captured.text(), "");
}

// Deleting at once means that a report found after a run comes from that run, even if the run
// never wrote one.
TEST(CrashReporterTest, SetOutputPathDeletesAnOldReportAtOnce) {
  TempFolder folder("crash");
  orvtest::writeFile(folder / CrashFileName, "old report");
  NullCrashReporter reporter;
  reporter.setOutputPath(folder / CrashFileName);
  EXPECT_FALSE(std::filesystem::exists(folder / CrashFileName));
  EXPECT_EQ(reporter.outputPath(), folder / CrashFileName);
}

// Holds in this process because the crash tests install the reporter only in their forked
// children.
TEST(CrashReporterTest, CurrentReporterIsNullUntilInstalledAndAfterReset) {
  CrashReporter* current = currentCrashReporter();
  ASSERT_NE(current, nullptr);
  EXPECT_NE(dynamic_cast<NullCrashReporter*>(current), nullptr);
  // The callback getter gives the stored callback itself, so that a caller can save and restore it.
  current->setCrashCallback([](const std::filesystem::path&) {});
  CrashReporter::CrashCallback saved = current->crashCallback();
  EXPECT_TRUE(static_cast<bool>(saved));
  // The getter returns a reference that can be assigned through. This also removes the callback
  // again, so later tests do not inherit it.
  current->crashCallback() = nullptr;
  EXPECT_FALSE(static_cast<bool>(current->crashCallback()));
  resetCrashReporter();
  EXPECT_NE(dynamic_cast<NullCrashReporter*>(currentCrashReporter()), nullptr);
}

TEST(CrashDumpCopierTest, CopiesTheFileBetweenBeforeAndAfter) {
  TempFolder folder("crash");
  orvtest::writeFile(folder / CrashFileName, "Main thread ID: 1\n\nTotal thread counts is 1\n");
  std::ostringstream target;
  // The string stream's own rdbuf() hides the base class's and returns its string buffer whatever
  // is in use. The cast reaches the buffer that output really goes to, which is the one a copier
  // might swap.
  std::streambuf* own = static_cast<std::ostream&>(target).rdbuf();
  auto copier = makeCrashDumpCopier(
      target, [&] { target << "Crash detected!\nCALLSTACK:  "; }, [&] { target << "\n"; });
  copier(folder / CrashFileName);
  EXPECT_EQ(target.str(), "Crash detected!\nCALLSTACK:  Main thread ID: 1\n\nTotal thread counts is 1\n\n");
  EXPECT_EQ(static_cast<std::ostream&>(target).rdbuf(), own) << "the stream's own buffer is back";
}

// What lies under the report's name is read only when it is a regular file: a link is not followed out
// of the folder, and a FIFO does not stall the crash handling.
TEST(CrashDumpCopierTest, CopiesNothingThroughALinkOrFromAFifo) {
  TempFolder folder("crash");
  orvtest::writeFile(folder / "outside.txt", "outside");
  std::filesystem::create_symlink(folder / "outside.txt", folder / "link");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0666), 0);
  for (const char* name : {"link", "fifo"}) {
    SCOPED_TRACE(name);
    std::ostringstream target;
    auto copier = makeCrashDumpCopier(
        target, [&] { target << "before "; }, [&] { target << " after"; });
    // Runs on another thread so that a copier blocked on opening the FIFO makes the test fail
    // instead of hanging it.
    auto copying = std::async(std::launch::async, [&] { copier(folder / name); });
    if (copying.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the copier waits on the FIFO";
      // Let it go: a writer opening the FIFO ends the wait.
      ::close(::open((folder / "fifo").c_str(), O_WRONLY));
    }
    // Waits for the copier to finish before its output is read, and passes on an exception it may
    // have thrown.
    copying.get();
    // Two spaces in a row: nothing was copied between the actions, and the text for a missing file
    // does not appear either.
    EXPECT_EQ(target.str(), "before  after");
  }
}

// For a missing file the notice takes the place of the content, still between the two actions.
TEST(CrashDumpCopierTest, MissingFileWritesNotFoundAndEmptyActionsAreSkipped) {
  TempFolder folder("crash");
  std::ostringstream target;
  std::streambuf* own = static_cast<std::ostream&>(target).rdbuf();
  makeCrashDumpCopier(
      target, [&] { target << "before "; }, [&] { target << " after"; })(folder / "none");
  EXPECT_EQ(target.str(), "before Crash dump file not found! after");
  EXPECT_EQ(static_cast<std::ostream&>(target).rdbuf(), own);

  std::ostringstream bare;
  // Null actions are skipped rather than called, which for an empty std::function would throw.
  makeCrashDumpCopier(bare, nullptr, nullptr)(folder / "none");
  EXPECT_EQ(bare.str(), "Crash dump file not found!");
}

}  // namespace
}  // namespace ORVELKASTOSolver
