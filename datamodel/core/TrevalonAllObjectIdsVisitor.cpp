// The ids visitor and its open-addressing table.
#include "datamodel/core/TrevalonAllObjectIdsVisitor.h"

#include <functional>

#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {

namespace {

// A slot of the ids visitor's table: the high half of an id's hash beside its position + 1.
constexpr uint64_t kHashHalf = 0xFFFFFFFF00000000ULL;
constexpr uint64_t kPositionHalf = 0xFFFFFFFFULL;

}  // namespace

// Rebuilds the table from hashes_ alone. slots must be a power of two, because slots - 1 is the
// mask that picks the start slot and wraps the probe.
void TrevalonAllObjectIdsVisitor::rehash(size_t slots) {
  slots_.assign(slots, 0);
  const size_t mask = slots - 1;
  for (size_t i = 0; i < hashes_.size(); ++i) {
    const uint64_t hash = hashes_[i];
    // The ids are already distinct, so the probe only looks for a free slot and compares no text.
    size_t slot = hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = (hash & kHashHalf) | (i + 1);
  }
}

void TrevalonAllObjectIdsVisitor::addId(const TrevalonObject& object) {
  const std::string& id = uniqueIdOf(object);
  // Growing before the probe keeps free slots in the table, and they end the loop below. With 64
  // slots, the 33rd id needs 66, so the table doubles to 128.
  if (slots_.size() < 2 * (ids_.size() + 1)) rehash(slots_.empty() ? 64 : slots_.size() * 2);
  const uint64_t hash = std::hash<std::string>{}(id);
  const uint64_t high = hash & kHashHalf;
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint64_t held = slots_[slot];
    if (held == 0) {
      ids_.push_back(id);
      hashes_.push_back(hash);
      slots_[slot] = high | ids_.size();
      return;
    }
    // Equal high halves do not prove equal ids, so the text decides.
    if ((held & kHashHalf) == high && ids_[(held & kPositionHalf) - 1] == id) return;
  }
}

void TrevalonAllObjectIdsVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  addId(object);
}
void TrevalonAllObjectIdsVisitor::visitExternalSerializer(TrevalonObject& member, ObjectPath&) {
  addId(member);
}
void TrevalonAllObjectIdsVisitor::visitExternalFile(TrevalonObject& member, ObjectPath&) { addId(member); }

}  // namespace TrevalonDataModel
