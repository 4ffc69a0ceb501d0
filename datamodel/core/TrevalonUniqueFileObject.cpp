// Persistence of file-backed objects.
#include "datamodel/core/TrevalonUniqueFileObject.h"

#include <json/value.h>

#include "datamodel/core/ITrevalonSerializer.h"

namespace TrevalonDataModel {

// Carries the persistence of a file-backed object through load and save, beside the property
// table. On load it is taken from the JSON entry before the unique-object load; on save it is
// handed to the serializer under the object's id before the unique-object save.
TrevalonUniqueFileObject::~TrevalonUniqueFileObject() = default;

void TrevalonUniqueFileObject::setPersistence(int32_t value) {
  // Marks even when value is equal, so a call with the current value still makes the object count
  // as modified.
  markModified();
  if (Persistence.value() != value) Persistence.setValue(value);
}

void TrevalonUniqueFileObject::setPersistenceFromName(const std::string& name) {
  if (name == "Persistent") {
    Persistence.setValue(PersistenceType::Persistent);
  } else if (name == "Transient") {
    Persistence.setValue(PersistenceType::Transient);
  }
}

void TrevalonUniqueFileObject::readPersistence(const TrevalonJson& json) {
  const Json::Value& entry = json.value();
  // The type checks come before each lookup because a JSON value that is neither an object nor
  // null cannot be indexed by name. A missing attribute leaves Persistence as it was.
  if (!entry.isObject() || entry.empty()) return;
  const Json::Value& attributes = entry["datafileattributes"];
  if (!attributes.isObject() || !attributes["Persistence"].isString()) return;
  setPersistenceFromName(attributes["Persistence"].asString());
}

int32_t TrevalonUniqueFileObject::save(const PropertyDescriptor& record, ITrevalonSerializer& serializer,
                                       TrevalonMessages& messages, int32_t level, int32_t flags,
                                       const std::string& ownerId, const SaveOptions* options) {
  const char* name = Persistence.toName(true);
  // A value without a name is recorded as the empty text, which setPersistenceFromName ignores
  // when it is read back.
  serializer.writeDataFileString(id().str(), "Persistence", name != nullptr ? name : "");
  return TrevalonUniqueObject::save(record, serializer, messages, level, flags, ownerId, options);
}

int32_t TrevalonUniqueFileObject::load(TrevalonLoadSource& source, const TrevalonJson& json,
                                       TrevalonMessages& messages, const LoadOptions* options) {
  readPersistence(json);
  return TrevalonUniqueObject::load(source, json, messages, options);
}

}  // namespace TrevalonDataModel
