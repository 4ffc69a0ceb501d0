// Counting the Ids of an object array's elements.
#include "datamodel/core/ElementIdIndex.h"

namespace TrevalonDataModel {

void ElementIdIndex::add(TrevalonUniqueId& id) {
  id.watch();
  ++counts_[id.str()];
}

bool ElementIdIndex::insert(TrevalonUniqueId& id) {
  if (!counts_.try_emplace(id.str(), 1).second) return false;
  id.watch();
  return true;
}

void ElementIdIndex::remove(const std::string& id) {
  auto found = counts_.find(id);
  if (found == counts_.end()) return;
  if (--found->second == 0) counts_.erase(found);
}

}  // namespace TrevalonDataModel
