/*
 * Checks that a stopwatch calls its callback once with a time that is not negative, whether it is
 * stopped twice or leaves its scope through an exception.
 */
#include "Solver/Stopwatch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using ORVELKASTOSolver::Stopwatch;

namespace {

TEST(Stopwatch, ReportsExactlyOnce) {
  std::vector<std::int64_t> reports;
  {
    Stopwatch stopwatch([&reports](std::int64_t ms) { reports.push_back(ms); });
    stopwatch.stop();
    stopwatch.stop();
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_GE(reports[0], 0);
}

TEST(Stopwatch, ReportsWhenWorkEndsByAnException) {
  int reports = 0;
  try {
    Stopwatch stopwatch([&reports](std::int64_t) { ++reports; });
    throw std::runtime_error("phase failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(reports, 1);
}

TEST(Stopwatch, ThrowingCallbackAtStopIsNotCalledAgainOnDestruction) {
  int calls = 0;
  {
    Stopwatch stopwatch([&calls](std::int64_t) {
      ++calls;
      throw std::runtime_error("report failed");
    });
    // The callback's exception reaches the caller of stop(); the count after the scope shows that
    // the destructor stayed quiet.
    EXPECT_THROW(stopwatch.stop(), std::runtime_error);
  }
  EXPECT_EQ(calls, 1);
}

}  // namespace
