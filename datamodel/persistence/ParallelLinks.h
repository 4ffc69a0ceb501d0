// Loading the links of one object array on several threads with the outcome of loading them one
// after the other. Each link is resolved and its element loaded on a walk of the load's cache
// (TrevalonCache::Walk), with every message held back in filing order; the array then takes the
// outcomes in link order on the load's thread, files the messages and does with each element what its
// serial loop does. A link whose walk cannot stand for the serial load (it needed a file the scan did
// not read, threw, or met the limit of link loads) is left to the serial loop, from that link on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "datamodel/core/TrevalonMessage.h"
#include "datamodel/persistence/ContainerLinks.h"

namespace TrevalonDataModel {

class TrevalonCache;
class TrevalonMessages;
struct LoadOptions;

// A message held back by a walk: one the array files itself (the code and text its addMessage takes,
// for its source is named by the elements the array holds when it is filed), or one filed elsewhere.
struct HeldMessage {
  bool ofArray = false;
  TrevalonMessage message;
};

// What one link's walk found.
struct LinkOutcome {
  ResolvedLink resolved;
  int32_t loadCode = 0;  // of the element's load, when the link was Ready
  // The walk cannot stand for the serial load of the link.
  bool redo = false;
  size_t loads = 0;  // link loads the walk made
  std::vector<HeldMessage> messages;
  size_t resolveMessages = 0;  // how many of messages came before the element's load
};

// The threads to load count links of an array on: 1 (the serial loop) unless there are many links,
// more than one usable CPU, a cache that allows walks, options that load every element, no
// deterministic mode (whose ids count in load order), and the calling thread is on no walk already.
size_t parallelLinkThreads(const TrevalonCache& cache, size_t count, const LoadOptions* options);

// Calls load(i, arrayMessage, messages, outcome) for each of count links on threads threads (the
// calling one included), each inside a walk of cache begun where the calling thread is; arrayMessage
// and messages hold back what they are given in outcome. An exception ends that link's walk for a
// redo.
using LinkLoad = std::function<void(size_t, const ContainerMessage&, TrevalonMessages&, LinkOutcome&)>;
std::vector<LinkOutcome> loadLinksInParallel(TrevalonCache& cache, size_t count, size_t threads,
                                             const LinkLoad& load);

// Files outcome's held messages [first, end) into messages, in order, the array's through
// arrayMessage.
void fileHeldMessages(const LinkOutcome& outcome, size_t first, size_t end, TrevalonMessages& messages,
                      const ContainerMessage& arrayMessage);

}  // namespace TrevalonDataModel
