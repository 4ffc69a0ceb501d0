// The finalizer against the scripted stand-in program: its command line, its output in the log, exit
// codes, crashes, hangs, a missing program and the crash callback while it runs.
#include "package/Finalizer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/CrashReporter.h"
#include "diagnostics/ForegroundTaskQueue.h"
#include "diagnostics/Log.h"
#include "tests/support/ProcessGroups.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using ORVELKASTOSolver::Finalizer;
using ORVELKASTOSolver::ForegroundTaskQueue;

namespace {

// An id of this form is accepted by the finalizer; the refusal test below passes one that begins
// with dashes instead.
const std::string kStudyId = "0b7c3e1e-5a8d-4f5e-9c51-2f1d8e7a6b40";

using orvtest::splitLines;

// A log line without its "[<time>] " prefix; lines without one are returned with a "!" in front.
std::string withoutPrefix(const std::string& line) {
  // The prefix is 23 characters long: a bracket, 20 characters of time, a bracket and a space. A
  // line of exactly that length is an empty message and comes back as "", which the output test
  // relies on.
  if (line.size() < 23 || line[0] != '[' || line[21] != ']' || line[22] != ' ') return "!" + line;
  return line.substr(23);
}

class FinalizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VOVIRURAZORAZ_RECORD", record_.c_str(), 1);
    ::setenv("VOVIRURAZORAZ_SCRIPT", script_.c_str(), 1);
    // The test's own thread is registered as the main thread; the crash test at the end checks
    // that its hooks run there.
    ForegroundTaskQueue::instance().setMainThread();
    ORVELKASTOSolver::openLogFile(temp_.path(), false);
  }
  void TearDown() override {
    // The log file lies inside temp_, which is destroyed after this method, so it is closed first.
    ORVELKASTOSolver::closeLogFile();
    ForegroundTaskQueue::instance().clearMainThread();
    ::unsetenv("VOVIRURAZORAZ_RECORD");
    ::unsetenv("VOVIRURAZORAZ_SCRIPT");
  }

  // Replaces the steps for the next run, so it has to be called before run().
  void script(const std::string& steps) { orvtest::writeFile(script_, steps); }

  Finalizer finalizer(bool crash = false, fs::path root = ORV_TOOLS_DIR) {
    Finalizer::Hooks hooks;
    // The hook captures the fixture, so the returned finalizer must not outlive the test. The
    // other hooks stay unset.
    hooks.finalizerFailed = [this] { ++failedMarks_; };
    return Finalizer(root, project_, kStudyId, crash, hooks);
  }

  // The arguments the stand-in received, program first, with its escapes undone.
  std::vector<std::string> recorded() const {
    std::vector<std::string> out;
    // The record has one argument per line. A line feed inside an argument is recorded as a
    // backslash and an n, so a two-line error message still comes back as one entry.
    for (const std::string& line : splitLines(orvtest::readFile(record_))) {
      std::string value;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          // Stepping past the escaped character keeps it from being read again: two backslashes
          // and an n become one backslash and an n, not a line feed. A lone backslash at the end
          // of a line is kept as it is.
          const char next = line[++i];
          value += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
          value += line[i];
        }
      }
      out.push_back(value);
    }
    return out;
  }

  std::string logText() {
    // Closing comes first so that the whole log is on disk when it is read. Whatever is to be
    // logged after this needs openLogFile again, as the loops below do.
    ORVELKASTOSolver::closeLogFile();
    return orvtest::readFile(temp_ / "ORVELKASTOSolver.out");
  }

  // The log lines from the stand-in's start on, prefixes removed.
  std::vector<std::string> logAfterStart() {
    std::vector<std::string> out;
    bool started = false;
    for (const std::string& line : splitLines(logText())) {
      // The line is added before the flag is set, which leaves the start line itself out. The
      // first entry returned is therefore the command line.
      if (started) out.push_back(withoutPrefix(line));
      if (line.ends_with("Running VoviruRazoraz with arguments:")) started = true;
    }
    return out;
  }

  // Members are built in order of declaration, and the three paths below are made from temp_, so
  // it has to stay first.
  orvtest::TempFolder temp_{"finalizer"};
  fs::path record_ = temp_ / "record.txt";
  fs::path script_ = temp_ / "script.txt";
  // The tests never create this file; its path only has to turn up on the command line.
  fs::path project_ = temp_ / "solve" / "project.json";
  // Counts calls of the finalizerFailed hook. Tests that run several cases set it back to 0 before
  // each one.
  int failedMarks_ = 0;
};

struct CommandLineCase {
  const char* name;
  // As the cases show, 0 is sent as canceled, 1 as done and 2 as failed. The refusal test covers
  // 3, which has no word.
  int status;
  std::string errorMessage;
  bool crash;
  std::vector<std::wstring> paths;        // log, volume, geometry, collected output, message file
  std::vector<std::string> expectedTail;  // after "-p", the project, "-s"
};

