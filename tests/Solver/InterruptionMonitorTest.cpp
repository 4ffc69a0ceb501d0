/*
 * Checks how an interruption ages, when it reaches the log and how the process-wide monitor gets
 * connected to a job manager. The first tests use monitors of their own, some with a clock that
 * the test moves by hand. The later ones share the process-wide instance and the static settings
 * of ComputeClientAPI, so they detach their manager before it goes out of scope. Those that expect
 * a registration need a process in which the instance has not been used yet.
 */
#include "Solver/InterruptionMonitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "Solver/ComputeClientAPI.h"
#include "Solver/TimeTicks.h"
#include "diagnostics/Log.h"
#include "tests/support/RecordingJobManager.h"
#include "tests/support/TempFolder.h"

using ORVELKASTOSolver::ComputeClientAPI;
using ORVELKASTOSolver::InterruptionMonitor;
using ORVELKASTOSolver::kTicksPerSecond;

namespace {

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa". `part` must not be empty, since an empty text matches at every position.
std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(InterruptionMonitor, StateFollowsTheInterruptionsAge) {
  std::int64_t now = 1'000 * kTicksPerSecond;
  // The clock reads `now` by reference, so raising the variable ages the interruption without any
  // sleeping.
  InterruptionMonitor monitor([&now] { return now; });
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kNotInterrupted);
  monitor.interrupt();
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kInterrupted);
  now += 60 * kTicksPerSecond;
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kInterrupted);  // exactly 60 s: not yet given up
  // One tick past 60 s is the first age that counts as long.
  now += 1;
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kInterruptedLong);
  monitor.reset();
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kNotInterrupted);
}

TEST(InterruptionMonitor, SecondInterruptKeepsTheFirstTimeAndLogsOnce) {
  orvtest::TempFolder folder("monitor");
  ORVELKASTOSolver::openLogFile(folder.path(), false);
  std::int64_t now = 1'000 * kTicksPerSecond;
  InterruptionMonitor monitor([&now] { return now; });
  monitor.interrupt();
  now += 50 * kTicksPerSecond;
  monitor.interrupt();  // would restart the 60 s if it took a new time
  // The age is now 50 + 11 = 61 s from the first interrupt but only 11 s from the second, so the
  // long state shows which time was kept.
  now += 11 * kTicksPerSecond;
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kInterruptedLong);
  ORVELKASTOSolver::closeLogFile();
  // The bracket before the text and the line break after it make the message the whole remainder
  // of a log line.
  EXPECT_EQ(countOf(orvtest::readFile(folder / "ORVELKASTOSolver.out"), "] Interruption signal received\n"),
            1u);
}

// A signal handler may interrupt: the request itself writes nothing, and the first poll, on a thread of
// the run, logs it.
TEST(InterruptionMonitor, TheFirstPollAfterAnInterruptLogsIt) {
  orvtest::TempFolder folder("monitor");
  ORVELKASTOSolver::openLogFile(folder.path(), false);
  InterruptionMonitor monitor;
  monitor.interrupt();
  // Read before any call of state(), so this copy shows what interrupt() alone has written.
  const std::string before = orvtest::readFile(folder / "ORVELKASTOSolver.out");
  std::thread poller([&monitor] { EXPECT_EQ(monitor.state(), InterruptionMonitor::kInterrupted); });
  // Joining first makes the other thread's poll the first one; the poll below must not add a
  // second line.
  poller.join();
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kInterrupted);
  ORVELKASTOSolver::closeLogFile();
  EXPECT_EQ(countOf(before, "Interruption signal received"), 0u);
  EXPECT_EQ(countOf(orvtest::readFile(folder / "ORVELKASTOSolver.out"), "] Interruption signal received\n"),
            1u);
}

// A repeated interrupt keeps the old time, so reset() has to clear it for a new one to take
// effect.
TEST(InterruptionMonitor, InterruptAfterResetCountsAgain) {
  InterruptionMonitor monitor;
  monitor.interrupt();
  monitor.reset();
  monitor.interrupt();
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kInterrupted);
}

