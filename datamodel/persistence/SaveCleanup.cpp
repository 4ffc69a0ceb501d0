// Finding the files of removed objects for the save's deferred deletion.
#include "datamodel/persistence/SaveCleanup.h"

#include "datamodel/core/FileCleanupOptions.h"
#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/persistence/TrevalonFileCleanupVisitor.h"

namespace TrevalonDataModel {

namespace {

// The clean-up walk, with each file it finds queued instead of removed.
class QueueingCleanupVisitor : public TrevalonFileCleanupVisitor {
 public:
  QueueingCleanupVisitor(ITrevalonSerializer& serializer, const FileCleanupOptions& options)
      : TrevalonFileCleanupVisitor(options), serializer_(serializer) {}

 protected:
  void removeFile(const std::string& path) override {
    if (!path.empty()) serializer_.removeAfterSave(path);
  }

 private:
  ITrevalonSerializer& serializer_;
};

}  // namespace

void queueFileCleanup(ITrevalonSerializer& serializer, TrevalonObject& removed,
                      const FileCleanupOptions& options) {
  QueueingCleanupVisitor visitor(serializer, options);
  visitObjectTree(removed, visitor);
}

}  // namespace TrevalonDataModel
