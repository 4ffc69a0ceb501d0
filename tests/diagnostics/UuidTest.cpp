/*
 * Checks that generated ids have the version 4 form and do not repeat, whether drawn in a row, by
 * several threads at once, or by processes forked from one parent. One shared pattern tests the
 * form, and sets or direct comparisons test that ids differ. The nil id is checked apart.
 */
#include "diagnostics/Uuid.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ORVELKASTOSolver {
namespace {

// Built on first use and then shared, since compiling a regex for each of the thousands of ids
// would be slow.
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
    // Index 19 is the first digit of the fourth group: 8 + 4 + 4 digits and three hyphens come
    // before it.
    variants.insert(id[19]);
  }
  EXPECT_EQ(seen.size(), 2000u);
  // All four variant digits occur.
  EXPECT_EQ(variants, (std::set<char>{'8', '9', 'a', 'b'}));
}

TEST(UuidTest, ConcurrentDrawsGiveWellFormedDistinctIdentifiers) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 500;
  // Sized before the threads start and not resized after, so each thread appends to its own inner
  // vector without a lock.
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

// A process that forks without exec must not hand its children one sequence of ids: every folder name
// and data-model object id made in them would repeat.
TEST(UuidTest, ForkedChildrenDrawDifferentIdentifiers) {
  // Drawn before the fork so that any generator state already exists and would be copied into both
  // children.
  const std::string parentBefore = generateUuid();
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  std::vector<pid_t> children;
  for (int k = 0; k < 2; ++k) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string id = generateUuid();
      // A write this short to a pipe is atomic, so the two ids cannot mix. The child then leaves
      // by _exit, which skips the exit handlers and buffered output inherited from the parent.
      const bool whole = ::write(channel[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
      ::_exit(whole ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(channel[1]);
  std::string drawn;
  char buffer[128];
  // The read ends only when no write end is open, which is why the parent closes its own first.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) drawn.append(buffer, n);
  ::close(channel[0]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Two ids of 36 characters. Either child may have written first, so the halves are not tied to a
  // particular child.
  ASSERT_EQ(drawn.size(), 72u);
  const std::string first = drawn.substr(0, 36);
  const std::string second = drawn.substr(36);
  EXPECT_TRUE(std::regex_match(first, uuidPattern())) << first;
  EXPECT_TRUE(std::regex_match(second, uuidPattern())) << second;
  EXPECT_NE(first, second);
  const std::string parentAfter = generateUuid();
  EXPECT_NE(first, parentAfter);
  EXPECT_NE(second, parentAfter);
  EXPECT_NE(parentBefore, parentAfter);
}

TEST(UuidTest, NilUuidIsAllZeros) {
  EXPECT_EQ(nilUuid(), "00000000-0000-0000-0000-000000000000");
  // Equal addresses show that the calls return a reference to one lasting object, not a new string
  // each time.
  EXPECT_EQ(&nilUuid(), &nilUuid());
}

}  // namespace
}  // namespace ORVELKASTOSolver
