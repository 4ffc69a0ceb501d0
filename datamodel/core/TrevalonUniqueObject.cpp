// Identity, names, cloning and the unique part of loading of every schema object.
#include "datamodel/core/TrevalonUniqueObject.h"

#include <json/value.h>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonLoadSource.h"

namespace TrevalonDataModel {

// Gives schema objects their identity and carries it through load and save. The constructor draws
// an id, which a load replaces with the one in the file and which then names the object's files in
// the separated layout. Saving goes through the members first, then writes the object's own entry
// if needed, and leaves the base save for last. The Id can be replaced through the setters only
// while the object is New.
TrevalonUniqueObject::TrevalonUniqueObject(const char* className)
    : Id(TrevalonUniqueId::create(className != nullptr ? className : "")) {}

TrevalonUniqueObject::~TrevalonUniqueObject() = default;

PropertyTableEntry TrevalonUniqueObject::staticPropertyTable() {
  static constexpr PropertyDescriptor table[] = {
      makeProperty<&TrevalonUniqueObject::Id, PropertyKind::String>("Id"),
      endProperty(),
  };
  // Only the Id is listed here; the second part leads on to the base class's table.
  return {table, &TrevalonObject::staticPropertyTable};
}

// Follows the object's own storage mode, not that of a serializer. With Id "a1" in separate files,
// part 1 gives "a1.relationships.json" and any other part "a1.json".
std::string TrevalonUniqueObject::fileName(int32_t part) const {
  if (storageMode() == StorageMode::SingleFile) return "project.json";
  return Id.str() + (part == 1 ? ".relationships.json" : ".json");
}

std::string TrevalonUniqueObject::typeName() const {
  return derivedTypeName().empty() ? std::string("TrevalonUniqueObject") : derivedTypeName();
}

std::shared_ptr<TrevalonObject> TrevalonUniqueObject::clone() const {
  // The copy keeps the Id, so an array that holds the original refuses its clone. A subclass must
  // override this to have its own members cloned.
  return std::make_shared<TrevalonUniqueObject>(*this);
}

int32_t TrevalonUniqueObject::save(const PropertyDescriptor& record, ITrevalonSerializer& serializer,
                                   TrevalonMessages& messages, int32_t level, int32_t flags,
                                   const std::string& ownerId, const SaveOptions* options) {
  const int32_t layout = serializer.storageMode();
  if (!keptEntry().isNull() && layout == StorageMode::Separated) serializer.noteUnknownAttributes(Id.str());
  // The entry takes its place in "project.json" before the entries of its members.
  if (needsSave(flags) && layout == StorageMode::SingleFile) serializer.reserveBufferPlace(Id.str());
  // An unchanged object that came from "project.json" has no file of its own yet, so a separated
  // save must write it.
  const bool storedInOneFile = storageMode() == StorageMode::SingleFile;
  bool write = layout == StorageMode::SingleFile || isModified() || isNew() || migrated() ||
               (storedInOneFile && layout == StorageMode::Separated);
  if (!write && (flags & SaveFlags::Full) != 0) {
    // A full save leaves out an unchanged object only when the target is the folder it already
    // lives in.
    write = !serializer.isTargetFolder(folderWithSeparator());
  }
  // Runs even when this object's own entry is not written, since a member below it may have
  // changed.
  int32_t code = serializer.saveProperties(*this, propertyTable(), messages, level, flags, options);
  if (code != MessageCode::Ok) return code;
  if (write) {
    code = serializer.writeObject(*this, typeName(), messages);
    if (code != MessageCode::Ok) {
      return addMessage(messages, code, "Cannot serialize object: \"" + Id.str() + "\"");
    }
  }
  // Reached only after everything above succeeded, so a failure returns before the base save
  // updates this object.
  return TrevalonObject::save(record, serializer, messages, level, flags, ownerId, options);
}

int32_t TrevalonUniqueObject::load(TrevalonLoadSource& source, const TrevalonJson& json,
                                   TrevalonMessages& messages, const LoadOptions* options) {
  // Must come first: it reads the Id that the side-file lookup below uses. If it fails, the
  // external data and both flags keep their earlier values.
  int32_t code = TrevalonObject::load(source, json, messages, options);
  if (code != MessageCode::Ok) return code;
  loadExternalData(json);
  hasSideFiles_ = source.hasSideFilesFor(Id.str());
  migrated_ = source.migrated();
  return MessageCode::Ok;
}

int32_t TrevalonUniqueObject::loadExternalData(const TrevalonJson& json) {
  ExternalData.clear();
  const Json::Value& entry = json.value();
  if (!entry.isObject() || !entry["attributes"].isObject()) return MessageCode::Ok;
  const Json::Value& data = entry["attributes"]["ExternalData"];
  if (!data.isObject()) return MessageCode::Ok;
  for (const std::string& application : data.getMemberNames()) {
    const Json::Value& keys = data[application];
    // Creates the application's entry before its type is checked, so an application whose value is
    // not an object is kept with no keys.
    auto& target = ExternalData[application];
    if (!keys.isObject()) continue;
    for (const std::string& key : keys.getMemberNames()) {
      // Numbers and bools become text: 5 is kept as "5" and true as "true".
      const Json::Value& value = keys[key];
      // Values other applications store as arrays or objects have no text form; keep them empty.
      target[key] = (value.isArray() || value.isObject()) ? std::string() : value.asString();
    }
  }
  return MessageCode::Ok;
}

bool TrevalonUniqueObject::setId(const std::string& text) {
  if (text.empty() || state() != New) return false;
  // In deterministic mode this new id advances the "TrevalonUniqueId" counter, so it affects the
  // numbering of later ids.
  TrevalonUniqueId fresh;
  if (!TrevalonUniqueId::isValid(text, true, true)) return false;
  if (Id.str() != text) Id.assign(text);
  return true;
}

bool TrevalonUniqueObject::setIdUnchecked(const std::string& text) {
  // Tested before the state, so repeating the current Id succeeds even on a saved object, where
  // setId returns false.
  if (Id.str() == text) return true;
  if (state() != New) return false;
  // The id type accepts only valid texts; an invalid one cannot name the object's files.
  return Id.assign(text);
}

}  // namespace TrevalonDataModel
