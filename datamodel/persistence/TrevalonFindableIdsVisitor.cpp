// The findable-ids visitor.
#include "datamodel/persistence/TrevalonFindableIdsVisitor.h"

#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {

// Gathers ids into one set as a walk visits the tree: a unique object gives the id fileIds_ finds
// for it, if any, and both kinds of external member give their own Id unless empty.
void TrevalonFindableIdsVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  const std::optional<std::string>& id = fileIds_.of(object);
  if (id.has_value()) ids_.insert(*id);
}

void TrevalonFindableIdsVisitor::visitExternalSerializer(TrevalonObject& member, ObjectPath&) {
  if (!uniqueIdOf(member).empty()) ids_.insert(uniqueIdOf(member));
}

void TrevalonFindableIdsVisitor::visitExternalFile(TrevalonObject& member, ObjectPath& path) {
  visitExternalSerializer(member, path);
}

}  // namespace TrevalonDataModel