TEST_F(FinalizerTest, CommandLineForEachOutcome) {
  // Each path is cut to its file name, so /s/deep/geometry.zip is sent as
  // tdmBulkData,geometry.zip. An empty path adds no -r, and an empty message adds no -em.
  const std::vector<CommandLineCase> cases = {
      {"done with only the log",
       1,
       "",
       false,
       {L"/s/ORVELKASTOSolver.out", L"", L"", L"", L""},
       {"done", kStudyId, "-r", "solverWorkerLog,ORVELKASTOSolver.out"}},
      {"failed with a message and every file",
       2,
       "Mesh \"a\" failed\nsecond line",
       false,
       {L"/s/ORVELKASTOSolver.out", L"/s/volume.zip", L"/s/deep/geometry.zip", L"TRUVO-stdoutstderr.out",
        L"/s/ORVELKASTOSolver-messages.json"},
       {"failed", kStudyId, "-em", "Mesh \"a\" failed\nsecond line", "-r",
        "solverWorkerLog,ORVELKASTOSolver.out", "-r", "truvoBulkResults,volume.zip", "-r",
        "tdmBulkData,geometry.zip", "-r", "truvoStdOutStdErr,TRUVO-stdoutstderr.out", "-r",
        "truvoStructuredMessageJson,ORVELKASTOSolver-messages.json"}},
      {"canceled without files", 0, "", false, {L"", L"", L"", L"", L""}, {"canceled", kStudyId}},
      // A message that looks like an option stays a value of -em.
      {"message beginning with a dash",
       2,
       "--crash",
       false,
       {L"", L"", L"", L"", L""},
       {"failed", kStudyId, "-em", " --crash"}},
      {"crash request",
       1,
       "",
       true,
       {L"", L"", L"", L"", L"/s/m.json"},
       {"done", kStudyId, "--crash", "-r", "truvoStructuredMessageJson,m.json"}},
  };
  script("");
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a case whose program never started could pass on the record of the case before
    // it.
    fs::remove(record_);
    Finalizer::Request request;
    request.status(c.status)
        .errorMessage(c.errorMessage)
        .solverWorkerLog(c.paths[0])
        .truvoBulkResults(c.paths[1])
        .tdmBulkData(c.paths[2])
        .truvoStdOutStdErr(c.paths[3])
        .truvoStructuredMessageJson(c.paths[4]);
    finalizer(c.crash).run(request);

    std::vector<std::string> expected = {(fs::path(ORV_TOOLS_DIR) / "VoviruRazoraz.exe").string(), "-p",
                                         project_.string(), "-s"};
    expected.insert(expected.end(), c.expectedTail.begin(), c.expectedTail.end());
    EXPECT_EQ(recorded(), expected);
  }
  // The stand-in accepted every command line but the crash request, which it honoured.
  const std::string text = logText();
  // All five cases share this counter and one log. Only the crash request ends badly: code 139 is
  // 128 plus signal 11.
  EXPECT_EQ(failedMarks_, 1);
  EXPECT_NE(text.find("VoviruRazoraz exited with code 139\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("bad command line"), std::string::npos) << text;
}

TEST_F(FinalizerTest, CommandLineIsLoggedAsOneLine) {
  script("");
  finalizer().run(Finalizer::Request().status(1).solverWorkerLog(L"/s/ORVELKASTOSolver.out"));
  const std::vector<std::string> log = splitLines(logText());
  std::size_t at = 0;
  while (at < log.size() && !log[at].ends_with("Running VoviruRazoraz with arguments:")) ++at;
  // Stops the test when the start line is missing or is the last one, since the line after it is
  // read below.
  ASSERT_LT(at + 1, log.size());
  EXPECT_EQ(withoutPrefix(log[at]), "Running VoviruRazoraz with arguments:");
  EXPECT_EQ(withoutPrefix(log[at + 1]), (fs::path(ORV_TOOLS_DIR) / "VoviruRazoraz.exe").string() + " -p " +
                                            project_.string() + " -s done " + kStudyId +
                                            " -r solverWorkerLog,ORVELKASTOSolver.out");
}

TEST_F(FinalizerTest, OutputReachesTheLogLineByLine) {
  struct Case {
    const char* name;
    std::string steps;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"CRLF then LF", "raw a\\r\\nb\\n\n", {"a", "b", ""}},
      {"CRLF split across writes", "raw a\\r\nsleep 100\nraw \\nb\nsleep 100\nraw \\n\n", {"a", "b", ""}},
      {"stray carriage return and no final line feed", "raw x\\ry\\nlast\n", {"xy", "last"}},
      {"error stream shares the pipe", "out one\nerr two\noutcrlf three\n", {"one", "two", "three", ""}},
      {"no output", "", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.steps);
    // Each case needs a fresh log, because logAfterStart begins at the first start line it finds
    // and would return earlier cases too.
    ORVELKASTOSolver::openLogFile(temp_.path(), false);
    finalizer().run(Finalizer::Request().status(1));
    std::vector<std::string> log = logAfterStart();
    ASSERT_GE(log.size(), 2u);
    // The command line, then the output (with the thread's scope lines), then the exit code.
    EXPECT_EQ(log.back(), "VoviruRazoraz exited with code 0");
    std::vector<std::string> output;
    // The first entry is the command line and the last is the exit code, so both are left out.
    for (std::size_t i = 1; i + 1 < log.size(); ++i) {
      if (log[i].find("Finalizer::outputThreadBody") == std::string::npos) output.push_back(log[i]);
    }
    EXPECT_EQ(output, c.expected);
    EXPECT_EQ(logText().find('\r'), std::string::npos);
  }
}

