// The progress plan for each refinement-step count, the walk of a normal solve through the top-text
// codes, overall percent and refinement cycle, and the log lines of unusual orders.
#include "Solver/ProgressRangeTracker.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "diagnostics/Log.h"
#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

using Bounds = std::vector<std::pair<int, int>>;

Bounds planOf(unsigned n) {
  Bounds bounds;
  const ProgressRangeTracker tracker(n);
  for (std::size_t i = 0; i < tracker.rangeCount(); ++i) {
    const ProgressRange r = tracker.range(i);
    EXPECT_EQ(r.currentLow, r.low);
    EXPECT_EQ(r.currentHigh, r.high);
    EXPECT_EQ(r.percent, 0u);
    bounds.emplace_back(r.low, r.high);
  }
  return bounds;
}

TEST(ProgressRangeTrackerTest, PlanForEachRefinementStepCount) {
  const Bounds head = {{0, 3}, {3, 6}, {6, 20}};
  const std::vector<std::pair<unsigned, Bounds>> cases = {
      {0, {{20, 100}}},
      {1, {{20, 60}, {60, 68}, {68, 100}}},
      {2, {{20, 46}, {46, 51}, {51, 72}, {72, 77}, {77, 100}}},
      {3, {{20, 40}, {40, 44}, {44, 60}, {60, 64}, {64, 80}, {80, 84}, {84, 100}}},
  };
  for (const auto& [n, tail] : cases) {
    Bounds expected = head;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(planOf(n), expected) << "n = " << n;
  }
  // Integer shares leave a remainder; the last range always ends at 100.
  const Bounds seven = planOf(7);
  EXPECT_EQ(seven.size(), 18u);
  EXPECT_EQ(seven.back().second, 100);
}

