// The work queue hands every item to one taker, in queue order, keeps its makers at most its bound
// ahead of its takers, and once closed refuses new items while its takers take what is left.
#include "diagnostics/WorkQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "diagnostics/HelperThreads.h"
#include "tests/support/WaitUntil.h"

namespace ORVELKASTOSolver {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kUnbounded = WorkQueue<int>::kUnbounded;

TEST(WorkQueueTest, EveryItemIsTakenOnceInQueueOrder) {
  struct Case {
    std::size_t bound;
    std::size_t wakeEvery;
    std::size_t takers;  // helpers; the queueing thread takes too once it has closed the queue
  };
  const Case cases[] = {{kUnbounded, 1, 0}, {kUnbounded, 1, 1}, {1, 1, 1},          {3, 1, 2},
                        {8, 4, 3},          {2, 4, 4},          {kUnbounded, 4, 1}, {4, 4, 7}};
  constexpr int kItems = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE("bound " + std::to_string(c.bound) + ", a wake for " + std::to_string(c.wakeEvery) + ", " +
                 std::to_string(c.takers) + " takers");
    WorkQueue<std::unique_ptr<int>> queue(c.bound, c.wakeEvery);
    std::vector<std::vector<int>> takenBy(c.takers + 1);
    const auto take = [&](std::size_t thread) {
      while (std::optional<std::unique_ptr<int>> item = queue.pop()) takenBy[thread].push_back(**item);
    };
    HelperThreads helpers(take, [&] { queue.close(); });
    ASSERT_EQ(helpers.startUpTo(c.takers), c.takers);
    for (int i = 0; i < kItems; ++i) ASSERT_TRUE(queue.push(std::make_unique<int>(i)));
    queue.close();
    take(0);
    helpers.join();
    std::vector<int> times(kItems);
    for (const std::vector<int>& taken : takenBy) {
      for (std::size_t i = 0; i < taken.size(); ++i) {
        ++times[taken[i]];
        if (i > 0) {
          EXPECT_LT(taken[i - 1], taken[i]);
        }
      }
    }
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(times[i], 1) << i;
  }
}

TEST(WorkQueueTest, TheMakerWaitsWhileTheQueueHoldsItsBound) {
  for (const std::size_t bound : {1, 3}) {
    SCOPED_TRACE(bound);
    WorkQueue<std::size_t> queue(bound, 2);
    constexpr std::size_t kItems = 50;
    std::atomic<std::size_t> queued{0};
    HelperThreads maker(
        [&](std::size_t) {
          for (std::size_t i = 0; i < kItems && queue.push(i); ++i) ++queued;
          // The last items may lie queued without a wake until then.
          queue.close();
        },
        [&] { queue.close(); });
    ASSERT_EQ(maker.startUpTo(1), 1u);
    ASSERT_TRUE(orvtest::waitUntil(60s, [&] { return queued >= bound; }));
    for (std::size_t taken = 0; taken < kItems; ++taken) {
      // Every item queued so far is taken here, on this thread alone.
      ASSERT_LE(queued, taken + bound);
      ASSERT_EQ(queue.pop(), std::optional<std::size_t>(taken));
    }
    maker.join();
    EXPECT_EQ(queued, kItems);
  }
}

TEST(WorkQueueTest, AClosedQueueRefusesItemsAndItsTakersTakeWhatIsLeft) {
  WorkQueue<std::shared_ptr<int>> queue(2);
  const auto item = std::make_shared<int>(7);
  ASSERT_TRUE(queue.push(item));
  ASSERT_TRUE(queue.push(item));
  // A maker waiting for room, and one that comes after the close, are refused; their item is dropped.
  std::optional<bool> waited;
  HelperThreads maker([&](std::size_t) { waited = queue.push(item); });
  ASSERT_EQ(maker.startUpTo(1), 1u);
  queue.close();
  maker.join();
  EXPECT_EQ(waited, std::optional<bool>(false));
  EXPECT_FALSE(queue.push(item));
  EXPECT_EQ(item.use_count(), 3);
  EXPECT_EQ(queue.pop(), item);
  EXPECT_EQ(queue.pop(), item);
  EXPECT_EQ(queue.pop(), std::nullopt);
  EXPECT_EQ(item.use_count(), 1);

  // Takers waiting on an empty queue get nothing once it is closed.
  WorkQueue<int> empty;
  std::atomic<int> got{0};
  HelperThreads takers([&](std::size_t) { got += empty.pop() ? 1 : 0; });
  ASSERT_EQ(takers.startUpTo(3), 3u);
  empty.close();
  takers.join();
  EXPECT_EQ(got, 0);
}

}  // namespace
}  // namespace ORVELKASTOSolver
