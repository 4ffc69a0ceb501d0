/*
 * Checks that tasks posted from any thread run only on the thread registered as main, in posting
 * order, and that final tasks end posting for good. All tests share one process-wide queue, so the
 * fixture drains it and unregisters the main thread after each test. Worker threads are joined
 * before the checks, which makes the order of posts fixed. Tests that close posting or depend on
 * process exit run in a child process, where the lasting change cannot reach the others.
 */
#include "diagnostics/ForegroundTaskQueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ORVELKASTOSolver {
namespace {

// Joining before returning means every post made in the body is complete when the caller checks
// the queue, and lets the body capture the caller's locals by reference. An exception must not
// leave the body, since one escaping a std::thread ends the process.
void onWorker(const std::function<void()>& body) {
  std::thread worker(body);
  worker.join();
}

class ForegroundTaskQueueTest : public ::testing::Test {
 protected:
  ForegroundTaskQueue& queue = ForegroundTaskQueue::instance();

  void TearDown() override {
    // Leave the process-wide queue empty and without a main thread for the next test.
    queue.setMainThread();
    // A leftover task may throw; swallowing that lets clearMainThread still run.
    try {
      queue.runPending();
    } catch (...) {
    }
    queue.clearMainThread();
  }
};

TEST_F(ForegroundTaskQueueTest, WorkerTaskRunsOnMainThreadOnlyInRunPending) {
  queue.setMainThread();
  const std::thread::id main = std::this_thread::get_id();
  std::vector<std::thread::id> ranOn;
  onWorker([&] { queue.post([&] { ranOn.push_back(std::this_thread::get_id()); }); });
  EXPECT_TRUE(ranOn.empty());
  EXPECT_TRUE(queue.hasPending());
  queue.runPending();
  // Comparing with a one-element list checks both the thread and that the task ran exactly once.
  EXPECT_EQ(ranOn, std::vector<std::thread::id>{main});
  EXPECT_FALSE(queue.hasPending());
}

TEST_F(ForegroundTaskQueueTest, MainThreadPostRunsAtOnceAfterQueuedTasks) {
  queue.setMainThread();
  std::vector<std::string> order;
  onWorker([&] {
    queue.post([&] { order.push_back("A"); });
    queue.post([&] { order.push_back("B"); });
  });
  // This post first drains A and B, then runs C before returning, so no runPending call is needed.
  queue.post([&] { order.push_back("C"); });
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(queue.hasPending());
}

// Relies on no main thread being registered at the start, which TearDown ensures after each
// earlier fixture test.
TEST_F(ForegroundTaskQueueTest, WithoutMainThreadNothingRunsOrQueues) {
  int runs = 0;
  queue.post([&] { ++runs; });
  onWorker([&] { queue.post([&] { ++runs; }); });
  EXPECT_FALSE(queue.hasPending());
  queue.runPending();
  EXPECT_EQ(runs, 0);
  // Nothing was kept for a later run either.
  queue.setMainThread();
  EXPECT_FALSE(queue.hasPending());
  queue.runPending();
  EXPECT_EQ(runs, 0);
}

TEST_F(ForegroundTaskQueueTest, TasksQueuedDuringRunSurviveClearMainThread) {
  queue.setMainThread();
  int runs = 0;
  onWorker([&] { queue.post([&] { ++runs; }); });
  // Clearing the main thread hides the queued task but does not discard it: hasPending reports
  // false and runPending does nothing until a main thread is set again.
  queue.clearMainThread();
  EXPECT_FALSE(queue.hasPending());
  queue.runPending();
  EXPECT_EQ(runs, 0);
  queue.setMainThread();
  EXPECT_TRUE(queue.hasPending());
  queue.runPending();
  EXPECT_EQ(runs, 1);
}

TEST_F(ForegroundTaskQueueTest, RunPendingOnAnotherThreadDoesNothing) {
  queue.setMainThread();
  int runs = 0;
  onWorker([&] { queue.post([&] { ++runs; }); });
  // The call from a non-main thread must neither run the task nor drop it, so the later call on
  // the main thread still brings runs to 1.
  onWorker([&] { queue.runPending(); });
  EXPECT_EQ(runs, 0);
  queue.runPending();
  EXPECT_EQ(runs, 1);
}

TEST_F(ForegroundTaskQueueTest, TasksPostedWhileRunningRunInTheSameCall) {
  queue.setMainThread();
  std::vector<std::string> order;
  // While A runs, the queue holds B. The inner worker appends its task behind B, then the nested
  // post drains B and worker before running its own task, all inside A's call.
  onWorker([&] {
    queue.post([&] {
      order.push_back("A");
      // A worker posting while the main thread runs the queue.
      onWorker([&] { queue.post([&] { order.push_back("worker"); }); });
      // The main thread posting from inside a task runs the rest of the queue, then its task.
      queue.post([&] { order.push_back("nested"); });
    });
    queue.post([&] { order.push_back("B"); });
  });
  queue.runPending();
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "worker", "nested"}));
  EXPECT_FALSE(queue.hasPending());
}

