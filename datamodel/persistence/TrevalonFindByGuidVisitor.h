// The visitor that finds an object by the id its entry file holds.
#pragma once

#include <string>
#include <utility>

#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/persistence/EntryFileIds.h"

namespace TrevalonDataModel {

// Finds the object whose own entry file holds the sought id (for file members: whose Id is it). An
// object that was never loaded or saved has no file and is not read.
class TrevalonFindByGuidVisitor : public TrevalonObjectVisitor {
 public:
  explicit TrevalonFindByGuidVisitor(std::string id) : soughtId_(std::move(id)) {}
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  void visitExternalSerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitExternalFile(TrevalonObject& member, ObjectPath& path) override;
  bool isDone() const override { return found_ != nullptr; }
  TrevalonObject* found() const { return found_; }

 private:
  std::string soughtId_;
  TrevalonObject* found_ = nullptr;
  EntryFileIds fileIds_;
};

}  // namespace TrevalonDataModel