// Step counts far beyond 80 give every step but the last an empty share; the plan is not stored, so
// such a count costs nothing until the solver reaches a range.
TEST(ProgressRangeTrackerTest, HugeStepCountsArePlannedWithoutStoringTheirRanges) {
  for (const unsigned n : {100'000'000u, 4'294'967'295u}) {
    const ProgressRangeTracker tracker(n);
    const std::size_t count = tracker.rangeCount();
    EXPECT_EQ(count, 4 + 2 * static_cast<std::size_t>(n)) << n;
    const auto bounds = [&](std::size_t i) {
      const ProgressRange r = tracker.range(i);
      return std::make_pair(r.low, r.high);
    };
    EXPECT_EQ(bounds(2), std::make_pair(6, 20)) << n;
    EXPECT_EQ(bounds(3), std::make_pair(20, 20)) << n;
    EXPECT_EQ(bounds(count / 2), std::make_pair(20, 20)) << n;
    // The last step takes the whole remainder: a fifth for its setup and meshing, the rest for its solve.
    EXPECT_EQ(bounds(count - 2), std::make_pair(20, 36)) << n;
    EXPECT_EQ(bounds(count - 1), std::make_pair(36, 100)) << n;
  }
}

class ProgressRangeTrackerLogTest : public ::testing::Test {
 protected:
  static std::vector<std::string> texts() { return orvtest::loggedTexts(); }
  orvtest::TempFolder folder_{"progress"};
  orvtest::RecordedLog log_{folder_.path()};
};

TEST_F(ProgressRangeTrackerLogTest, NormalSolveWithTwoRefinementStepsWalksEveryRange) {
  ProgressRangeTracker tracker(2);
  struct Step {
    int code;
    std::size_t index;
    Phase phase;
    unsigned cycle;
    unsigned overallAtHalf;
  };
  EXPECT_EQ(tracker.index(), 0u);
  EXPECT_EQ(tracker.phase(), Phase::eRegularization);
  const std::vector<Step> walk = {
      {4500, 1, Phase::eComputingContacts, 0, 4},        {4502, 2, Phase::eComputingInitialMesh, 0, 13},
      {4503, 3, Phase::eComputingInitialSolve, 0, 33},   {4504, 4, Phase::eAdaptiveRefinementSetup, 1, 48},
      {4505, 4, Phase::eAdaptiveRefinementMesh, 1, 48},  {4503, 5, Phase::eAdaptiveRefinementSolve, 2, 61},
      {4504, 6, Phase::eAdaptiveRefinementSetup, 2, 74}, {4505, 6, Phase::eAdaptiveRefinementMesh, 2, 74},
      {4503, 7, Phase::eAdaptiveRefinementSolve, 3, 88},
  };
  for (const Step& step : walk) {
    tracker.advanceForTopTextCode(step.code);
    EXPECT_EQ(tracker.index(), step.index) << step.code;
    EXPECT_EQ(tracker.phase(), step.phase) << step.code;
    EXPECT_EQ(tracker.refinementCycle(), step.cycle) << step.code;
    tracker.setPercent(50);
    EXPECT_EQ(tracker.overallPercent(), step.overallAtHalf) << step.code;
  }
  EXPECT_TRUE(texts().empty());
}

TEST_F(ProgressRangeTrackerLogTest, UnusualOrdersAreLoggedAndTheIndexHoldsAtTheEnd) {
  ProgressRangeTracker tracker(0);
  tracker.advanceForTopTextCode(4501);  // geometry: known text, but no stage
  EXPECT_EQ(tracker.index(), 0u);
  EXPECT_EQ(tracker.phase(), Phase::eRegularization);
  tracker.advanceForTopTextCode(4500);
  tracker.advanceForTopTextCode(4500);
  EXPECT_EQ(tracker.index(), 1u);
  tracker.advanceForTopTextCode(4502);
  tracker.advanceForTopTextCode(4503);
  EXPECT_EQ(tracker.index(), 3u);
  tracker.advanceForTopTextCode(4503);  // on the last range, odd index
  EXPECT_EQ(tracker.index(), 3u);
  EXPECT_EQ(tracker.phase(), Phase::eAdaptiveRefinementSolve);
  tracker.advanceForTopTextCode(-1);
  EXPECT_EQ(texts(),
            (std::vector<std::string>{
                "TRUVO progress top-text code 4501 was not recognized; not advancing range index from 0",
                "TRUVO progress top-text for \"compute contacts\" occurred for an unusual range index 1",
                "TRUVO progress top-text for \"compute results\" occurred for an unusual range index 3",
                "TRUVO progress attempted to advance past all known progress ranges; holding at the final "
                "range index 3",
                "TRUVO progress top-text code 4294967295 was not recognized; not advancing range index "
                "from 3",
            }));
}

TEST(ProgressRangeTrackerTest, PercentIsClampedAndTheSolverRangeReplacesThePlan) {
  ProgressRangeTracker tracker(2);
  for (const unsigned percent : {250u, static_cast<unsigned>(-1)}) {
    tracker.setPercent(percent);
    EXPECT_EQ(tracker.percent(), 100u);
  }
  tracker.advanceForTopTextCode(4500);
  tracker.advanceForTopTextCode(4502);
  EXPECT_EQ(tracker.overallPercent(), 6u);
  EXPECT_EQ(tracker.rangeMin(), 6u);
  EXPECT_EQ(tracker.rangeMax(), 20u);
  tracker.setRange(0, 100);
  tracker.setPercent(37);
  EXPECT_EQ(tracker.overallPercent(), 37u);
  EXPECT_EQ(tracker.rangeMin(), 0u);
  EXPECT_EQ(tracker.rangeMax(), 100u);
  // The next range starts from its plan.
  tracker.advanceForTopTextCode(4503);
  EXPECT_EQ(tracker.rangeMin(), 20u);
  EXPECT_EQ(tracker.percent(), 0u);
  tracker.advanceForTopTextCode(4504);
  tracker.advanceForTopTextCode(4505);
  tracker.advanceForTopTextCode(4503);  // [51, 72]
  tracker.setPercent(50);
  EXPECT_EQ(tracker.overallPercent(), 61u);
}

// The solver's ranges are its own to choose; the overall percent the host sees stays on its scale.
TEST(ProgressRangeTrackerTest, OverallPercentStaysWithinZeroToHundredWhateverTheSolverRange) {
  struct Case {
    int low;
    int high;
    unsigned percent;
    unsigned overall;
  };
  const Case cases[] = {
      {100, 0, 50, 100},   // falling: the width wraps as an unsigned value
      {0, 1000, 90, 100},  // beyond the scale
      {0, 1000, 5, 50},    // inside it
      {-50, 10, 0, 0},     // below it
      {-50, 10, 100, 10},
  };
  for (const Case& c : cases) {
    ProgressRangeTracker tracker(2);
    tracker.setRange(c.low, c.high);
    tracker.setPercent(c.percent);
    EXPECT_EQ(tracker.overallPercent(), c.overall) << c.low << ".." << c.high << " at " << c.percent;
  }
}

TEST(ProgressRangeTrackerTest, PhaseNames) {
  EXPECT_STREQ(phaseName(Phase::eRegularization), "Phase::eRegularization");
  EXPECT_STREQ(phaseName(Phase::eComputingContacts), "Phase::eComputingContacts");
  EXPECT_STREQ(phaseName(Phase::eComputingInitialMesh), "Phase::eComputingInitialMesh");
  EXPECT_STREQ(phaseName(Phase::eComputingInitialSolve), "Phase::eComputingInitialSolve");
  EXPECT_STREQ(phaseName(Phase::eAdaptiveRefinementSetup), "Phase::eAdaptiveRefinementSetup");
  EXPECT_STREQ(phaseName(Phase::eAdaptiveRefinementMesh), "Phase::eAdaptiveRefinementMesh");
  EXPECT_STREQ(phaseName(Phase::eAdaptiveRefinementSolve), "Phase::eAdaptiveRefinementSolve");
  EXPECT_STREQ(phaseName(static_cast<Phase>(7)), "???");
}

}  // namespace
}  // namespace ORVELKASTOSolver
