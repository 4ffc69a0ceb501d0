// An open-addressing table with linear probing, at most half full.
#include "datamodel/core/IdPlaces.h"

#include <functional>
#include <string_view>

namespace TrevalonDataModel {

namespace {

// Finds or assigns each id's index in the caller's list through a table of hash halves and places.
// placeOf probes and appends; grow rebuilds the slots from the list alone. Each call therefore
// needs the same list, with its order unchanged.
uint64_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

constexpr uint64_t kPlaceBits = 0xffffffffu;

}  // namespace

size_t IdPlaces::placeOf(const std::string& id, std::vector<std::string>& ids) {
  // Room comes first because the probe below ends only at a match or a free slot. With 32 ids in
  // 64 slots, 33 * 2 = 66 > 64 doubles the table to 128, even if id is already listed.
  if ((ids.size() + 1) * 2 > slots_.size()) grow(ids);
  const uint64_t hash = hashOf(id);
  const uint64_t tag = hash & ~kPlaceBits;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t slot = slots_[i];
    if (slot == 0) {
      ids.push_back(id);
      // The size after the push is place + 1, so the slot is nonzero even when the tag is 0.
      slots_[i] = tag | ids.size();
      return ids.size() - 1;
    }
    if ((slot & ~kPlaceBits) == tag && ids[(slot & kPlaceBits) - 1] == id) return (slot & kPlaceBits) - 1;
  }
}

void IdPlaces::grow(const std::vector<std::string>& ids) {
  slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (size_t place = 0; place < ids.size(); ++place) {
    const uint64_t hash = hashOf(ids[place]);
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = (hash & ~kPlaceBits) | (place + 1);
  }
}

}  // namespace TrevalonDataModel
