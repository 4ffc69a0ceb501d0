// The Id texts of the elements an object array holds, counted, so that "is an element with this Id
// held" is one hash lookup instead of a pass over the elements. An element's Id can change while it
// is held (setId, the generic property setters, a copy assigned over the element): the index watches
// every Id it counts, and once any watched Id has changed it reports itself stale, and its owner
// rebuilds it from the elements before the next use. Counts rather than a set, since Ids changed
// after the elements were added can make two held elements share one. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "datamodel/core/TrevalonUniqueId.h"

namespace TrevalonDataModel {

class ElementIdIndex {
 public:
  // True when a watched Id changed since the last markFresh (a new index counts as fresh only while
  // no watched Id has changed in the process).
  bool isStale() const { return changesSeen_ != TrevalonUniqueId::watchedChanges(); }
  // Forgets every count; the owner then adds its elements' Ids and calls markFresh.
  void clear() { counts_.clear(); }
  void markFresh() { changesSeen_ = TrevalonUniqueId::watchedChanges(); }

  // Counts id once more and watches it.
  void add(TrevalonUniqueId& id);
  // Counts and watches id only when it is not counted yet: whether it was not (one lookup for the
  // check and the count).
  bool insert(TrevalonUniqueId& id);
  void reserve(size_t count) { counts_.reserve(count); }
  // Counts id once less (nothing when it is not counted).
  void remove(const std::string& id);
  bool contains(const std::string& id) const { return counts_.find(id) != counts_.end(); }

 private:
  std::unordered_map<std::string, uint32_t> counts_;
  uint64_t changesSeen_ = 0;
};

}  // namespace TrevalonDataModel
