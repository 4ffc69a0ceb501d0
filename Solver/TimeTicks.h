// Points in time as the library records them: signed 64-bit counts of 100-ns ticks since
// 1970-01-01 UTC on the system clock.
#pragma once

#include <cstdint>

namespace ORVELKASTOSolver {

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// The system clock's current time in ticks. Any thread.
std::int64_t currentTimeTicks();

}  // namespace ORVELKASTOSolver
