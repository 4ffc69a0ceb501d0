// The visitor that deletes the files of a removed or replaced object tree.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

#include "datamodel/core/FileCleanupOptions.h"
#include "datamodel/core/TrevalonObjectVisitor.h"

namespace TrevalonDataModel {

// Deletes the files of every object reached: entry, relationships and side files of unique objects,
// binary array files, and the entry and data files of file members. Nothing when disabled, and
// nothing of an object or member whose exact class is kept; an external serializer whose holder's
// class is kept keeps its files too. Objects never loaded or saved, and objects of the single
// project file, have no files of their own and nothing is deleted for them.
class TrevalonFileCleanupVisitor : public TrevalonObjectVisitor {
 public:
  explicit TrevalonFileCleanupVisitor(const FileCleanupOptions& options) { setOptions(options); }
  void setOptions(const FileCleanupOptions& options);
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  void visitExternalSerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitBinarySerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitExternalFile(TrevalonObject& member, ObjectPath& path) override;

 protected:
  // Called with every file the walk finds (some may not exist); removes it when it does.
  virtual void removeFile(const std::string& path);

 private:
  bool spares(const TrevalonObject& object) const;
  void removeFileMember(TrevalonObject& member, ObjectPath& path);
  bool enabled_ = true;
  std::vector<const std::type_info*> keepList_;
};

// Runs the file clean-up over removed and everything below it.
void cleanUpFiles(TrevalonObject& removed, const FileCleanupOptions& options);

}  // namespace TrevalonDataModel
