// External serializers: the writer callback, or the old data file carried over.
#include "datamodel/persistence/ExternalSerializer.h"

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/FileHelpers.h"

namespace TrevalonDataModel {

namespace {
// Saves a data file that is either produced by a stored callback or carried over from where it was
// loaded. save() keeps the old path before the base points filePath() at the new target, then runs
// the writer if there is one, else copies old to new. The writer takes precedence even when an old
// file exists.
constexpr const char* kObjectType = "ExternalSerializer";
}  // namespace

ExternalSerializer::~ExternalSerializer() = default;

bool ExternalSerializer::equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const {
  if (!ExternalBase::equals(other, ignoreVersions, compareFiles)) return false;
  auto* serializer = dynamic_cast<const ExternalSerializer*>(&other);
  if (serializer == nullptr) return false;
  return !compareFiles || compareFileContents(filePath(), serializer->filePath()) == FilesSame;
}

void ExternalSerializer::setWriter(Writer writer) {
  markModified();
  writer_ = std::move(writer);
}

int32_t ExternalSerializer::save(const PropertyDescriptor&, ITrevalonSerializer& serializer,
                                 TrevalonMessages& messages, int32_t, int32_t flags,
                                 const std::string& ownerId, const SaveOptions*) {
  const int32_t single = serializer.storageMode();
  if (!needsFileSave(flags & ~SaveFlags::Member, serializer.folder(), single)) return MessageCode::Ok;
  // No member of this class changes during a save, so there is nothing extra to restore.
  noteRollback(serializer, nullptr);
  markSavedInto(serializer.folder(), single);
  // This must be a copy: saveEntryAndLink replaces the path, and the carry-over below still needs
  // the former one.
  const std::string old = filePath();
  if (!writer_ && old.empty()) return MessageCode::Ok;
  int32_t code = saveEntryAndLink(serializer, messages, ownerId);
  if (code != MessageCode::Ok) return code;
  // The writer fills a staged file that takes the data file's place with the save's JSON files.
  if (writer_) {
    // The writer's code goes back to the caller unchanged, and no message is filed here when it
    // fails.
    return serializer.writeDataFile(filePath(),
                                    [this](const std::string& path) { return writer_(path.c_str()); });
  }

  if (!fileExists(old, "")) {
    addMessage(messages, MessageCode::ExternalFileNotFound, "External file '" + old + "' not found.",
               kObjectType);
    return MessageCode::Ok;
  }
  // Saving into the folder the file was loaded from finds it already in place.
  if (isSameFile(old, filePath())) return MessageCode::Ok;
  auto copy = [&old](const std::string& path) {
    return copyFile(old, path) ? MessageCode::Ok : MessageCode::CopyingFile;
  };
  if (serializer.writeDataFile(filePath(), copy) != MessageCode::Ok) {
    return addMessage(messages, MessageCode::CopyingFile, "Copying '" + old + "' file failed.", kObjectType);
  }
  return MessageCode::Ok;
}

}  // namespace TrevalonDataModel
