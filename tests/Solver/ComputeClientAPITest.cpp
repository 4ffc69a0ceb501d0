/*
 * Pins down the static bridge between the solver and the job manager that runs it in the cloud.
 * Calls are passed on only while a manager is registered, its use is switched on and, for most of
 * them, a job is started and not yet shut down; otherwise they are dropped silently. A recording
 * manager notes what arrives, and the tests compare that list in order. Registration, switch and
 * job state are static, so they outlast a test and the fixture has to reset them.
 */
#include "Solver/ComputeClientAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/ForegroundTaskQueue.h"
#include "diagnostics/Log.h"
#include "tests/support/RecordingJobManager.h"
#include "tests/support/TempFolder.h"

using ORVELKASTOSolver::ComputeClientAPI;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every bridge call a run can make, in a run's order.
void callEverything() {
  // Has to come first, because the bridge drops the calls below while no job is started.
  ComputeClientAPI::JMJobStarted();
  ComputeClientAPI::JMCancelCB([] {});
  ComputeClientAPI::JMResultsAvailable(false);
  ComputeClientAPI::JMSetProgress(7);
  ComputeClientAPI::JMSetProgress(50, {0, 100});
  ComputeClientAPI::JMSetError(2, "failed");
  ComputeClientAPI::JMLogMessage("a line", 6);
  ComputeClientAPI::JMLogAnalyticsEvent("event", "{}");
  ComputeClientAPI::JMJobSucceeded();
  ComputeClientAPI::JMJobShutdown();
}

class ComputeClientAPITest : public ::testing::Test {
 protected:
  // Shuts the job down while the manager is still registered, then removes the pointer before the
  // manager member is destroyed. Otherwise the static bridge would keep a dangling pointer into
  // the next test.
  ~ComputeClientAPITest() override {
    ComputeClientAPI::JMJobShutdown();
    ComputeClientAPI::setUseSCM(false);
    ComputeClientAPI::setManager(nullptr);
  }

  // The manager in use and its job started, as inside a cloud run.
  void startJob() {
    ComputeClientAPI::setManager(&manager);
    ComputeClientAPI::setUseSCM(true);
    ComputeClientAPI::JMJobStarted();
    manager.clear();
  }

  orvtest::RecordingJobManager manager;
};

TEST_F(ComputeClientAPITest, ManagerHearsNothingUnlessRegisteredAndInUse) {
  struct Case {
    bool registered;
    bool useSCM;
  };
  // Covers the combinations in which one of the two conditions is missing. The later cases
  // register nullptr, so the pointer to a manager destroyed at the end of a pass is replaced
  // before the next calls.
  for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "registered " << c.registered << " useSCM " << c.useSCM);
    orvtest::RecordingJobManager other;
    other.recordLogLines = true;
    // A start time and a production name are supplied, so the 0 and false expected below can only
    // mean that the manager was not asked.
    other.startMs = 1'700'000'000'000;
    other.environment = "production";
    // The manager that is not registered still must not be called.
    ComputeClientAPI::setManager(c.registered ? &other : nullptr);
    ComputeClientAPI::setUseSCM(c.useSCM);
    callEverything();
    EXPECT_EQ(ComputeClientAPI::jobStartTime(), 0);
    EXPECT_FALSE(ComputeClientAPI::isProductionEnvironment());
    EXPECT_THAT(other.calls(), IsEmpty());
  }
}

TEST_F(ComputeClientAPITest, CallsBeforeTheJobStartsOrAfterItsShutdownAreDropped) {
  ComputeClientAPI::setManager(&manager);
  ComputeClientAPI::setUseSCM(true);
  // Neither this call nor the shutdown after it arrives, as no job is open yet. Of the two starts
  // that follow, only the first is passed on.
  ComputeClientAPI::JMResultsAvailable(true);
  ComputeClientAPI::JMJobShutdown();
  ComputeClientAPI::JMJobStarted();
  ComputeClientAPI::JMJobStarted();
  ComputeClientAPI::JMSetProgress(3);
  ComputeClientAPI::JMJobShutdown();
  ComputeClientAPI::JMSetProgress(4);
  ComputeClientAPI::JMJobSucceeded();
  EXPECT_THAT(manager.calls(), ElementsAre("jobStarted", "setProgress 3", "jobShutdown"));
}

TEST_F(ComputeClientAPITest, PlainProgressAboveTheScaleIsSentAsHundred) {
  ComputeClientAPI::setManager(&manager);
  ComputeClientAPI::setUseSCM(true);
  ComputeClientAPI::JMJobStarted();
  ComputeClientAPI::JMSetProgress(100);
  ComputeClientAPI::JMSetProgress(101);
  // 70000 does not fit 16 bits and would wrap to 4464 if it were narrowed before being limited, so
  // the limit has to be applied to the full value.
  ComputeClientAPI::JMSetProgress(70000);
  EXPECT_THAT(manager.calls(),
              ElementsAre("jobStarted", "setProgress 100", "setProgress 100", "setProgress 100"));
}

