// The visiting walk: an object's members handed to a visitor record by record, own table first.
#include "datamodel/core/PropertyOperations.h"
#include "datamodel/core/TrevalonObject.h"

namespace TrevalonDataModel {

void TrevalonObject::accept(TrevalonObjectVisitor& visitor, std::deque<TrevalonObject*>& path) {
  TrevalonObject& base = *propertyBase();
  forEachPropertyTable(propertyTable(), TableOrder::OwnFirst, [&](const PropertyTableEntry& entry) {
    for (const PropertyDescriptor* record = entry.table; !record->isEnd(); ++record) {
      const PropertyOperations::Visit visit = propertyOperations(record->kind).visit;
      if (visit != nullptr) visit(*record, base, visitor, path);
    }
    return true;
  });
}

}  // namespace TrevalonDataModel
