// The walks of one array's links on a few threads.
#include "datamodel/persistence/ParallelLinks.h"

#include <algorithm>
#include <atomic>

#include "datamodel/core/DeterministicMode.h"
#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/UsableCpus.h"
#include "datamodel/persistence/TrevalonCache.h"

namespace TrevalonDataModel {

size_t parallelLinkThreads(const TrevalonCache& cache, size_t count, const LoadOptions* options) {
  // A thread pays for its start once it has a few dozen elements to load.
  constexpr size_t kLinksPerThread = 64;
  constexpr size_t kMostThreads = 8;
  if (count < 2 * kLinksPerThread || TrevalonCache::onWalk() || !cache.allowsWalks()) return 1;
  if (options != nullptr && options->loadMode != LoadMode::Everything) return 1;
  if (isDeterministicMode()) return 1;
  return threadsFor(count, kLinksPerThread, kMostThreads);
}

std::vector<LinkOutcome> loadLinksInParallel(TrevalonCache& cache, size_t count, size_t threads,
                                             const LinkLoad& load) {
  std::vector<LinkOutcome> outcomes(count);
  const TrevalonCache::Walk start = cache.beginWalk();
  std::atomic<size_t> next{0};
  auto work = [&](size_t) {
    for (size_t i = next++; i < count; i = next++) {
      LinkOutcome& outcome = outcomes[i];
      // Nothing may leave a helper thread: what throws, the copy of the walk included, is redone.
      try {
        TrevalonCache::Walk walk = start;
        const TrevalonCache::WalkScope scope(cache, walk);
        const ContainerMessage arrayMessage = [&outcome](int32_t code, const std::string& text) {
          outcome.messages.push_back(
              HeldMessage{true, TrevalonMessage(code, text, std::string(), std::string())});
          return code;
        };
        TrevalonMessages held;
        held.setListener([&outcome](const TrevalonMessage& message) {
          outcome.messages.push_back(HeldMessage{false, message});
        });
        load(i, arrayMessage, held, outcome);
        outcome.redo = walk.failed();
        outcome.loads = walk.loads();
      } catch (...) {
        // Loaded again on the load's thread, where it throws as it would have.
        outcome.redo = true;
      }
    }
  };
  runOnThreads(threads, work);
  return outcomes;
}

void fileHeldMessages(const LinkOutcome& outcome, size_t first, size_t end, TrevalonMessages& messages,
                      const ContainerMessage& arrayMessage) {
  for (size_t i = first; i < end; ++i) {
    const HeldMessage& held = outcome.messages[i];
    if (held.ofArray) {
      arrayMessage(held.message.code(), held.message.text());
    } else {
      messages.add(held.message);
    }
  }
}

}  // namespace TrevalonDataModel
