// The visitor that lists every id a find-by-id walk over the same tree would find.
#pragma once

#include <string>
#include <unordered_set>

#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/persistence/EntryFileIds.h"

namespace TrevalonDataModel {

// Every id that a TrevalonFindByGuidVisitor over the same tree would find: the ids in the unique
// objects' own entry files and the Ids of the file members. One walk answers for any number of
// sought ids.
class TrevalonFindableIdsVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  void visitExternalSerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitExternalFile(TrevalonObject& member, ObjectPath& path) override;
  bool contains(const std::string& id) const { return ids_.count(id) != 0; }

 private:
  std::unordered_set<std::string> ids_;
  EntryFileIds fileIds_;
};

}  // namespace TrevalonDataModel
