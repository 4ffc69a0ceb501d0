/*
 * Drives an alarm that runs a callback on its own thread once a deadline in absolute time ticks is
 * reached, and the job cancellation built on top of it. The direct tests pass callbacks that
 * report through promises or atomics, which are declared before the alarm so that they outlive its
 * thread. The fixture tests arm the cancellation, then read its effect from the process-wide
 * interruption monitor and from the log file, which has to be closed before it is read.
 */
#include "Solver/AlarmClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "Solver/ComputeClientAPI.h"
#include "Solver/InterruptionMonitor.h"
#include "Solver/TimeTicks.h"
#include "diagnostics/Log.h"
#include "tests/support/RecordingJobManager.h"
#include "tests/support/TempFolder.h"

using ORVELKASTOSolver::AlarmClock;
using ORVELKASTOSolver::currentTimeTicks;
using ORVELKASTOSolver::kTicksPerSecond;
using namespace std::chrono_literals;

namespace {

// Upper limit for a wait, not an expected duration: a passing test goes on as soon as the event
// occurs, and a slow machine still has time to get there.
constexpr auto kBound = 30s;

TEST(AlarmClock, DeadlineInThePastActsAtOnceOnTheAlarmThread) {
  std::promise<std::thread::id> acted;
  auto future = acted.get_future();
  AlarmClock alarm(currentTimeTicks() - kTicksPerSecond,
                   [&acted] { acted.set_value(std::this_thread::get_id()); });
  // This must be an ASSERT: if the action did not run, get() below would block for good instead of
  // failing the test.
  ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(AlarmClock, ActsAtItsDeadline) {
  std::promise<void> acted;
  auto future = acted.get_future();
  AlarmClock alarm(currentTimeTicks() + kTicksPerSecond / 10, [&acted] { acted.set_value(); });
  EXPECT_EQ(future.wait_for(kBound), std::future_status::ready);
}

TEST(AlarmClock, RunThatEndsBeforeTheDeadlineNeverActs) {
  std::atomic<int> actions{0};
  {
    AlarmClock alarm(currentTimeTicks() + 3600 * kTicksPerSecond, [&actions] { ++actions; });
  }  // destroyed long before its deadline: cancels and joins without waiting for it
  {
    // The deadline is 50 ms ahead and the sleep below lasts 200 ms, so the alarm would have acted
    // well inside this scope had cancel() not stopped it.
    AlarmClock alarm(currentTimeTicks() + kTicksPerSecond / 20, [&actions] { ++actions; });
    alarm.cancel();
    std::this_thread::sleep_for(200ms);  // past the deadline: a cancelled alarm stays silent
  }
  EXPECT_EQ(actions.load(), 0);
}

TEST(AlarmClock, DestructorWaitsForARunningAction) {
  std::promise<void> started;
  auto startedFuture = started.get_future();
  std::atomic<bool> finished{false};
  {
    AlarmClock alarm(currentTimeTicks(), [&] {
      started.set_value();
      std::this_thread::sleep_for(100ms);
      finished = true;
    });
    // Waits until the action is under way before the scope ends. Without this the destructor could
    // cancel the alarm before it acts, and the test would not reach the case it is about: a join
    // during the action's 100 ms sleep.
    ASSERT_EQ(startedFuture.wait_for(kBound), std::future_status::ready);
  }
  EXPECT_TRUE(finished.load());
}

TEST(AlarmClock, EmptyActionIsRefused) {
  EXPECT_THROW(AlarmClock(currentTimeTicks(), {}), std::invalid_argument);
}

class CancellationAlarm : public ::testing::Test {
 protected:
  CancellationAlarm() { ORVELKASTOSolver::openLogFile(folder.path(), false); }
  // Undoes the static bridge state while the manager member still exists; members are destroyed
  // only after this body.
  ~CancellationAlarm() override {
    ORVELKASTOSolver::ComputeClientAPI::JMJobShutdown();
    ORVELKASTOSolver::ComputeClientAPI::setUseSCM(false);
    ORVELKASTOSolver::ComputeClientAPI::setManager(nullptr);
    ORVELKASTOSolver::closeLogFile();
  }
  std::string logText() {
    ORVELKASTOSolver::closeLogFile();
    return orvtest::readFile(folder / "ORVELKASTOSolver.out");
  }

  orvtest::TempFolder folder{"alarm"};
  orvtest::RecordingJobManager manager;
};

// The deadline counts from the job manager's job start; this one lies in the past, so the alarm fires
// at once and interrupts the run.
TEST_F(CancellationAlarm, CountsFromTheJobStartAndInterruptsTheRun) {
  ORVELKASTOSolver::ComputeClientAPI::setManager(&manager);
  ORVELKASTOSolver::ComputeClientAPI::setUseSCM(true);
  // Adding the 3600 s passed below gives 12:30:00Z, the time expected in the log line.
  manager.startMs = 1'714'563'000'000;  // 2024-05-01T11:30:00Z
  ORVELKASTOSolver::InterruptionMonitor& monitor = ORVELKASTOSolver::InterruptionMonitor::instance();
  auto alarm = ORVELKASTOSolver::armCancellationAlarm(3600);
  const auto giveUp = std::chrono::steady_clock::now() + kBound;
  while (monitor.state() == ORVELKASTOSolver::InterruptionMonitor::kNotInterrupted &&
         std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(10ms);
  EXPECT_NE(monitor.state(), ORVELKASTOSolver::InterruptionMonitor::kNotInterrupted);
  // Destroying the alarm waits for its action to end, so the lines it logs are written before
  // logText() closes the log.
  alarm.reset();
  const std::string text = logText();
  EXPECT_THAT(text,
              ::testing::HasSubstr(
                  "] Setting cancellation alarm clock 3600s (at 2024-05-01T12:30:00Z) from job start.\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("] Alarm clock is cancelling the job\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("] Interruption signal received\n"));
}

TEST_F(CancellationAlarm, WithoutAJobItCountsFromNow) {
  // Rounded down because the log shows whole seconds. If arming starts at 100.7 s and ends at
  // 101.2 s, the loop below tries 100, 101 and 102 s as the base time, and one of them has to
  // match.
  const std::int64_t before = currentTimeTicks() / kTicksPerSecond * kTicksPerSecond;
  auto alarm = ORVELKASTOSolver::armCancellationAlarm(7200);
  const std::int64_t after = currentTimeTicks();
  alarm.reset();
  EXPECT_EQ(ORVELKASTOSolver::InterruptionMonitor::instance().state(),
            ORVELKASTOSolver::InterruptionMonitor::kNotInterrupted);
  const std::string text = logText();
  bool found = false;
  for (std::int64_t t = before; t <= after + kTicksPerSecond; t += kTicksPerSecond) {
    const std::string line = "Setting cancellation alarm clock 7200s (at " +
                             ORVELKASTOSolver::formatUtcTimestamp(t + 7200 * kTicksPerSecond) +
                             ") from job start.";
    found = found || text.find(line) != std::string::npos;
  }
  EXPECT_TRUE(found) << text;
}

}  // namespace
