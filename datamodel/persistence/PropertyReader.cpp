// The reading walk: the records of one table read from an object's JSON entry.
#include "datamodel/persistence/PropertyReader.h"

#include <json/value.h>

#include <cstring>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/PropertyFileOperations.h"

namespace TrevalonDataModel {

int32_t loadProperties(TrevalonObject& object, TrevalonCache& cache, const TrevalonJson& json,
                       const PropertyTableEntry& tableEntry, TrevalonMessages& messages,
                       const LoadOptions* options) {
  // An object without a table has nothing to read, which counts as success.
  if (tableEntry.table == nullptr) return MessageCode::Ok;
  auto* unique = dynamic_cast<const TrevalonUniqueObject*>(&object);
  // A copy: reading the Id changes the object's own.
  const std::string ownerId = unique != nullptr ? unique->id().str() : std::string();
  const Json::Value& entry = json.value();
  static constexpr char kId[] = "id";
  const Json::Value& attrs =
      (!ownerId.empty() && entry.isObject() && entry.isMember("attributes")) ? entry["attributes"] : entry;
  // Searching a JSON array, string or number by name raises an error, so for such an entry every
  // value counts as absent. Records whose row reads absent ones are still called.
  const bool attrsIsObject = attrs.isObject();
  // The context holds references, among them one to the local ownerId, so it must not outlive this
  // call. The entry id is null when the entry is no object or has no "id".
  PropertyReadContext context{.object = object,
                              .base = *object.propertyBase(),
                              .cache = cache,
                              .entry = entry,
                              .entryId = entry.isObject() ? entry.find(kId, kId + 2) : nullptr,
                              .ownerId = ownerId,
                              .messages = messages,
                              .options = options,
                              .partly = options != nullptr && options->loadMode == LoadMode::Partly};

  // The table has no stored length; its End record stops the loop.
  for (const PropertyDescriptor* record = tableEntry.table; !record->isEnd(); ++record) {
    const PropertyFileOperations& operations = propertyFileOperations(record->kind);
    if (operations.read == nullptr) continue;
    const char* name = record->name;
    const Json::Value* value = attrsIsObject ? attrs.find(name, name + std::strlen(name)) : nullptr;
    // Skipping keeps the member's present value, so a property missing from the entry is not reset
    // here.
    if (value == nullptr && !operations.readsAbsent) continue;
    const int32_t code = operations.read(*record, value, context);
    // Records read before the failing one keep their new values: nothing is rolled back.
    if (code != MessageCode::Ok) {
      object.addMessage(messages, code, ownerId + ": " + name);
      return code;
    }
  }
  return MessageCode::Ok;
}

}  // namespace TrevalonDataModel
