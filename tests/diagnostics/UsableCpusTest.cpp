// The CPU count follows the affinity mask of the calling thread, not the machine's hardware threads.
#include "diagnostics/UsableCpus.h"

#include <gtest/gtest.h>
#include <sched.h>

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

}  // namespace
}  // namespace ORVELKASTOSolver
