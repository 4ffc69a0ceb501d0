// The system clock read as 100-ns ticks since the Unix epoch.
#include "Solver/TimeTicks.h"

#include <chrono>

namespace ORVELKASTOSolver {

std::int64_t currentTimeTicks() {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
  return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace ORVELKASTOSolver