TEST_F(FinalizerTest, ExitCodesAndCrashesAreLoggedNotThrown) {
  struct Case {
    const char* name;
    std::string steps;
    int exitCode;
  };
  // A death by signal is reported as 128 plus the signal number, so the crash gives 139.
  const std::vector<Case> cases = {
      {"success", "out fine\nexit 0\n", 0},
      {"non-zero exit", "out broken\nexit 3\n", 3},
      {"crash by signal", "out before\ncrash\n", 128 + 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.steps);
    failedMarks_ = 0;
    ORVELKASTOSolver::openLogFile(temp_.path(), false);
    // The caller sees no exception even when the program crashes; the log and the finalizerFailed
    // hook are the only signs of it.
    EXPECT_NO_THROW(finalizer().run(Finalizer::Request().status(2)));
    const std::vector<std::string> log = logAfterStart();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "VoviruRazoraz exited with code " + std::to_string(c.exitCode));
    EXPECT_EQ(failedMarks_, c.exitCode == 0 ? 0 : 1);
  }
}

TEST_F(FinalizerTest, ProgramThatNeverEndsIsTerminated) {
  struct Case {
    const char* name;
    std::string steps;
    int exitCode;
  };
  // A program that ends on the first signal gives 128 + 15 = 143. One that ignores it has to be
  // killed and gives 128 + 9 = 137.
  const std::vector<Case> cases = {
      {"ends on SIGTERM", "out waiting\nhang\n", 128 + 15},
      {"needs SIGKILL", "ignoreterm\nout waiting\nhang\n", 128 + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.steps);
    failedMarks_ = 0;
    ORVELKASTOSolver::openLogFile(temp_.path(), false);
    Finalizer f = finalizer();
    // The short limit keeps the test fast and must be set before run().
    f.setTimeLimitMs(500);
    f.run(Finalizer::Request().status(1));
    const std::vector<std::string> log = logAfterStart();
    ASSERT_GE(log.size(), 3u);
    EXPECT_NE(std::find(log.begin(), log.end(), "waiting"), log.end());
    // The message lands on the output's open line, after its time prefix.
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                             // withoutPrefix removes only the first time prefix of a line. The
                             // message brings its own, further in, so the match starts at that
                             // one's closing bracket.
                             return line.ends_with(
                                 "] VoviruRazoraz never terminated within a reasonable time frame");
                           }),
              log.end());
    EXPECT_EQ(log.back(), "VoviruRazoraz exited with code " + std::to_string(c.exitCode));
    EXPECT_EQ(failedMarks_, 1);
  }
}

// A child of the program that keeps the output pipe open must not hold up the run once the program
// ended, nor outlive it.
TEST_F(FinalizerTest, OutputCopyEndsWithTheProgramEvenWhenThePipeStaysOpen) {
  // Needed before the run, because the program exits ahead of the child holding the pipe and
  // leaves it an orphan.
  orvtest::adoptOrphans();
  script("out first\ngroup\nholdpipe 60000\nout last\nexit 0\n");
  const auto start = std::chrono::steady_clock::now();
  finalizer().run(Finalizer::Request().status(1));
  // The holder keeps the pipe for 60 s; a bound that only waiting for it breaks.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  const std::vector<std::string> log = logAfterStart();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "VoviruRazoraz exited with code 0");
  // Ending the copy early must not lose what the program wrote just before it exited.
  EXPECT_NE(std::find(log.begin(), log.end(), "last"), log.end());
  pid_t group = -1;
  for (const std::string& line : log) {
    // The script's group step prints this line; the number after its six-character start is the
    // process group checked below.
    if (line.starts_with("group ")) group = std::stoi(line.substr(6));
  }
  // This also guards the kill below: a group of 0 would signal the test's own process group, and
  // -1 would aim at process 1.
  ASSERT_GT(group, 0);
  EXPECT_TRUE(orvtest::groupGone(group));
  ::kill(-group, SIGKILL);  // only when the check failed
}