TEST_F(ComputeClientAPITest, SecondRunStartsTheJobAgain) {
  ComputeClientAPI::setManager(&manager);
  // A shutdown must leave the bridge ready for another start; if the started mark survived it, the
  // second "jobStarted" would be swallowed as a repeat.
  for (int run = 0; run < 2; ++run) {
    ComputeClientAPI::setUseSCM(true);
    ComputeClientAPI::JMJobStarted();
    ComputeClientAPI::JMJobShutdown();
  }
  EXPECT_THAT(manager.calls(), ElementsAre("jobStarted", "jobShutdown", "jobStarted", "jobShutdown"));
}

// On the run's main thread each call is framed by its START/END lines, which reach the manager as
// debug log lines around the call itself.
TEST_F(ComputeClientAPITest, RecordsEveryCallInOrderWithItsScopeLines) {
  orvtest::TempFolder folder("bridge");
  ORVELKASTOSolver::openLogFile(folder.path(), false);
  // Marks this thread as the run's main thread, which the scope lines depend on. It is cleared
  // again after the calls because the queue is a process-wide object.
  ORVELKASTOSolver::ForegroundTaskQueue::instance().setMainThread();
  manager.recordLogLines = true;
  ComputeClientAPI::setManager(&manager);
  ComputeClientAPI::setUseSCM(true);
  callEverything();
  ORVELKASTOSolver::ForegroundTaskQueue::instance().clearMainThread();
  ORVELKASTOSolver::closeLogFile();

  auto framed = [](const std::string& name, const std::string& call) {
    return std::vector<std::string>{"log debug START ComputeClientAPI::" + name, call,
                                    "log debug END ComputeClientAPI::" + name};
  };
  // The job start appears without scope lines at the manager, and so does the plain log message
  // further down. The other calls of the sequence are framed.
  std::vector<std::string> expected = {"jobStarted"};
  for (const auto& part : {framed("JMCancelCB", "setCancelCallback"),
                           framed("JMResultsAvailable", "resultsAvailable false"),
                           framed("JMSetProgress", "setProgress 7"),
                           framed("JMSetProgress", "setProgress 50"),
                           framed("JMSetError", "setError 2 failed"),
                           {"log information a line"},
                           framed("JMLogAnalyticsEvent", "logAnalyticsEvent event {}"),
                           framed("JMJobSucceeded", "jobSucceeded")}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  // The shutdown's END line comes after the job ended, so it stays in the log file only.
  expected.insert(expected.end(), {"log debug START ComputeClientAPI::JMJobShutdown", "jobShutdown"});
  // Compares the whole list, so an extra, missing or reordered entry fails, log lines included.
  EXPECT_EQ(manager.calls(), expected);

  const std::string text = orvtest::readFile(folder / "ORVELKASTOSolver.out");
  EXPECT_THAT(text, ::testing::HasSubstr("] START ComputeClientAPI::JMSetError\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("] END ComputeClientAPI::JMSetError\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("] END ComputeClientAPI::JMJobShutdown\n"));
}

TEST_F(ComputeClientAPITest, LogLinesReachTheManagerWithTheirSeverity) {
  orvtest::TempFolder folder("bridge-log");
  ORVELKASTOSolver::openLogFile(folder.path(), false);
  startJob();
  manager.recordLogLines = true;
  // The number given to log() is on another scale than the severity of JMLogMessage: 9 arrives
  // here as a warning, while JMLogMessage treats 9 as out of range. std::endl completes the line,
  // and the manager gets it without the newline.
  ORVELKASTOSolver::log(9) << "careful" << std::endl;
  ORVELKASTOSolver::log(1) << "plain" << std::endl;
  ComputeClientAPI::JMJobShutdown();
  ORVELKASTOSolver::log(1) << "after the job" << std::endl;
  ORVELKASTOSolver::closeLogFile();
  EXPECT_THAT(manager.calls(), ElementsAre("log warning careful", "log information plain", "jobShutdown"));
}

TEST_F(ComputeClientAPITest, SeverityOutsideTheTableIsSentAsInformation) {
  startJob();
  manager.recordLogLines = true;
  ComputeClientAPI::JMLogMessage("low", -1);
  ComputeClientAPI::JMLogMessage("high", 9);
  // 8 is still a valid severity, which shows that the fallback to information begins right above
  // it, at 9.
  ComputeClientAPI::JMLogMessage("trace", 8);
  EXPECT_THAT(manager.calls(), ElementsAre("log information low", "log information high", "log trace trace"));
}

TEST(ComputeClientAPIProgress, ValueInRangeIsTruncatedTowardZeroAndKeptWithinTheScale) {
  struct Case {
    unsigned percent;
    std::pair<int, int> range;
    unsigned short expected;
  };
  // The result is first + percent * (second - first) / 100: 5 in {5, 95} gives 5 + 4.5 = 9.5, cut
  // to 9. The percent is limited to 100 before it is mapped, since 250 in {5, 95} gives 95;
  // limiting just the result would turn 230 into 100. The value 4294967295 would overflow a 32-bit
  // product if it were multiplied first.
  const Case cases[] = {
      {5, {5, 95}, 9},
      {100, {5, 95}, 95},
      {0, {5, 95}, 5},
      {50, {0, 100}, 50},
      {33, {0, 10}, 3},
      {99, {0, 100}, 99},
      {50, {10, 0}, 5},  // a falling range truncates toward zero too
      // The manager's scale is 0..100 whatever the percent or the range.
      {100, {0, 100000}, 100},
      {250, {5, 95}, 95},
      {4294967295u, {5, 95}, 95},
      {50, {-200, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeClientAPI::progressInRange(c.percent, c.range), c.expected)
        << c.percent << " in {" << c.range.first << ", " << c.range.second << "}";
  }
}

TEST_F(ComputeClientAPITest, JobStartTimeDropsTheMillisecondsAndDeletesTheJob) {
  ComputeClientAPI::setManager(&manager);
  ComputeClientAPI::setUseSCM(true);  // no started job needed
  manager.startMs = 1'700'000'000'999;
  // 1,700,000,000,999 ms is cut to 1,700,000,000 s and then multiplied by ten million ticks per
  // second. The 999 ms must not show up in the lower digits.
  EXPECT_EQ(ComputeClientAPI::jobStartTime(), 17'000'000'000'000'000);
  // The caller owns the job object that the manager hands out, so each query has to delete it.
  EXPECT_EQ(manager.jobsDeleted, 1);
}

TEST_F(ComputeClientAPITest, ManagerWithoutCurrentJobMeansNoJob) {
  ComputeClientAPI::setManager(&manager);
  ComputeClientAPI::setUseSCM(true);
  manager.hasJob = false;
  EXPECT_EQ(ComputeClientAPI::jobStartTime(), 0);
  EXPECT_FALSE(ComputeClientAPI::isProductionEnvironment());
  // Both queries ask the manager afresh, and a null job is taken as the answer without being used
  // or deleted.
  EXPECT_THAT(manager.calls(), ElementsAre("currentJob", "currentJob"));
}

TEST_F(ComputeClientAPITest, ProductionEnvironmentIsAnExactNameOfTheBuildList) {
  ComputeClientAPI::setManager(&manager);
  ComputeClientAPI::setUseSCM(true);
  struct Case {
    const char* environment;
    bool production;
  };
  // The comparison is exact: upper case and a trailing blank both fail, and a null name counts as
  // not production instead of being read.
  for (const Case c :
       {Case{"production", true}, Case{"prod", true}, Case{"Production", false}, Case{"production ", false},
        Case{"staging", false}, Case{"", false}, Case{nullptr, false}}) {
    manager.environment = c.environment;
    EXPECT_EQ(ComputeClientAPI::isProductionEnvironment(), c.production)
        << (c.environment != nullptr ? c.environment : "(null)");
  }
  // One deletion for each of the seven cases, including those with an empty or null name.
  EXPECT_EQ(manager.jobsDeleted, 7);
}

TEST_F(ComputeClientAPITest, CancelCallbackRunsTheKeptFunctionFromTheManagersThread) {
  ComputeClientAPI::invokeCancelFunction();  // nothing kept yet: nothing happens
  startJob();
  int cancelled = 0;
  ComputeClientAPI::JMCancelCB([&cancelled] { ++cancelled; });
  ASSERT_NE(manager.cancelCallback, nullptr);
  std::thread managerThread(manager.cancelCallback);
  // The join orders the callback's write before the read below, so a plain int is enough even
  // though another thread changes it.
  managerThread.join();
  EXPECT_EQ(cancelled, 1);
}

TEST_F(ComputeClientAPITest, ManagerExceptionPassesThroughAndTheScopeStillEnds) {
  class ThrowingManager : public orvtest::RecordingJobManager {
   public:
    void resultsAvailable(bool) override { throw std::runtime_error("manager down"); }
  } thrower;
  orvtest::TempFolder folder("bridge-throw");
  ORVELKASTOSolver::openLogFile(folder.path(), false);
  ORVELKASTOSolver::ForegroundTaskQueue::instance().setMainThread();
  ComputeClientAPI::setManager(&thrower);
  ComputeClientAPI::setUseSCM(true);
  ComputeClientAPI::JMJobStarted();
  // The exception is not swallowed by the bridge. The END line checked at the bottom is written
  // while the stack unwinds.
  EXPECT_THROW(ComputeClientAPI::JMResultsAvailable(true), std::runtime_error);
  ComputeClientAPI::JMJobShutdown();
  // Needed before the test body ends: the manager is a local and is gone by the time the fixture's
  // destructor shuts the job down.
  ComputeClientAPI::setManager(nullptr);
  ORVELKASTOSolver::ForegroundTaskQueue::instance().clearMainThread();
  ORVELKASTOSolver::closeLogFile();
  EXPECT_THAT(orvtest::readFile(folder / "ORVELKASTOSolver.out"),
              ::testing::HasSubstr("] END ComputeClientAPI::JMResultsAvailable\n"));
}

}  // namespace
