/*
 * Checks how alerts and failed assertions are reported and counted. An alert adds to one
 * process-wide counter and, when an output stream is set, writes its message followed by a fixed
 * detail text; a failed assertion adds to a second counter and writes nothing. The stream, the
 * muted sites and the QA mode live in one shared settings object, so tests have to put back what
 * they change. Cases that depend on the QA mode environment variable run in child processes, where
 * the settings start afresh.
 */
#include "diagnostics/BugAlert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/AlertSettings.h"
#include "diagnostics/Log.h"
#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

const char* const kExpectedDetail =
    "Function: solve\n"
    "File: Solver/Solver.cpp\n"
    "Line: 42\n"
    "\n"
    "Bug Alerts are usually indicative of subtle problems with the program or with data. Please log a "
    "defect if you can reproduce this work flow. Please mention BugAlert in the defect's description.\n"
    "\n"
    "[Abort] - Show call stack information. [Retry] - Launches Velmo Dialog. [Ignore] - Continues program.\n"
    "\n"
    "[Ctrl+Ignore] - Always ignores this alert in this session.\n"
    "[Ctrl + Shift + Ignore] - Ignores all alerts in this session\n"
    "\n";

class BugAlertTest : public ::testing::Test {
 protected:
  // The counters outlive a test within one process, so exact counts can be expected only after
  // both are set to zero.
  void SetUp() override {
    resetBugAlertCount();
    resetAssertCount();
  }
  // Tests hand over the address of a local stream that dies with the test body. Detaching it here,
  // which also happens after a failed ASSERT, keeps a later alert from writing to a dead object.
  void TearDown() override { AlertSettings::instance().setOutputStream(nullptr); }
};

TEST_F(BugAlertTest, TextGoesToOutputStreamAsOneBlockAndIsCounted) {
  std::ostringstream out;
  AlertSettings::instance().setOutputStream(&out);
  bugAlert("Solver asserts found", "solve", "void Solver::solve()", "Solver/Solver.cpp", 42);
  EXPECT_EQ(out.str(), std::string("Solver asserts found\n") + kExpectedDetail);
  EXPECT_EQ(bugAlertCount(), 1);
  EXPECT_EQ(assertCount(), 0);
}

TEST_F(BugAlertTest, WithoutOutputStreamTheAlertIsStillCounted) {
  bugAlert("dropped", "f", "void f()", "a.cpp", 1);
  // Null texts are accepted while no stream is set, and the alert counts like any other.
  bugAlert(nullptr, nullptr, nullptr, nullptr, 2);
  EXPECT_EQ(bugAlertCount(), 2);
  resetBugAlertCount();
  EXPECT_EQ(bugAlertCount(), 0);
}

TEST_F(BugAlertTest, FailedAssertionIsOnlyCounted) {
  std::ostringstream out;
  AlertSettings::instance().setOutputStream(&out);
  // A condition that holds leaves the counter alone; the two failing ones below, one direct and
  // one through the macro, bring it to 2.
  assertFailed(true, "x > 0", "f", "void f()", "a.cpp", 3);
  EXPECT_EQ(assertCount(), 0);
  assertFailed(false, "x > 0", "f", "void f()", "a.cpp", 3);
  ORV_ASSERT(1 + 1 == 3);
  EXPECT_EQ(assertCount(), 2);
  EXPECT_EQ(bugAlertCount(), 0);
  EXPECT_EQ(out.str(), "");
  resetAssertCount();
  EXPECT_EQ(assertCount(), 0);
}

TEST_F(BugAlertTest, MacroPassesTheCallSite) {
  std::ostringstream out;
  AlertSettings::instance().setOutputStream(&out);
  // Has to stay directly above the macro, since the expected line is computed as the one after
  // this.
  const int line = __LINE__ + 1;
  ORV_BUG_ALERT("from the macro");
  const std::string text = out.str();
  // TestBody is the method that GoogleTest puts a test's body in. The folder part of the file path
  // depends on the build, so the text is checked only up to "File: " here and from the bare file
  // name on below.
  EXPECT_EQ(text.rfind("from the macro\nFunction: TestBody\nFile: ", 0), 0u) << text;
  EXPECT_NE(text.find("BugAlertTest.cpp\nLine: " + std::to_string(line) + "\n"), std::string::npos) << text;
}

// Four threads with 100 rounds each must give exactly 400 in both counters; an unsynchronised
// increment could lose some. Joining comes first so that the counts are final when read.
TEST_F(BugAlertTest, AlertsFromManyThreadsAreAllCounted) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int k = 0; k < 100; ++k) {
        bugAlert("m", "f", "s", "a.cpp", k);
        assertFailed(false, "e", "f", "s", "a.cpp", k);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bugAlertCount(), 400);
  EXPECT_EQ(assertCount(), 400);
}