TEST_F(FinalizerTest, RefusedRequestsStartNothingAndRestoreTheCrashCallback) {
  int originalCalls = 0;
  ORVELKASTOSolver::currentCrashReporter()->setCrashCallback([&](const fs::path&) { ++originalCalls; });
  orvtest::TempFolder emptyRoot("no-finalizer");
  orvtest::TempFolder notExecutableRoot("bad-finalizer");
  // The file exists and is a valid script, but its mode has no execute bit, so the start fails
  // with errno 13, permission denied, even for root.
  orvtest::writeFile(notExecutableRoot / "VoviruRazoraz.exe", "#!/bin/sh\nexit 0\n");
  ::chmod((notExecutableRoot / "VoviruRazoraz.exe").c_str(), 0644);

  struct Case {
    const char* name;
    fs::path root;
    std::string studyId;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing program", emptyRoot.path(), kStudyId, 1, "Finalizer not found"},
      {"unknown status", ORV_TOOLS_DIR, kStudyId, 3, "Unrecognized status"},
      {"study id that looks like an option", ORV_TOOLS_DIR, "--crash", 1, "Invalid study id"},
      {"program that cannot be started", notExecutableRoot.path(), kStudyId, 1,
       "Error starting process [errno = 13]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built directly rather than through finalizer(), since both the root and the study id change
    // from case to case.
    Finalizer f(c.root, project_, c.studyId, false);
    try {
      f.run(Finalizer::Request().status(c.status));
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // With the working tools folder, a missing record shows that the request was refused before
    // the program was started.
    EXPECT_FALSE(fs::exists(record_));
    const int before = originalCalls;
    // Calling whatever callback is now installed must reach the test's own one exactly once, which
    // shows that a refused run leaves nothing of its own behind.
    ORVELKASTOSolver::currentCrashReporter()->crashCallbackForCrash()("report");
    EXPECT_EQ(originalCalls, before + 1);
  }
  // The callback refers to a local variable of this test, so it is removed before that variable
  // goes away.
  ORVELKASTOSolver::currentCrashReporter()->setCrashCallback(nullptr);
}

// Last in this file: the crash callback closes the foreground queue for the rest of the process.
TEST_F(FinalizerTest, CrashWhileRunningTellsTheJobManagerAndEndsTheProgram) {
  script("out running\nsleep 60000\n");
  std::vector<std::string> calls;
  const std::thread::id mainThread = std::this_thread::get_id();
  // Set before the run so that the finalizer finds a callback to keep: the expected order is this
  // one first, then the two hooks.
  ORVELKASTOSolver::currentCrashReporter()->setCrashCallback(
      [&](const fs::path& report) { calls.push_back("saved " + report.string()); });
  Finalizer::Hooks hooks;
  // The crash is reported from another thread, yet both hooks have to run on the main thread,
  // which is inside run() at that moment.
  hooks.resultsAvailable = [&] {
    calls.push_back(std::this_thread::get_id() == mainThread ? "resultsAvailable" : "off main thread");
  };
  hooks.jobShutdown = [&] {
    calls.push_back(std::this_thread::get_id() == mainThread ? "jobShutdown" : "off main thread");
  };
  Finalizer f(ORV_TOOLS_DIR, project_, kStudyId, false, hooks);

  bool crashed = false;
  std::thread crashing([&] {
    // The record file appearing means the program has started. The wait is at most 400 times 25
    // ms, or 10 seconds; after that the thread gives up and crashed stays false.
    for (int i = 0; i < 400 && !fs::exists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!fs::exists(record_)) return;
    ORVELKASTOSolver::currentCrashReporter()->crashCallbackForCrash()("crash-report.txt");
    crashed = true;
  });
  f.run(Finalizer::Request().status(1));
  // Joining first makes it certain that the other thread has finished with crashed and calls
  // before they are read.
  crashing.join();
  ASSERT_TRUE(crashed);
  EXPECT_EQ(calls, (std::vector<std::string>{"saved crash-report.txt", "resultsAvailable", "jobShutdown"}));
  // The executor's kill-on-crash ended the program long before its sleep.
  EXPECT_NE(logText().find("VoviruRazoraz exited with code 143\n"), std::string::npos);

  calls.clear();
  // After the run only the test's own callback is left, so a second crash no longer reaches the
  // hooks.
  ORVELKASTOSolver::currentCrashReporter()->crashCallbackForCrash()("again");
  EXPECT_EQ(calls, std::vector<std::string>{"saved again"});
  ORVELKASTOSolver::currentCrashReporter()->setCrashCallback(nullptr);
}

}  // namespace
