/*
 * Checks that a builder joins streamed values and hands the text to its receiver once, on
 * destruction, even when nothing was streamed.
 */
#include "diagnostics/StringStreamBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ORVELKASTOSolver {
namespace {

TEST(StringStreamBuilderTest, ReceiverGetsWholeTextOnceAtEndOfExpression) {
  std::vector<std::string> received;
  // Starts at a value the size cannot have, so the later 0 proves that the assignment inside the
  // stream expression ran before delivery.
  std::size_t receivedDuringExpression = 99;
  StringStreamBuilder([&](const std::string& text) { received.push_back(text); })
      << "step " << 3 << ": " << 2.5 << (receivedDuringExpression = received.size(), "") << '!';
  EXPECT_EQ(receivedDuringExpression, 0u);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], "step 3: 2.5!");
}

TEST(StringStreamBuilderTest, NothingWrittenGivesEmptyText) {
  std::vector<std::string> received;
  {
    StringStreamBuilder builder([&](const std::string& text) { received.push_back(text); });
  }
  EXPECT_EQ(received, std::vector<std::string>{""});
}

}  // namespace
}  // namespace ORVELKASTOSolver
