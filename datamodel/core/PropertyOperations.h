// One row of operations per property kind: how the generic walks over the property tables read,
// write, compare and visit a record of that kind, and the kind's own rules. The walks are short
// loops that look the row up by the record's kind, so adding or mending a kind is one row. The rows
// are filled in persistence (datamodel/persistence/PropertyOperations.cpp), beside the JSON reading
// and writing they call; the walks in this folder only look them up. Plain function pointers in a
// constant array: the walks run once per property of every object loaded or saved.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "datamodel/core/PropertyDescriptor.h"

namespace Json {
class Value;
}

namespace TrevalonDataModel {

class ITrevalonSerializer;
class TrevalonCache;
class TrevalonMessages;
class TrevalonObject;
class TrevalonObjectVisitor;
struct LoadOptions;
struct SaveOptions;

// What reading the records of one table from an object's entry shares.
struct PropertyReadContext {
  TrevalonObject& object;  // the object loaded, which messages name
  TrevalonObject& base;    // its property base, which holds the members
  TrevalonCache& cache;
  const Json::Value& entry;    // the object's whole entry
  const Json::Value* entryId;  // the entry's "id", or null
  const std::string& ownerId;  // the object's id before the load (empty for objects without one)
  TrevalonMessages& messages;
  const LoadOptions* options;
  bool partly;  // objects loaded stay PartiallyLoaded
};

// What writing the records of one table of an object shares.
struct PropertyWriteContext {
  ITrevalonSerializer& serializer;
  TrevalonMessages& messages;
  const std::string& ownerId;  // the object's id (empty for objects without one)
  int32_t level;               // the indentation level member saves pass on
  int32_t flags;               // the object's save flags
  int32_t memberFlags;         // the flags its members and containers save with
  const SaveOptions* options;
  bool writeTextCopies;  // binary arrays also write their text copies
};

// A null operation means the kind takes no part in that walk.
struct PropertyOperations {
  // Reads record's member from value, the entry's value under the record's name (null when it has
  // none); a message code. A failing read may leave the member changed.
  using Read = int32_t (*)(const PropertyDescriptor& record, const Json::Value* value,
                           PropertyReadContext& context);
  // Whether record's member of base (the property base) holds the record's defaultText; only asked
  // of records with a default. Null: the kind is written whatever its value.
  using IsDefault = bool (*)(const PropertyDescriptor& record, TrevalonObject& base);
  // Writes record's member of base through the context's serializer (members and containers save
  // themselves); a message code.
  using Write = int32_t (*)(const PropertyDescriptor& record, TrevalonObject& base,
                            PropertyWriteContext& context);
  // Whether record's members of a and b (both property bases of the record's class) are equal.
  // Null: members of the kind never make objects unequal.
  using Equal = bool (*)(const PropertyDescriptor& record, TrevalonObject& a, TrevalonObject& b,
                         bool ignoreVersions);
  // Takes visitor to record's member of base (a property base of the record's class), path holding
  // the enclosing objects. Null: the kind holds nothing a visitor sees.
  using Visit = void (*)(const PropertyDescriptor& record, TrevalonObject& base,
                         TrevalonObjectVisitor& visitor, std::deque<TrevalonObject*>& path);

  PropertyKind kind;  // the row's own kind, which is also its index
  Read read;
  bool readsAbsent;  // read is called also for records the entry has no value of
  IsDefault isDefault;
  Write write;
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
