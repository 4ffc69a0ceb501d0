#include "datamodel/core/UsableCpus.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace TrevalonDataModel {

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
