// The Id texts of the elements an object array holds, counted, so that "is an element with this Id
// held" is one hash lookup instead of a pass over the elements. An element's Id can change while it
// is held (setId, the generic property setters, a copy assigned over the element): the index watches
// every Id it counts, and once any watched Id has changed it reports itself stale, and its owner
// rebuilds it from the elements before the next use. Counts rather than a set, since Ids changed
// after the elements were added can make two held elements share one. One thread at a time.
//
// The texts sit one after the other in one buffer and the table holds their places, so that an
// array of 10^5 elements costs two allocations, not two per element, to fill and to free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/core/TrevalonUniqueId.h"

namespace TrevalonDataModel {

class ElementIdIndex {
 public:
  // True when a watched Id changed since the last markFresh (a new index counts as fresh only while
  // no watched Id has changed in the process).
  bool isStale() const { return changesSeen_ != TrevalonUniqueId::watchedChanges(); }
  // Forgets every count; the owner then adds its elements' Ids and calls markFresh.
  void clear();
  void markFresh() { changesSeen_ = TrevalonUniqueId::watchedChanges(); }

  // Counts id once more and watches it.
  void add(TrevalonUniqueId& id);
  // Counts and watches id only when it is not counted yet: whether it was not (one lookup for the
  // check and the count).
  bool insert(TrevalonUniqueId& id);
  // insert of a text that never changes, unwatched.
  bool insert(std::string_view id);
  void reserve(size_t count);
  // Counts id once less (nothing when it is not counted).
  void remove(const std::string& id);
  bool contains(const std::string& id) const { return find(id, hashOf(id)) != kNone; }
  // How many times id is counted.
  uint32_t count(const std::string& id) const;
  // How many distinct Ids are counted.
  size_t size() const { return used_; }

 private:
  // count 0 marks a free slot.
  struct Slot {
    uint64_t hash = 0;
    size_t offset = 0;
    uint32_t length = 0;
    uint32_t count = 0;
  };
  static constexpr size_t kNone = SIZE_MAX;

  static uint64_t hashOf(std::string_view id);
  std::string_view textOf(const Slot& slot) const { return {texts_.data() + slot.offset, slot.length}; }
  // The slot counting id, or kNone.
  size_t find(std::string_view id, uint64_t hash) const;
  // A new slot counting id once; the table has room.
  void place(std::string_view id, uint64_t hash);
  // Room for one more Id.
  void makeRoom();
  void rehash(size_t capacity);
  // Frees slot position, moving later slots of its run back so that every lookup still finds them.
  void erase(size_t position);
  // Drops the texts of removed Ids once they make up most of the buffer.
  void compactTexts();

  std::vector<Slot> slots_;  // a power of two in size, or empty; linear probing
  std::string texts_;
  size_t used_ = 0;
  size_t removedBytes_ = 0;
  uint64_t changesSeen_ = 0;
};

}  // namespace TrevalonDataModel
