/*
 * Checks that a log scope writes a START and an END line at debug severity around its body, and
 * that on a worker thread both lines wait in the foreground queue until the main thread runs it.
 * Each test has the log open in its own folder and compares the file's text or the lines the
 * recorder received. Setting the main thread is what makes scopes count: without it they leave no
 * lines at all.
 */
#include "diagnostics/LogScope.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "diagnostics/ForegroundTaskQueue.h"
#include "diagnostics/Log.h"
#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

using orvtest::LoggedLine;
using orvtest::loggedLines;
using orvtest::maskTimestamps;

class LogScopeTest : public ::testing::Test {
 protected:
  orvtest::TempFolder folder{"logscope"};
  ForegroundTaskQueue& queue = ForegroundTaskQueue::instance();

  void SetUp() override {
    orvtest::clearLoggedLines();
    setLogLineHandler(&orvtest::recordLogLine);
    openLogFile(folder.path(), false);
  }
  void TearDown() override {
    // The queue is one instance shared by the tests, so whatever a test left in it is run here,
    // while this test's log is still open.
    queue.setMainThread();
    queue.runPending();
    queue.clearMainThread();
    closeLogFile();
    setLogLineHandler(nullptr);
  }
  std::string fileText() const { return orvtest::readFile(folder / "ORVELKASTOSolver.out"); }
};

TEST_F(LogScopeTest, MainThreadScopeWritesDebugLinesAroundItsBody) {
  queue.setMainThread();
  {
    LogScope scope("Solver::run");
    log(1) << "inside" << std::endl;
  }
  EXPECT_EQ(maskTimestamps(fileText()), "[T] START Solver::run\n[T] inside\n[T] END Solver::run\n");
  EXPECT_EQ(loggedLines(),
            (std::vector<LoggedLine>{
                {"START Solver::run", "debug"}, {"inside", "information"}, {"END Solver::run", "debug"}}));
}

TEST_F(LogScopeTest, WorkerScopeLinesAppearOnlyWhenMainThreadRunsTheQueue) {
  queue.setMainThread();
  std::thread worker([] { LogScope scope("ComputeClientAPI::JMSetProgress"); });
  worker.join();
  log(1) << "main line" << std::endl;
  // The worker has ended, yet its two lines are still queued, so they come after "main line"
  // although the scope ran first.
  EXPECT_EQ(loggedLines(), (std::vector<LoggedLine>{{"main line", "information"}}));
  queue.runPending();
  EXPECT_EQ(
      maskTimestamps(fileText()),
      "[T] main line\n[T] START ComputeClientAPI::JMSetProgress\n[T] END ComputeClientAPI::JMSetProgress\n");
  EXPECT_EQ(loggedLines(), (std::vector<LoggedLine>{{"main line", "information"},
                                                    {"START ComputeClientAPI::JMSetProgress", "debug"},
                                                    {"END ComputeClientAPI::JMSetProgress", "debug"}}));
}

TEST_F(LogScopeTest, ScopesOutsideARunProduceNoLines) {
  { LogScope scope("outside on this thread"); }
  std::thread worker([] { LogScope scope("outside on a worker"); });
  worker.join();
  // Set only after both scopes have ended, so running the queue shows that nothing was kept for
  // later.
  queue.setMainThread();
  queue.runPending();
  EXPECT_EQ(fileText(), "");
  EXPECT_TRUE(loggedLines().empty());
}

TEST_F(LogScopeTest, EndLineIsWrittenWhenTheBodyThrows) {
  queue.setMainThread();
  try {
    LogScope scope("failing");
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(maskTimestamps(fileText()), "[T] START failing\n[T] END failing\n");
}

}  // namespace
}  // namespace ORVELKASTOSolver
