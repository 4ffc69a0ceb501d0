// The comparing walk: two objects of one class compared record by record along their table chain.
#include "datamodel/core/PropertyOperations.h"
#include "datamodel/core/TrevalonObject.h"

namespace TrevalonDataModel {

bool TrevalonObject::compareByTables(const PropertyTableEntry& tableEntry, const TrevalonObject& other,
                                     bool ignoreVersions) const {
  return forEachPropertyTable(tableEntry, TableOrder::RootFirst, [&](const PropertyTableEntry& entry) {
    // The accessors do not change the objects; they only need a non-const base to hand out members.
    TrevalonObject& a = *const_cast<TrevalonObject*>(this)->propertyBase();
    TrevalonObject& b = *const_cast<TrevalonObject&>(other).propertyBase();
    for (const PropertyDescriptor* record = entry.table; !record->isEnd(); ++record) {
      const PropertyOperations::Equal equal = propertyOperations(record->kind).equal;
      if (equal != nullptr && !equal(*record, a, b, ignoreVersions)) return false;
    }
    return true;
  });
}

}  // namespace TrevalonDataModel