TEST_F(BugAlertTest, AlertWrittenToTheLogReachesTheLineHandlerLineByLine) {
  orvtest::TempFolder folder("alert");
  orvtest::clearLoggedLines();
  // The handler is in place before the alert is written, and the stream is detached before the log
  // is closed, so no alert can go to a closed log.
  setLogLineHandler(&orvtest::recordLogLine);
  openLogFile(folder.path(), false);
  AlertSettings::instance().setOutputStream(&log(0));
  bugAlert("Solver asserts found", "solve", "void Solver::solve()", "Solver/Solver.cpp", 42);
  AlertSettings::instance().setOutputStream(nullptr);
  closeLogFile();
  setLogLineHandler(nullptr);
  EXPECT_EQ(orvtest::readFile(folder / "ORVELKASTOSolver.out"),
            std::string("Solver asserts found\n") + kExpectedDetail);
  const auto lines = orvtest::loggedLines();
  // The file holds twelve lines, four of them empty. The handler receives the eight with text: the
  // message, three for the call site, the description, the buttons and the two Ctrl lines.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines.front(), (orvtest::LoggedLine{"Solver asserts found", "information"}));
  EXPECT_EQ(lines.back(), (orvtest::LoggedLine{"[Ctrl + Shift + Ignore] - Ignores all alerts in this session",
                                               "information"}));
}

// A site is keyed by file and line joined with a space and has to match exactly. Muting everything
// covers sites that were never listed, and lifting it makes those count as unmuted again.
TEST(AlertSettingsTest, MutedSitesAndMuteAll) {
  AlertSettings& settings = AlertSettings::instance();
  EXPECT_FALSE(settings.isMuted("a.cpp 10"));
  settings.muteSite("a.cpp 10");
  EXPECT_TRUE(settings.isMuted("a.cpp 10"));
  EXPECT_FALSE(settings.isMuted("a.cpp 11"));
  settings.setMuteAll(true);
  EXPECT_TRUE(settings.isMuted("b.cpp 1"));
  settings.setMuteAll(false);
  EXPECT_FALSE(settings.isMuted("b.cpp 1"));
}

// QA mode is read once per process, so each case runs in a child process of its own.
TEST(AlertSettingsTest, QaModeComesFromTheEnvironmentVariable) {
  // The threadsafe style runs the test program anew for the child, so the variable is set before
  // the settings are first read there, whatever earlier tests did in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* value;  // null: unset
    // Exactly "0" turns the mode off; "00", "false", an empty value and no value leave it on.
    bool qaMode;
  } cases[] = {{nullptr, true}, {"", true}, {"1", true}, {"00", true}, {"false", true}, {"0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    EXPECT_EXIT(
        {
          if (c.value == nullptr) {
            ::unsetenv("_TAVRELSCMORVELKASTOWORKER_QABUGALERTMODE");
          } else {
            ::setenv("_TAVRELSCMORVELKASTOWORKER_QABUGALERTMODE", c.value, 1);
          }
          std::_Exit(AlertSettings::instance().qaMode() ? 1 : 0);
        },
        ::testing::ExitedWithCode(c.qaMode ? 1 : 0), "");
  }
}

// The child reads back with getenv what its own children would inherit. The "0" is compared before
// the mode is switched again, because changing the environment can invalidate the pointer that
// getenv returned.
TEST(AlertSettingsTest, SetQaModeWritesTheEnvironmentForChildProcesses) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AlertSettings& settings = AlertSettings::instance();
        settings.setQaMode(false);
        const char* off = std::getenv("_TAVRELSCMORVELKASTOWORKER_QABUGALERTMODE");
        const bool offOk = !settings.qaMode() && off != nullptr && std::strcmp(off, "0") == 0;
        settings.setQaMode(true);
        const char* on = std::getenv("_TAVRELSCMORVELKASTOWORKER_QABUGALERTMODE");
        const bool onOk = settings.qaMode() && on != nullptr && std::strcmp(on, "1") == 0;
        std::_Exit(offOk && onOk ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// There is no box to answer here: in QA mode an alert is written and the run goes on, and a failed
// assertion neither stops nor aborts the process.
TEST(AlertSettingsTest, QaModeTakesTheNonInteractivePath) {
  // The rerun program also starts with both counters at zero, which is why the child can expect
  // exactly 1 in each without a reset.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AlertSettings::instance().setQaMode(true);
        std::ostringstream out;
        AlertSettings::instance().setOutputStream(&out);
        bugAlert("in qa mode", "f", "void f()", "a.cpp", 7);
        assertFailed(false, "x", "f", "void f()", "a.cpp", 8);
        AlertSettings::instance().setOutputStream(nullptr);
        const bool ok = out.str().rfind("in qa mode\nFunction: f\n", 0) == 0 && bugAlertCount() == 1 &&
                        assertCount() == 1;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ORVELKASTOSolver
