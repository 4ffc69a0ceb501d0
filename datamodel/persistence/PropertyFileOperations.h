// One row of operations per property kind for reading an object's members from its project entry and
// writing them: the persistence half of the per-kind table (datamodel/core/PropertyOperations.h holds
// the rows of defaults, comparing and visiting, indexed the same way).
#pragma once

#include <cstdint>
#include <string>

#include "datamodel/core/PropertyDescriptor.h"
#include "datamodel/core/PropertyOperations.h"

namespace Json {
class Value;
}

namespace TrevalonDataModel {

class ITrevalonSerializer;
class TrevalonCache;
class TrevalonMessages;
class TrevalonObject;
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
struct PropertyFileOperations {
  // Reads record's member from value, the entry's value under the record's name (null when it has
  // none); a message code. A failing read may leave the member changed.
  using Read = int32_t (*)(const PropertyDescriptor& record, const Json::Value* value,
                           PropertyReadContext& context);
  // Writes record's member of base through the context's serializer (members and containers save
  // themselves); a message code.
  using Write = int32_t (*)(const PropertyDescriptor& record, TrevalonObject& base,
                            PropertyWriteContext& context);

  PropertyKind kind;  // the row's own kind, which is also its index
  Read read;
  bool readsAbsent;  // read is called also for records the entry has no value of
  Write write;
};

// One row per kind this version knows, indexed by the kind; row 0 (End) has no operations.
extern const PropertyFileOperations propertyFileOperationRows[kPropertyKindCount];

// The row of kind. Kinds this version does not know get the row without operations: they are
// passed over.
inline const PropertyFileOperations& propertyFileOperations(PropertyKind kind) {
  const auto index = static_cast<uint32_t>(kind);
  return propertyFileOperationRows[index < kPropertyKindCount ? index : 0];
}

}  // namespace TrevalonDataModel
