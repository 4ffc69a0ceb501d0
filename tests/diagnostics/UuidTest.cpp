#include "diagnostics/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ORVELKASTOSolver {
namespace {

const std::regex& uuidPattern() {
  static const std::regex pattern("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return pattern;
}

TEST(UuidTest, IdentifiersAreVersion4TextsAndDiffer) {
  std::set<std::string> seen;
  std::set<char> variants;
  std::string previous;
  for (int k = 0; k < 2000; ++k) {
    const std::string id = generateUuid();
    ASSERT_EQ(id.size(), 36u);
    ASSERT_TRUE(std::regex_match(id, uuidPattern())) << id;
    EXPECT_NE(id, previous);
    previous = id;
    seen.insert(id);
    variants.insert(id[19]);
  }
  EXPECT_EQ(seen.size(), 2000u);
  // All four variant digits occur.
  EXPECT_EQ(variants, (std::set<char>{'8', '9', 'a', 'b'}));
}

TEST(UuidTest, ConcurrentDrawsGiveWellFormedDistinctIdentifiers) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 500;
  std::vector<std::vector<std::string>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      for (int k = 0; k < kPerThread; ++k) drawn[t].push_back(generateUuid());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& ids : drawn) {
    for (const auto& id : ids) {
      ASSERT_TRUE(std::regex_match(id, uuidPattern())) << id;
      all.insert(id);
    }
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(UuidTest, NilUuidIsAllZeros) {
  EXPECT_EQ(nilUuid(), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(&nilUuid(), &nilUuid());
}

}  // namespace
}  // namespace ORVELKASTOSolver
