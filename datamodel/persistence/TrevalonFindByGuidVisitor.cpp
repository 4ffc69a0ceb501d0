// The find-by-id visitor.
#include "datamodel/persistence/TrevalonFindByGuidVisitor.h"

#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {

void TrevalonFindByGuidVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  // The id written in the object's own file decides, not the one in memory.
  const std::optional<std::string>& id = fileIds_.of(object);
  if (id.has_value() && *id == soughtId_) found_ = &object;
}

void TrevalonFindByGuidVisitor::visitExternalSerializer(TrevalonObject& member, ObjectPath&) {
  if (found_ == nullptr && !uniqueIdOf(member).empty() && uniqueIdOf(member) == soughtId_) found_ = &member;
}

void TrevalonFindByGuidVisitor::visitExternalFile(TrevalonObject& member, ObjectPath& path) {
  visitExternalSerializer(member, path);
}

}  // namespace TrevalonDataModel
