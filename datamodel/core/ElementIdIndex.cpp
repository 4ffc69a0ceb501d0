// Counting the Ids of an object array's elements.
#include "datamodel/core/ElementIdIndex.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace TrevalonDataModel {

namespace {

// A power of two, as the masks used for probing require; doubling keeps it so. At 5/8 full, 16
// slots take 10 Ids (80 <= 80) but not 11 (88 > 80).
constexpr size_t kFirstCapacity = 16;

// Table sizes stay at most 5/8 full, so that linear probing stays short.
bool fits(size_t used, size_t capacity) { return used * 8 <= capacity * 5; }

}  // namespace

uint64_t ElementIdIndex::hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

// The table keeps its size, so refilling the index after it went stale need not grow it again.
void ElementIdIndex::clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  texts_.clear();
  used_ = 0;
  removedBytes_ = 0;
}

// The loop has no other end than a match or a free slot, so it relies on the fill limit leaving at
// least one slot free.
size_t ElementIdIndex::find(std::string_view id, uint64_t hash) const {
  // Without slots the mask would wrap round to the largest size_t and the probe would read outside
  // the table.
  if (slots_.empty()) return kNone;
  const size_t mask = slots_.size() - 1;
  for (size_t position = hash & mask;; position = (position + 1) & mask) {
    const Slot& slot = slots_[position];
    if (slot.count == 0) return kNone;
    if (slot.hash == hash && slot.length == id.size() &&
        std::memcmp(texts_.data() + slot.offset, id.data(), id.size()) == 0) {
      return position;
    }
  }
}

// The caller must already know that id is absent, since no comparison is made here and a second
// slot for the same text would split its count.
void ElementIdIndex::place(std::string_view id, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  size_t position = hash & mask;
  while (slots_[position].count != 0) position = (position + 1) & mask;
  // The offset is the buffer's length before the append, so the slot has to be filled first.
  slots_[position] = Slot{hash, texts_.size(), static_cast<uint32_t>(id.size()), 1};
  texts_.append(id);
  ++used_;
}

// Capacity must be a power of two. The texts do not move, so the copied offsets stay valid.
void ElementIdIndex::rehash(size_t capacity) {
  std::vector<Slot> old(capacity);
  old.swap(slots_);
  const size_t mask = capacity - 1;
  // The stored hashes place every slot again without reading a text.
  for (const Slot& slot : old) {
    if (slot.count == 0) continue;
    size_t position = slot.hash & mask;
    while (slots_[position].count != 0) position = (position + 1) & mask;
    slots_[position] = slot;
  }
}

// Never shrinks the table. For 100 Ids, 128 slots are too few (800 > 640), so it grows to 256.
void ElementIdIndex::reserve(size_t count) {
  size_t capacity = std::max(slots_.size(), kFirstCapacity);
  while (!fits(count, capacity)) capacity *= 2;
  if (capacity != slots_.size()) rehash(capacity);
}

// May move every slot, so positions found earlier are void afterwards; callers run it between find
// and place.
void ElementIdIndex::makeRoom() {
  if (slots_.empty()) {
    slots_.resize(kFirstCapacity);
  } else if (!fits(used_ + 1, slots_.size())) {
    rehash(slots_.size() * 2);
  }
}

void ElementIdIndex::add(TrevalonUniqueId& id) {
  id.watch();
  const uint64_t hash = hashOf(id.str());
  const size_t found = find(id.str(), hash);
  if (found != kNone) {
    ++slots_[found].count;
    return;
  }
  makeRoom();
  place(id.str(), hash);
}

bool ElementIdIndex::insert(TrevalonUniqueId& id) {
  // A rejected Id returns before it is watched, whereas add also watches duplicates.
  if (!insert(std::string_view(id.str()))) return false;
  id.watch();
  return true;
}

bool ElementIdIndex::insert(std::string_view id) {
  const uint64_t hash = hashOf(id);
  if (find(id, hash) != kNone) return false;
  makeRoom();
  place(id, hash);
  return true;
}

uint32_t ElementIdIndex::count(const std::string& id) const {
  const size_t found = find(id, hashOf(id));
  return found == kNone ? 0 : slots_[found].count;
}

void ElementIdIndex::remove(const std::string& id) {
  const size_t found = find(id, hashOf(id));
  // The decrement runs only for a found Id, and the slot stays while other elements still share
  // the text.
  if (found == kNone || --slots_[found].count != 0) return;
  // Has to be read before erase, which overwrites the slot.
  removedBytes_ += slots_[found].length;
  erase(found);
  --used_;
  compactTexts();
}

// A plain free slot in the middle of a run would end lookups too early, so the gap is moved to
// where the run can end.
void ElementIdIndex::erase(size_t position) {
  const size_t mask = slots_.size() - 1;
  size_t hole = position;
  for (size_t next = (hole + 1) & mask; slots_[next].count != 0; next = (next + 1) & mask) {
    // A later slot of the run moves back into the hole unless its home lies after the hole (going
    // round the table, up to the slot itself): there a lookup would no longer reach it.
    const size_t home = slots_[next].hash & mask;
    // With 16 slots, hole 14 and next 1, a slot with home 15 stays, while one with home 14 moves
    // into the hole.
    const bool homeAfterHole = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (homeAfterHole) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = Slot{};
}

void ElementIdIndex::compactTexts() {
  // Waiting for 4096 bytes and half the buffer spreads the cost of copying over many removals.
  if (removedBytes_ < 4096 || removedBytes_ * 2 < texts_.size()) return;
  std::string kept;
  kept.reserve(texts_.size() - removedBytes_);
  for (Slot& slot : slots_) {
    if (slot.count == 0) continue;
    const size_t offset = kept.size();
    // textOf reads through the old offset, so the slot is updated only after the copy.
    kept.append(textOf(slot));
    slot.offset = offset;
  }
  texts_.swap(kept);
  removedBytes_ = 0;
}

}  // namespace TrevalonDataModel
