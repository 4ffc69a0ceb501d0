// One row of operations per property kind for the walks of the object itself: whether a member holds
// its record's default, comparing and visiting. The walks are short loops that look the row up by the
// record's kind, so adding or mending a kind is one row here and one in the rows that read and write
// project files (datamodel/persistence/PropertyFileOperations.h). Plain function pointers in a
// constant array: the walks run once per property of every object compared, visited or saved.
#pragma once

#include <cstdint>
#include <deque>

#include "datamodel/core/PropertyDescriptor.h"

namespace TrevalonDataModel {

class TrevalonObject;
class TrevalonObjectVisitor;

// A null operation means the kind takes no part in that walk.
struct PropertyOperations {
  // Whether record's member of base (the property base) holds the record's defaultText; only asked
  // of records with a default. Null: the kind is written whatever its value.
  using IsDefault = bool (*)(const PropertyDescriptor& record, TrevalonObject& base);
  // Whether record's members of a and b (both property bases of the record's class) are equal.
  // Null: members of the kind never make objects unequal.
  using Equal = bool (*)(const PropertyDescriptor& record, TrevalonObject& a, TrevalonObject& b,
                         bool ignoreVersions);
  // Takes visitor to record's member of base (a property base of the record's class), path holding
  // the enclosing objects. Null: the kind holds nothing a visitor sees.
  using Visit = void (*)(const PropertyDescriptor& record, TrevalonObject& base,
                         TrevalonObjectVisitor& visitor, std::deque<TrevalonObject*>& path);

  PropertyKind kind;  // the row's own kind, which is also its index
  IsDefault isDefault;
  Equal equal;
  Visit visit;
};

// One row per kind this version knows, indexed by the kind; row 0 (End) has no operations.
inline constexpr uint32_t kPropertyKindCount = static_cast<uint32_t>(PropertyKind::DateTime) + 1;
extern const PropertyOperations propertyOperationRows[kPropertyKindCount];

// The row of kind. Kinds this version does not know get the row without operations: they are
// passed over.
inline const PropertyOperations& propertyOperations(PropertyKind kind) {
  const auto index = static_cast<uint32_t>(kind);
  return propertyOperationRows[index < kPropertyKindCount ? index : 0];
}

}  // namespace TrevalonDataModel
