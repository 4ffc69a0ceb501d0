// The CPU count follows the affinity mask of the calling thread, not the machine's hardware threads, and
// so do the threads a piece of work gets.
#include "diagnostics/UsableCpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tests/support/OneCpu.h"

namespace ORVELKASTOSolver {
namespace {

TEST(UsableCpusTest, CountsTheCpusOfTheAffinityMask) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const std::size_t before = usableCpus();
  EXPECT_EQ(before, static_cast<std::size_t>(CPU_COUNT(&allowed)));
  {
    const orvtest::OneCpu pinned;
    ASSERT_TRUE(pinned.held());
    EXPECT_EQ(usableCpus(), 1u);
  }
  EXPECT_EQ(usableCpus(), before);
}

// A piece of work gets a thread for each share of its pieces, within its own limit and the CPUs, and
// always the calling thread.
TEST(UsableCpusTest, WorkGetsAThreadForEachShareWithinItsLimitAndTheCpus) {
  struct Case {
    std::size_t count, perThread, most;
    std::size_t threads;  // before the CPUs limit them
  };
  const Case cases[] = {{0, 256, 8, 1},      {255, 256, 8, 1},    {512, 256, 8, 2},    {767, 256, 8, 2},
                        {100000, 256, 8, 8}, {100000, 256, 3, 3}, {100000, 256, 0, 1}, {5, 1, 64, 5}};
  for (const bool pinnedToOne : {false, true}) {
    std::optional<orvtest::OneCpu> pinned;
    if (pinnedToOne) {
      ASSERT_TRUE(pinned.emplace().held());
    }
    const std::size_t cpus = usableCpus();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.count) + " pieces, " + std::to_string(c.perThread) +
                   " a thread, at most " + std::to_string(c.most) + (pinnedToOne ? ", one CPU" : ""));
      EXPECT_EQ(threadsFor(c.count, c.perThread, c.most),
                std::max<std::size_t>(1, std::min(c.threads, cpus)));
    }
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
