// The writing walk: every property of an object turned into serializer calls, base tables first.
#include "datamodel/persistence/PropertyWriter.h"

#include <cstring>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/PropertyFileOperations.h"

namespace TrevalonDataModel {

int32_t saveProperties(TrevalonObject& object, ITrevalonSerializer& serializer,
                       const PropertyTableEntry& tableEntry, TrevalonMessages& messages, int32_t level,
                       int32_t flags, const SaveOptions* options) {
  // Objects that are no TrevalonUniqueObject are written with an empty owner id, which then also
  // appears in the failure message.
  auto* unique = dynamic_cast<TrevalonUniqueObject*>(&object);
  const std::string ownerId = unique != nullptr ? unique->id().str() : std::string();
  // flags stays as the caller gave it, while memberFlags adds the Member bit for the saves of
  // members and containers.
  PropertyWriteContext context{.serializer = serializer,
                               .messages = messages,
                               .ownerId = ownerId,
                               .level = level,
                               .flags = flags,
                               .memberFlags = flags | SaveFlags::Member,
                               .options = options,
                               .writeTextCopies = options != nullptr && options->writeTextCopies};

  // Carries the code out of the callback below, whose own result only tells the table walk whether
  // to go on.
  int32_t failure = MessageCode::Ok;
  forEachPropertyTable(tableEntry, TableOrder::RootFirst, [&](const PropertyTableEntry& entry) {
    TrevalonObject& base = *object.propertyBase();
    for (const PropertyDescriptor* record = entry.table; !record->isEnd(); ++record) {
      // The Id is the entry's own "id", written with the entry.
      if (std::strcmp(record->name, "Id") == 0) continue;
      const PropertyFileOperations& operations = propertyFileOperations(record->kind);
      if (operations.write == nullptr) continue;
      // Both parts are needed: a record may be marked as having a default without giving its text,
      // and is then written whatever its value.
      const bool hasDefault = record->hasDefault != 0 && record->defaultText != nullptr;
      const PropertyOperations::IsDefault isDefault = propertyOperations(record->kind).isDefault;
      // A value equal to its default is left out of the output. Kinds without an isDefault
      // operation are always written.
      if (hasDefault && isDefault != nullptr && isDefault(*record, base)) continue;
      const int32_t code = operations.write(*record, base, context);
      // What was written before the failure stays with the serializer; the records and tables
      // behind it are not reached.
      if (code != MessageCode::Ok) {
        object.addMessage(messages, code, "Cannot save object with ID=" + ownerId + " internal or binary");
        failure = code;
        return false;
      }
    }
    return true;
  });
  return failure;
}

}  // namespace TrevalonDataModel
