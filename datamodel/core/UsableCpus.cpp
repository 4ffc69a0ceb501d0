// The CPU count through the scheduler's affinity mask.
#include "datamodel/core/UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace TrevalonDataModel {

size_t usableCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // A mask wider than cpu_set_t (more than 1024 CPUs) fails here; the hardware count then stands.
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max<size_t>(1, static_cast<size_t>(CPU_COUNT(&allowed)));
  }
  return std::max<size_t>(1, std::thread::hardware_concurrency());
}

size_t threadsFor(size_t count, size_t perThread, size_t most) {
  return std::max<size_t>(1, std::min({count / perThread, most, usableCpus()}));
}

void runOnThreads(size_t threads, const std::function<void(size_t)>& work) {
  std::vector<std::thread> helpers;
  // Reserved before any thread starts, so that a failing growth leaves none running unjoined.
  helpers.reserve(threads > 0 ? threads - 1 : 0);
  for (size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work, t);
    } catch (const std::system_error&) {
      break;  // fewer threads: the others take what this one would have
    }
  }
  work(0);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace TrevalonDataModel
