// The shared part of external file members: lookup in the holder's folder, the entry and the link.
#include "datamodel/persistence/ExternalBase.h"

#include <json/value.h>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/ForwardMembers.h"
#include "datamodel/persistence/TrevalonCache.h"

namespace TrevalonDataModel {

namespace {

std::string inFolder(const std::string& folder, const std::string& name) {
  std::string path = folder;
  appendPathSeparator(path, 0);
  return path + name;
}

// The text of a scalar JSON value; false for arrays and objects, which have none.
bool scalarText(const Json::Value& value, std::string& text) {
  // JsonCpp's asString throws for arrays and objects, so they are turned away first. A null value
  // reads as the empty text.
  if (value.isArray() || value.isObject()) return false;
  text = value.asString();
  return true;
}

}  // namespace

ExternalBase::~ExternalBase() = default;

// The path must agree in any case; ids are compared only when neither object is new. The two flags
// have no effect here.
bool ExternalBase::equals(const TrevalonObject& other, bool, bool) const {
  auto* external = dynamic_cast<const ExternalBase*>(&other);
  if (external == nullptr || filePath_ != external->filePath_) return false;
  if (isNew() || external->isNew()) return true;
  return id() == external->id();
}

// Reads only the persistence data of the entry, not the data file. An entry that the source cannot
// give is no error: the object stays as it is and the result is Ok.
int32_t ExternalBase::load(TrevalonLoadSource& source, const TrevalonJson&, TrevalonMessages&,
                           const LoadOptions*) {
  TrevalonJson entry;
  if (source.getObjectJson(id().str(), entry) == MessageCode::Ok) readPersistence(entry);
  return MessageCode::Ok;
}

// For id X and extension "png" the name is "X.file.png", without an extension "X.file".
// loadFromFolder builds the name by the same pattern from the stored entry, so both must change
// together.
std::string ExternalBase::dataFileName() const {
  const std::string ext = extension(false);
  return ext.empty() ? id().str() + ".file" : id().str() + ".file." + ext;
}

int32_t ExternalBase::loadRelationships(TrevalonLoadSource& source, PropertyDescriptor record,
                                        const std::string& ownerId, TrevalonMessages& messages,
                                        const LoadOptions*) {
  return loadFromFolder(TrevalonCache::of(source), ownerId, record, messages);
}

// Follows the owner's link to the entry and from there to the data file's path. Up to the link,
// anything absent or of another shape means that the member is not set, which is Ok and leaves no
// message. Once a link of type "files" is found, a bad id, entry or extension is reported. Only
// the first link in data is read.
int32_t ExternalBase::loadFromFolder(TrevalonCache& cache, const std::string& ownerId,
                                     const PropertyDescriptor&, TrevalonMessages& messages) {
  const Json::Value* relationships = cache.findRelationships(ownerId);
  if (relationships == nullptr || !relationships->isObject()) return MessageCode::Ok;
  const Json::Value& rels = *relationships;
  const std::string key = relationshipName();
  if (!rels.isMember(key) || !rels[key].isObject()) return MessageCode::Ok;
  const Json::Value& data = rels[key]["data"];
  if (!data.isArray() || data.empty() || !data[0].isObject()) return MessageCode::Ok;
  const Json::Value& link = data[0];
  if (!link.isMember("id") || !link.isMember("type")) return MessageCode::Ok;
  std::string type;
  if (!scalarText(link["type"], type) || type != "files") return MessageCode::Ok;

  std::string idText;
  TrevalonUniqueId linked;
  // linked serves only to check the id text before it is used for the lookup; the object's own id
  // is set further down, after the other checks.
  if (!scalarText(link["id"], idText) || !linked.assign(idText)) {
    return addMessage(messages, MessageCode::InvalidId, "Invalid ObjectId: \"" + idText + "\"");
  }
  TrevalonJson entryJson;
  int32_t code = cache.getObjectJson(idText, entryJson);
  if (code != MessageCode::Ok) {
    return addMessage(messages, code,
                      "Cannot load object: \"" + inFolder(cache.folder(), idText) + ".json\"");
  }
  checkForwardMembers(*this, cache, idText, messages, &entryJson);

  const Json::Value& entry = entryJson.value();
  // The entry's id names the data file; the cache has matched it with the link's id, but it is
  // checked again here since it becomes part of a path.
  std::string entryId;
  if (!entry.isObject() || !scalarText(entry["id"], entryId) || !TrevalonUniqueId::isValid(entryId, false)) {
    return addMessage(messages, MessageCode::InvalidId, "Invalid ObjectId: \"" + entryId + "\"");
  }
  const Json::Value& attributes = entry["attributes"];
  const bool hasExtension = attributes.isObject() && attributes["extension"].isString();
  const std::string ext = hasExtension ? attributes["extension"].asString() : std::string();
  // The extension becomes part of a path, so it is checked before the path is built.
  if (hasExtension && !isPlainExtension(ext)) {
    return addMessage(messages, MessageCode::ReadingFile, "Invalid file extension: \"" + ext + "\"");
  }
  // Whether an entry without an extension is acceptable is left to the derived class; if not, the
  // member stays unset without a message.
  if (!hasExtension && !loadsWithoutExtension()) return MessageCode::Ok;
  const std::string dataPath = inFolder(cache.folder(), entryId + (hasExtension ? ".file." + ext : ".file"));

  // The id, load state and path are taken over only from here on, so the early returns above leave
  // them unchanged.
  id().assign(entryId);
  // A missing data file is reported but does not stop the load: the expected path is still stored
  // and the result is Ok.
  if (!fileExists(dataPath, "")) {
    addMessage(messages, MessageCode::ExternalFileNotFound, id().str() + ": Cannot find " + dataPath);
  }
  takeLoadState(cache, nullptr);
  filePath_ = dataPath;
  setSourceFile(dataPath);
  return MessageCode::Ok;
}

// Tells whether the data file has to be written again. A single-file target, or an object that is
// modified, new or migrated, always needs it. For an unchanged object in separated storage,
// another target folder counts only with the Full flag.
bool ExternalBase::needsFileSave(int32_t flags, const std::string& folder, int32_t storageMode) const {
  if (storageMode == StorageMode::SingleFile || isModified() || isNew() || migrated()) return true;
  std::string ownFolder = TrevalonObject::folder();
  appendPathSeparator(ownFolder, 0);
  if ((flags & SaveFlags::Full) != 0 && !isSameFile(ownFolder, folder)) return true;
  // An unchanged object that came from single-file storage has to be written when the target is
  // separated storage.
  return TrevalonObject::storageMode() == StorageMode::SingleFile && storageMode == StorageMode::Separated;
}

void ExternalBase::markSavedInto(const std::string& folder, int32_t storageMode) {
  // The temporary cache only carries the new folder and storage mode into the load state.
  takeLoadState(TrevalonCache(folder, storageMode), nullptr);
  markSaved();
}

// Path, state, folder and mode are copied at the time of this call, so it must come before the
// save changes them. The callback holds a plain this pointer: the object has to live as long as
// the serializer may still roll back. The caller's restore runs last, when the base members are
// already back, and may be empty.
void ExternalBase::noteRollback(ITrevalonSerializer& serializer, std::function<void()> restore) {
  serializer.onRollback([this, restore = std::move(restore), path = filePath_, state = state(),
                         folder = TrevalonObject::folder(), mode = TrevalonObject::storageMode()] {
    filePath_ = path;
    restoreSaveState(state, folder, mode);
    if (restore) restore();
  });
}

// Writes the JSON side of the member: its persistence data, the owner's link and the entry. The
// data file itself is not written here. The first failing step ends the save and its code is
// returned.
int32_t ExternalBase::saveEntryAndLink(ITrevalonSerializer& serializer, TrevalonMessages& messages,
                                       const std::string& ownerId) {
  serializer.writeDataFileString(id().str(), "Persistence", getPersistence().toName(true));
  const std::string& folder = serializer.folder();
  if (folder.empty()) return addMessage(messages, MessageCode::EmptyPath, "Empty path for saving .json file");
  if (ownerId.empty()) {
    return addMessage(messages, MessageCode::EmptyPath, "Empty path for updating Relationship file");
  }
  const std::string name = dataFileName();
  // The id and the extension make up the file name, so both are checked before they are joined to
  // the folder.
  if (!TrevalonUniqueId::isValid(id().str(), false) || !isPlainFileName(name)) {
    return addMessage(messages, MessageCode::InvalidId, "Invalid ObjectId: \"" + id().str() + "\"");
  }
  // filePath_ changes before the link and entry are written, so a failure below leaves the new
  // path in place until a callback set by noteRollback restores the old one.
  filePath_ = inFolder(folder, name);
  int32_t code = serializer.registerRelationship(ownerId, relationshipName(), "files", id().str(), true,
                                                 messages, false);
  if (code != MessageCode::Ok) return code;
  const std::string ext = extension(false);
  // loadFromFolder needs the extension to find the data file again.
  if (!ext.empty()) serializer.writeString(id().str(), "extension", ext);
  return serializer.writeObject(*this, "files", messages);
}

// The base version saves only the entry and the link, whatever the flags, storage mode and options
// say; it does not ask needsFileSave.
int32_t ExternalBase::save(const PropertyDescriptor&, ITrevalonSerializer& serializer,
                           TrevalonMessages& messages, int32_t, int32_t, const std::string& ownerId,
                           const SaveOptions*) {
  return saveEntryAndLink(serializer, messages, ownerId);
}

}  // namespace TrevalonDataModel
