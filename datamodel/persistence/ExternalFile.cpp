// External files: copying the program's file into the project folder.
#include "datamodel/persistence/ExternalFile.h"

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/FileHelpers.h"

namespace TrevalonDataModel {

namespace {
// Saves a member whose content is a file the program supplies. save() first notes how to undo
// itself and marks the member saved, then has the base record entry and link, which points
// filePath() at the target, and finally copies the source there. The target's name takes its
// extension from the source path, so that path must stay unchanged until the copy has been staged.
constexpr const char* kObjectType = "ExternalFile";
}  // namespace

ExternalFile::~ExternalFile() = default;

bool ExternalFile::equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const {
  if (!ExternalBase::equals(other, ignoreVersions, compareFiles)) return false;
  auto* file = dynamic_cast<const ExternalFile*>(&other);
  if (file == nullptr || sourceFile_ != file->sourceFile_) return false;
  return !compareFiles || compareFileContents(sourceFile_, file->sourceFile_) == FilesSame;
}

std::string ExternalFile::extension(bool withPoint) const {
  const std::string_view name = fileNameOf(sourceFile_);
  // The last point decides: "part.tar.gz" gives "gz", or ".gz" with the point, and a name without
  // a point gives an empty text either way. Points in folder names do not count.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  return std::string(withPoint ? name.substr(dot) : name.substr(dot + 1));
}

void ExternalFile::setSource(const char* path) {
  markModified();
  sourceFile_ = path != nullptr ? path : "";
}

int32_t ExternalFile::copySourceFile(TrevalonMessages& messages, ITrevalonSerializer* serializer) {
  const std::string& target = filePath();
  if (isSameFile(sourceFile_, target)) return MessageCode::Ok;
  if (!fileExists(sourceFile_, "")) {
    addMessage(messages, MessageCode::ExternalFileNotFound, "External file " + sourceFile_ + " not found.",
               kObjectType);
    return MessageCode::Ok;
  }
  auto copy = [this](const std::string& path) {
    return copyFile(sourceFile_, path) ? MessageCode::Ok : MessageCode::CopyingFile;
  };
  // With a serializer, the path handed to copy is the one the serializer chooses, not necessarily
  // target.
  const int32_t copied = serializer != nullptr ? serializer->writeDataFile(target, copy) : copy(target);
  if (copied != MessageCode::Ok) {
    return addMessage(messages, MessageCode::CopyingFile, "Copying " + sourceFile_ + " file failed.",
                      kObjectType);
  }
  return MessageCode::Ok;
}

int32_t ExternalFile::save(const PropertyDescriptor&, ITrevalonSerializer& serializer,
                           TrevalonMessages& messages, int32_t, int32_t flags, const std::string& ownerId,
                           const SaveOptions*) {
  const int32_t single = serializer.storageMode();
  if (!needsFileSave(flags & ~SaveFlags::Member, serializer.folder(), single)) return MessageCode::Ok;
  // The source path is captured by value before the end of this method overwrites it, so an undone
  // save gets the program's path back.
  noteRollback(serializer, [this, source = sourceFile_] { sourceFile_ = source; });
  markSavedInto(serializer.folder(), single);
  // A member without a source counts as saved but leaves no entry and no link.
  if (sourceFile_.empty()) return MessageCode::Ok;
  int32_t code = saveEntryAndLink(serializer, messages, ownerId);
  if (code != MessageCode::Ok) return code;
  code = copySourceFile(messages, &serializer);
  if (code != MessageCode::Ok) return code;
  sourceFile_ = filePath();
  return MessageCode::Ok;
}

}  // namespace TrevalonDataModel
