// Where each distinct id of a list that only grows sits in it. The table holds places in the list
// rather than copies of the ids, so that an id costs no allocation beyond its place in the list,
// to add and to free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TrevalonDataModel {

class IdPlaces {
 public:
  // The place of id in ids, whose ids were all added here; when ids holds no id yet, id is appended
  // and its new place returned.
  size_t placeOf(const std::string& id, std::vector<std::string>& ids);

 private:
  // Twice the room, the ids of ids placed again.
  void grow(const std::vector<std::string>& ids);
  // Each slot: the high half of its id's hash, then the id's place + 1; 0 marks a free slot.
  std::vector<uint64_t> slots_;
};

}  // namespace TrevalonDataModel
