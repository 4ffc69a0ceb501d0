// Work split among the calling thread and helpers: every part runs once, part 0 on the calling thread
// and the others at the same time on helpers, or on the calling thread after part 0 where the system
// refuses their helper; helpers that wait on a queue end when their group stops them.
#include "diagnostics/HelperThreads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "diagnostics/WorkQueue.h"
#include "tests/support/RefusedThreads.h"
#include "tests/support/WaitUntil.h"

namespace ORVELKASTOSolver {
namespace {

using namespace std::chrono_literals;

// The parts that ran, in the order they began, and the thread each ran on.
struct Runs {
  std::mutex mutex;
  std::vector<std::size_t> parts;
  std::map<std::size_t, std::thread::id> threads;

  void add(std::size_t part) {
    const std::lock_guard<std::mutex> lock(mutex);
    parts.push_back(part);
    threads[part] = std::this_thread::get_id();
  }
};

TEST(HelperThreadsTest, EveryPartRunsOnceOnItsOwnThreadOrAfterPartZero) {
  const std::thread::id caller = std::this_thread::get_id();
  for (const bool refused : {false, true}) {
    for (const std::size_t threads : {0, 1, 2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + (refused ? " threads, helpers refused" : " threads"));
      const std::size_t parts = std::max<std::size_t>(threads, 1);
      Runs runs;
      // Each part also takes pieces from one supply, as the loaders' parts do.
      constexpr std::size_t kPieces = 1000;
      std::vector<std::atomic<int>> taken(kPieces);
      std::atomic<std::size_t> next{0};
      std::atomic<std::size_t> started{0};
      std::atomic<std::size_t> metTheOthers{0};
      {
        std::optional<orvtest::RefusedThreads> refusal;
        if (refused) {
          ASSERT_TRUE(refusal.emplace().held());
        }
        runOnThreads(threads, [&](std::size_t part) {
          runs.add(part);
          ++started;
          // Helpers run beside part 0: each part sees every other one started.
          if (!refused && orvtest::waitUntil(60s, [&] { return started == parts; })) ++metTheOthers;
          for (std::size_t i = next++; i < kPieces; i = next++) ++taken[i];
        });
      }
      ASSERT_EQ(runs.parts.size(), parts);
      ASSERT_EQ(runs.threads.size(), parts);
      EXPECT_EQ(runs.threads[0], caller);
      EXPECT_TRUE(std::all_of(taken.begin(), taken.end(), [](const std::atomic<int>& n) { return n == 1; }));
      if (refused) {
        std::vector<std::size_t> inOrder(parts);
        for (std::size_t part = 0; part < parts; ++part) inOrder[part] = part;
        EXPECT_EQ(runs.parts, inOrder);
        for (const auto& [part, thread] : runs.threads) EXPECT_EQ(thread, caller) << part;
      } else {
        EXPECT_EQ(metTheOthers, parts);
        std::set<std::thread::id> helpers;
        for (const auto& [part, thread] : runs.threads) {
          if (part != 0) helpers.insert(thread);
        }
        EXPECT_EQ(helpers.size(), parts - 1);
        EXPECT_EQ(helpers.count(caller), 0u);
      }
    }
  }
}

TEST(HelperThreadsTest, HelpersTakeFromAQueueUntilTheirGroupStopsThem) {
  WorkQueue<int> queue;
  std::atomic<int> sum{0};
  Runs runs;
  {
    HelperThreads helpers(
        [&](std::size_t thread) {
          runs.add(thread);
          while (std::optional<int> item = queue.pop()) sum += *item;
        },
        [&] { queue.close(); });
    EXPECT_EQ(helpers.startUpTo(3), 3u);
    EXPECT_TRUE(helpers.startOne());
    EXPECT_EQ(helpers.size(), 4u);
    for (int i = 1; i <= 1000; ++i) ASSERT_TRUE(queue.push(i));
    // Going, the group closes the queue and waits for the helpers.
  }
  EXPECT_EQ(sum, 500500);
  EXPECT_THAT(runs.parts, testing::UnorderedElementsAre(1, 2, 3, 4));
}

TEST(HelperThreadsTest, OnceTheSystemRefusesAHelperNoMoreAreStarted) {
  Runs runs;
  HelperThreads helpers([&](std::size_t thread) { runs.add(thread); });
  EXPECT_EQ(helpers.startUpTo(2), 2u);
  {
    const orvtest::RefusedThreads refusal;
    ASSERT_TRUE(refusal.held());
    EXPECT_FALSE(helpers.startOne());
    EXPECT_EQ(helpers.startUpTo(5), 2u);
  }
  EXPECT_FALSE(helpers.startOne());
  EXPECT_EQ(helpers.startUpTo(5), 2u);
  helpers.join();
  EXPECT_THAT(runs.parts, testing::UnorderedElementsAre(1, 2));
}

}  // namespace
}  // namespace ORVELKASTOSolver