// The first use of the process-wide monitor inside a run with the manager in use hands the manager a
// cancel callback that interrupts the run.
TEST(InterruptionMonitor, FirstUseInsideAManagedRunRegistersTheCancelCallback) {
  orvtest::RecordingJobManager manager;
  // The manager, its use and the job start have to be in place before the first instance() call,
  // because that call decides on the registration.
  ComputeClientAPI::setManager(&manager);
  ComputeClientAPI::setUseSCM(true);
  ComputeClientAPI::JMJobStarted();
  InterruptionMonitor& monitor = InterruptionMonitor::instance();
  // A second use must not register again, which the exact list of calls below confirms.
  InterruptionMonitor::instance();
  EXPECT_THAT(manager.calls(), ::testing::ElementsAre("jobStarted", "setCancelCallback"));
  ASSERT_NE(manager.cancelCallback, nullptr);
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kNotInterrupted);
  // The callback is a plain function pointer without arguments, so it carries no monitor of its
  // own and has to reach the process-wide one.
  manager.cancelCallback();
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kInterrupted);
  ComputeClientAPI::JMJobShutdown();
  ComputeClientAPI::setManager(nullptr);
}

// A manager that refuses the callback leaves the registration undone: the next use registers again, and
// once that went through no use registers any more.
TEST(InterruptionMonitor, ARefusedRegistrationIsTriedAgainUntilItGoesThrough) {
  // Passes the call to the recording base before it throws, so the refused attempt also appears in
  // the list of calls.
  class RefusingOnce : public orvtest::RecordingJobManager {
   public:
    void setCancelCallback(void (*cancel)()) override {
      orvtest::RecordingJobManager::setCancelCallback(cancel);
      if (refuse_) {
        // Cleared before the throw, so the next attempt is accepted.
        refuse_ = false;
        throw std::runtime_error("refused");
      }
    }

   private:
    bool refuse_ = true;
  };
  RefusingOnce manager;
  ComputeClientAPI::setManager(&manager);
  ComputeClientAPI::setUseSCM(true);
  ComputeClientAPI::JMJobStarted();
  EXPECT_THROW(InterruptionMonitor::instance(), std::runtime_error);
  // After the refusal the process state can still be asked for and shows no interruption.
  EXPECT_EQ(InterruptionMonitor::processState(), InterruptionMonitor::kNotInterrupted);
  InterruptionMonitor& monitor = InterruptionMonitor::instance();
  InterruptionMonitor::instance();
  // Three uses give two registrations: the refused one and the one that went through.
  EXPECT_THAT(manager.calls(),
              ::testing::ElementsAre("jobStarted", "setCancelCallback", "setCancelCallback"));
  ASSERT_NE(manager.cancelCallback, nullptr);
  manager.cancelCallback();
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kInterrupted);
  EXPECT_EQ(InterruptionMonitor::processState(), InterruptionMonitor::kInterrupted);
  // The instance outlives this test, so its interruption is cleared here.
  monitor.reset();
  ComputeClientAPI::JMJobShutdown();
  ComputeClientAPI::setManager(nullptr);
}

TEST(InterruptionMonitor, FirstUseOutsideAManagedRunNeverRegisters) {
  InterruptionMonitor::instance().interrupt();  // e.g. interruptExecution before any run
  orvtest::RecordingJobManager manager;
  ComputeClientAPI::setManager(&manager);
  ComputeClientAPI::setUseSCM(true);
  ComputeClientAPI::JMJobStarted();
  // This use falls inside a managed run, but the instance was first used before there was a
  // manager, so it must not register now.
  InterruptionMonitor::instance().reset();
  ComputeClientAPI::JMJobShutdown();
  ComputeClientAPI::setManager(nullptr);
  // Compared after the shutdown, so the list covers the whole run.
  EXPECT_THAT(manager.calls(), ::testing::ElementsAre("jobStarted", "jobShutdown"));
}

}  // namespace
