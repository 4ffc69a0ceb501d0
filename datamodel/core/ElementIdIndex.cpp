// Counting the Ids of an object array's elements.
#include "datamodel/core/ElementIdIndex.h"

namespace TrevalonDataModel {

void ElementIdIndex::add(TrevalonUniqueId& id) {
  id.watch();
  ++counts_[id.str()];
}

void ElementIdIndex::remove(const std::string& id) {
  auto found = counts_.find(id);
  if (found == counts_.end()) return;
  if (--found->second == 0) counts_.erase(found);
}

}  // namespace TrevalonDataModel
