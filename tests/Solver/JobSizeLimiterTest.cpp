// Both limiter forms at their exact boundaries, the refusal texts, and the scaling factor read from the
// environment at every check (unset, 0, negative, a word, huge).
#include "Solver/JobSizeLimiter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Solver/JobSizeLimiterByElementCount.h"
#include "Solver/JobSizeLimiterWithModes.h"

namespace ORVELKASTOSolver {
namespace {

// Checks that each limiter accepts the largest mesh its formula allows and refuses one element
// more, comparing the refusal texts whole. The fixture clears the scaling variable around every
// test and setFactor changes it within one, so limits scale by 8 until a test sets something else.
// The element-count form multiplies its base by the factor, while the form with modes weighs nodes
// and elements together against a budget.
constexpr const char* kVariable = "PELMORA_MESH_LIMIT_SCALING_FACTOR";
// Held as std::string so that the expected texts can join a literal to it with +.
const std::string kAdvice =
    "Please increase the average element size and/or simplify the model and try solving again.";
const std::string kAdviceWithModes =
    "Please increase the average element size, decrease the number of modes and/or simplify the model and "
    "try "
    "solving again.";

class JobSizeLimiterTest : public ::testing::Test {
 protected:
  // A factor set in the shell that starts the tests would otherwise shift every limit expected
  // here.
  void SetUp() override { ::unsetenv(kVariable); }
  void TearDown() override { ::unsetenv(kVariable); }
  // The final 1 makes setenv overwrite; with 0, a loop over several texts would keep testing the
  // first.
  static void setFactor(const char* text) { ::setenv(kVariable, text, 1); }
};

TEST_F(JobSizeLimiterTest, ScalingFactorReadings) {
  EXPECT_EQ(meshLimitScalingFactor(), 8u);
  const std::vector<std::pair<const char*, unsigned>> cases = {
      {"1", 1},
      {"3", 3},
      {"0", 8},
      {"-3", 8},
      {"many", 8},
      {"", 8},
      {" 12", 12},
      {"+5", 5},
      {"7 apples", 7},
      {"2.9", 2},
      {"+-4", 8},
      {"4294967295", 4294967295u},
      {"4294967296", 4294967295u},
      {"99999999999999999999999", 4294967295u},
      {"-99999999999999999999999", 8},
  };
  // Leading blanks and a plus sign are accepted and reading stops at the first non-digit, so "2.9"
  // gives 2. No digits, zero or a negative number gives 8; larger values are held at 4294967295.
  for (const auto& [text, factor] : cases) {
    setFactor(text);
    EXPECT_EQ(meshLimitScalingFactor(), factor) << '"' << text << '"';
  }
}

TEST_F(JobSizeLimiterTest, ElementCountLimitAtDefaultAndUnitScale) {
  const JobSizeLimiterByElementCount thermal(2400000);
  std::string message = "untouched";
  // 2400000 x 8 = 19200000 elements. Four billion nodes change nothing, and an accepted mesh
  // leaves the message as it was.
  EXPECT_TRUE(thermal.check(4000000000u, 19200000, message));
  EXPECT_EQ(message, "untouched");
  EXPECT_FALSE(thermal.check(1, 19200001, message));
  EXPECT_EQ(message, "The current maximum mesh size of 19200000 elements has been exceeded.  " + kAdvice);

  const JobSizeLimiterByElementCount linear(950000);
  // The limiter was built before this line, so the unit limit of 950000 shows that the factor is
  // not fixed at construction.
  setFactor("1");
  EXPECT_TRUE(linear.check(0, 950000, message));
  EXPECT_FALSE(linear.check(0, 950001, message));
  EXPECT_EQ(message, "The current maximum mesh size of 950000 elements has been exceeded.  " + kAdvice);
  for (const char* fallback : {"0", "-3", "word"}) {
    setFactor(fallback);
    EXPECT_TRUE(linear.check(0, 7600000, message)) << fallback;
    EXPECT_FALSE(linear.check(0, 7600001, message)) << fallback;
  }
}

TEST_F(JobSizeLimiterTest, AHugeFactorSaturatesInsteadOfWrapping) {
  // 4294967295 x 950000 does not fit 32 bits; wrapped, it would refuse small meshes.
  setFactor("99999999999");
  const JobSizeLimiterByElementCount linear(950000);
  std::string message;
  EXPECT_TRUE(linear.check(0, 4294967295u, message));
  // 7000 x 4294967295 x 10^6 exceeds 64 bits; held at the largest value, every 32-bit mesh fits.
  const JobSizeLimiterWithModes modal(1, 7000, 7500, 50);
  EXPECT_TRUE(modal.check(4294967295u, 4294967295u, message));
  // A need beyond 64 bits saturates too and is refused at scale 1.
  setFactor("1");
  const JobSizeLimiterWithModes greedy(4294967295u, 7000, 4294967295u, 4294967295u);
  EXPECT_FALSE(greedy.check(4294967295u, 4294967295u, message));
  EXPECT_EQ(message, "The current maximum mesh size of 0 elements has been exceeded.  " + kAdviceWithModes);
}

TEST_F(JobSizeLimiterTest, ModalBudgetBoundaries) {
  std::string message;
  const JobSizeLimiterWithModes oneMode(1, 7000, 7500, 50);
  // The budget is 7000 x 8 x 10^6 = 56000000000. Nodes take 1000000 x 50 x 1 mode = 50000000, and
  // the remaining 55950000000 / 7500 gives exactly 7460000 elements.
  EXPECT_TRUE(oneMode.check(1000000, 7460000, message));
  EXPECT_FALSE(oneMode.check(1000000, 7460001, message));
  EXPECT_EQ(message, "The current maximum mesh size of 7460000 elements has been exceeded.  " + kAdvice);

  const JobSizeLimiterWithModes tenModes(10, 7000, 7500, 50);
  // Ten modes make a node cost 500, so 56000000000 - 1000000000 leaves 55000000000 / 7500 =
  // 7333333 after rounding down. With several modes the advice also mentions decreasing them.
  EXPECT_FALSE(tenModes.check(2000000, 8000000, message));
  EXPECT_EQ(message,
            "The current maximum mesh size of 7333333 elements has been exceeded.  " + kAdviceWithModes);

  // The nodes alone use up the allowance: no element fits.
  EXPECT_FALSE(tenModes.check(200000000, 0, message));
  EXPECT_EQ(message, "The current maximum mesh size of 0 elements has been exceeded.  " + kAdviceWithModes);

  setFactor("1");
  // At scale 1 the budget is 7000000000; less 50000000 for nodes, 6950000000 / 7500 rounds down to
  // 926666.
  EXPECT_TRUE(oneMode.check(1000000, 926666, message));
  EXPECT_FALSE(oneMode.check(1000000, 926667, message));
  EXPECT_EQ(message, "The current maximum mesh size of 926666 elements has been exceeded.  " + kAdvice);
}

TEST_F(JobSizeLimiterTest, TextsWithoutANumber) {
  EXPECT_EQ(meshLimitAdvice(), kAdvice);
  EXPECT_EQ(maximumMeshSizeExceededText(), "The current maximum mesh size has been exceeded.  " + kAdvice);
  EXPECT_EQ(maximumMeshSizeMessage(18446744073709551615ull),
            "The current maximum mesh size of 18446744073709551615 elements has been exceeded.");
}

}  // namespace
}  // namespace ORVELKASTOSolver
