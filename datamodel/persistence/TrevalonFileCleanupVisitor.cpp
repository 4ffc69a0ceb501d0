// The file clean-up visitor.
#include "datamodel/persistence/TrevalonFileCleanupVisitor.h"

#include <cstdio>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/BinarySerializer.h"
#include "datamodel/persistence/ExternalBase.h"
#include "datamodel/persistence/JsonFiles.h"

namespace TrevalonDataModel {

void TrevalonFileCleanupVisitor::removeFile(const std::string& path) {
  if (!path.empty() && fileExists(path, "")) std::remove(toNativePathText(path).c_str());
}

void TrevalonFileCleanupVisitor::setOptions(const FileCleanupOptions& options) {
  enabled_ = options.enabled;
  keepList_ = options.keepList;
}

bool TrevalonFileCleanupVisitor::spares(const TrevalonObject& object) const {
  return !enabled_ || isTypeInList(keepList_, object);
}

void TrevalonFileCleanupVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  // An object of the single-file layout has no files of its own: its file name is "project.json".
  if (spares(object) || object.id().str().empty() || object.storageMode() == StorageMode::SingleFile) return;
  const std::string folder = object.folderWithSeparator();
  if (folder.empty()) return;
  if (object.hasSideFiles()) {
    // Only files named after this object: "<Id>.relationships.json" and its side files.
    const std::string prefix = object.id().str() + ".relationships.";
    for (const std::string& file : listFolderFiles(folder)) {
      if (fileNameOf(file).starts_with(prefix)) removeFile(file);
    }
  } else {
    removeFile(folder + object.fileName(1));
  }
  removeFile(folder + object.fileName(0));
}

void TrevalonFileCleanupVisitor::visitBinarySerializer(TrevalonObject& member, ObjectPath&) {
  if (spares(member)) return;
  if (auto* binary = dynamic_cast<BinarySerializer*>(&member)) removeFile(binary->filePath());
}

void TrevalonFileCleanupVisitor::removeFileMember(TrevalonObject& member, ObjectPath& path) {
  if (spares(member)) return;
  auto* file = dynamic_cast<ExternalBase*>(&member);
  if (file == nullptr) return;
  // The member's entry lies in its holder's folder, unless the holder lives in the single file.
  if (!path.empty() && !file->id().str().empty() && path.back()->storageMode() != StorageMode::SingleFile) {
    const std::string& folder = path.back()->folderWithSeparator();
    if (!folder.empty()) removeFile(folder + file->id().str() + ".json");
  }
  removeFile(file->filePath());
}

void TrevalonFileCleanupVisitor::visitExternalFile(TrevalonObject& member, ObjectPath& path) {
  removeFileMember(member, path);
}

void TrevalonFileCleanupVisitor::visitExternalSerializer(TrevalonObject& member, ObjectPath& path) {
  // The serialized data belongs to its holder: a kept holder keeps it.
  if (!path.empty() && !keepList_.empty() && isTypeInList(keepList_, *path.back())) return;
  removeFileMember(member, path);
}

void cleanUpFiles(TrevalonObject& removed, const FileCleanupOptions& options) {
  TrevalonFileCleanupVisitor visitor(options);
  visitObjectTree(removed, visitor);
}

}  // namespace TrevalonDataModel