TEST_F(ForegroundTaskQueueTest, ThrowingTaskLeavesTheRestQueued) {
  queue.setMainThread();
  std::vector<std::string> order;
  onWorker([&] {
    queue.post([&] {
      order.push_back("A");
      throw std::runtime_error("task failed");
    });
    queue.post([&] { order.push_back("B"); });
  });
  // The exception reaches the caller of runPending. The throwing task has already left the queue,
  // so the second call starts at B and does not repeat A.
  EXPECT_THROW(queue.runPending(), std::runtime_error);
  EXPECT_EQ(order, std::vector<std::string>{"A"});
  EXPECT_TRUE(queue.hasPending());
  queue.runPending();
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));
}

TEST_F(ForegroundTaskQueueTest, EmptyTaskRaisesBadFunctionCallWhenRun) {
  queue.setMainThread();
  // Posting an empty task is accepted; the error appears only when it is called, and by then it is
  // off the queue.
  onWorker([&] { queue.post(ForegroundTaskQueue::Task()); });
  EXPECT_THROW(queue.runPending(), std::bad_function_call);
  EXPECT_FALSE(queue.hasPending());
}

// Closing posting lasts for the rest of the process, so these run in a child process of their own. The
// body returns an empty text on success, else what went wrong.
void expectInChild(const std::function<std::string()>& body) {
  // The child reports through its exit code. std::_Exit skips exit handlers and static
  // destructors, so tasks still queued cannot run late and affect the result; it need not flush
  // streams either, hence the explicit fflush.
  EXPECT_EXIT(
      {
        const std::string failure = body();
        if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
        std::fflush(stderr);
        std::_Exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Each item gets a trailing semicolon, so A and B give "A;B;" and an empty list gives an empty
// text.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += item + ";";
  return text;
}

TEST(ForegroundTaskQueueFinalTest, PostFinalOnMainThreadDropsQueueAndRunsFinalTasksInOrder) {
  // The threadsafe style starts the child by running the test binary afresh instead of continuing
  // from a bare fork, which suits tests that use threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  expectInChild([] {
    ForegroundTaskQueue& queue = ForegroundTaskQueue::instance();
    queue.setMainThread();
    std::vector<std::string> order;
    onWorker([&] { queue.post([&] { order.push_back("stale"); }); });
    // The stale task is dropped, and both final tasks have run by the time this call returns.
    queue.postFinal({[&] { order.push_back("final1"); }, [&] { order.push_back("final2"); }});
    if (joined(order) != "final1;final2;") return "final tasks: " + joined(order);
    // Posting is now closed, so a late task is neither run at once on the main thread nor queued
    // from a worker.
    queue.post([&] { order.push_back("late main"); });
    onWorker([&] { queue.post([&] { order.push_back("late worker"); }); });
    queue.runPending();
    if (queue.hasPending()) return std::string("late post was queued");
    if (joined(order) != "final1;final2;") return "after close: " + joined(order);
    return std::string();
  });
}

TEST(ForegroundTaskQueueFinalTest, PostFinalOnWorkerQueuesFinalTasksForMainThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  expectInChild([] {
    ForegroundTaskQueue& queue = ForegroundTaskQueue::instance();
    queue.setMainThread();
    std::vector<std::string> order;
    // Of the three tasks only the final one remains: postFinal discards stale, and the closed
    // queue refuses late. The final task waits for runPending because the caller is not the main
    // thread.
    onWorker([&] {
      queue.post([&] { order.push_back("stale"); });
      queue.postFinal({[&] { order.push_back("final"); }});
      queue.post([&] { order.push_back("late"); });
    });
    if (!order.empty()) return "ran on the worker: " + joined(order);
    if (!queue.hasPending()) return std::string("final task not queued");
    queue.runPending();
    if (joined(order) != "final;") return "ran: " + joined(order);
    return std::string();
  });
}

TEST(ForegroundTaskQueueFinalTest, PostFinalWithoutMainThreadChangesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  expectInChild([] {
    ForegroundTaskQueue& queue = ForegroundTaskQueue::instance();
    int finals = 0;
    // With no main thread the final task is dropped and posting stays open, which the ordinary
    // post below proves by running at once.
    queue.postFinal({[&] { ++finals; }});
    queue.setMainThread();
    int runs = 0;
    queue.post([&] { ++runs; });
    if (finals != 0) return std::string("final task ran");
    if (runs != 1) return std::string("posting was closed");
    return std::string();
  });
}

TEST(ForegroundTaskQueueFinalTest, QueuedTasksRunAtExitOnTheMainThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs the exit handlers, unlike std::_Exit, and nothing here calls runPending. The
  // exit code is 0 either way, so the text matched on the child's stderr is what shows the task
  // ran.
  EXPECT_EXIT(
      {
        ForegroundTaskQueue& queue = ForegroundTaskQueue::instance();
        queue.setMainThread();
        onWorker([&] { queue.post([] { std::fprintf(stderr, "ran at exit\n"); }); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "ran at exit");
}

}  // namespace
}  // namespace ORVELKASTOSolver
