// The CPU count through the scheduler's affinity mask.
#include "diagnostics/UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace ORVELKASTOSolver {

std::size_t usableCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // A mask wider than cpu_set_t (more than 1024 CPUs) fails here; the hardware count then stands.
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(CPU_COUNT(&allowed)));
  }
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

std::size_t threadsFor(std::size_t count, std::size_t perThread, std::size_t most) {
  return std::max<std::size_t>(1, std::min({count / perThread, most, usableCpus()}));
}

}  // namespace ORVELKASTOSolver
