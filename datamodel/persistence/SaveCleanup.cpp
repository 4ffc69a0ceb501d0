// Finding the files of removed objects for the save's deferred deletion.
#include "datamodel/persistence/SaveCleanup.h"

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/IBinarySerializer.h"
#include "datamodel/persistence/ProjectPaths.h"

namespace TrevalonDataModel {

namespace {

class QueueingCleanupVisitor : public TrevalonObjectVisitor {
 public:
  QueueingCleanupVisitor(ITrevalonSerializer& serializer, const FileCleanupOptions& options)
      : serializer_(serializer), options_(options) {}

  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) override {
    if (!options_.enabled || isTypeInList(options_.keepList, object)) return;
    const std::string& id = object.id().str();
    // An object of the single-file layout lives in "project.json", which is not its own to delete.
    if (id.empty() || object.storageMode() == StorageMode::SingleFile) return;
    const std::string folder = object.folderWithSeparator();
    if (folder.empty()) return;
    if (object.hasSideFiles()) {
      const std::string prefix = id + ".relationships.";
      for (const std::string& file : listFolderFiles(folder)) {
        const PathParts parts = splitPath(file);
        if (startsWith(parts.name + parts.extension, prefix)) serializer_.removeAfterSave(file);
      }
    } else {
      serializer_.removeAfterSave(folder + object.fileName(1));
    }
    serializer_.removeAfterSave(folder + object.fileName(0));
  }

  void visitBinarySerializer(TrevalonObject& member, ObjectPath&) override {
    if (!options_.enabled || isTypeInList(options_.keepList, member)) return;
    queueDataFile(member);
  }

  void visitExternalFile(TrevalonObject& member, ObjectPath& path) override { queueFileMember(member, path); }

  void visitExternalSerializer(TrevalonObject& member, ObjectPath& path) override {
    if (!path.empty() && !options_.keepList.empty() && isTypeInList(options_.keepList, *path.back())) return;
    queueFileMember(member, path);
  }

 private:
  void queueDataFile(TrevalonObject& member) {
    auto* file = dynamic_cast<IBinarySerializer*>(&member);
    if (file != nullptr && !file->filePath().empty()) serializer_.removeAfterSave(file->filePath());
  }

  void queueFileMember(TrevalonObject& member, ObjectPath& path) {
    if (!options_.enabled || isTypeInList(options_.keepList, member)) return;
    auto* unique = dynamic_cast<TrevalonUniqueObject*>(&member);
    if (!path.empty() && unique != nullptr && !unique->id().str().empty()) {
      const std::string folder = path.back()->folderWithSeparator();
      if (!folder.empty() && path.back()->storageMode() != StorageMode::SingleFile) {
        serializer_.removeAfterSave(folder + unique->id().str() + ".json");
      }
    }
    queueDataFile(member);
  }

  ITrevalonSerializer& serializer_;
  const FileCleanupOptions& options_;
};

}  // namespace

void queueFileCleanup(ITrevalonSerializer& serializer, TrevalonObject& removed,
                      const FileCleanupOptions& options) {
  QueueingCleanupVisitor visitor(serializer, options);
  visitObjectTree(removed, visitor);
}

}  // namespace TrevalonDataModel
