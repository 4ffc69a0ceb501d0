// The object walk's steps; the walk over a class's property tables is TrevalonObject::accept.
#include "datamodel/core/TrevalonObjectVisitor.h"

#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {

// Walks an object tree depth first, showing an object to the visitor before its members.
// visitMember handles one object and hands path, the chain of its ancestors, on to accept for the
// level below.
void visitObjectTree(TrevalonObject& object, TrevalonObjectVisitor& visitor) {
  ObjectPath path;
  visitMember(object, visitor, path);
}

void visitMember(TrevalonObject& object, TrevalonObjectVisitor& visitor, ObjectPath& path) {
  if (auto* unique = dynamic_cast<TrevalonUniqueObject*>(&object)) visitor.visitUniqueObject(*unique, path);
  visitor.visitObject(object, path);
  // Leaves before the push, so path stays balanced when the visitor ends the walk.
  if (visitor.isDone()) return;
  // The object joins path only after its own visit, so the callbacks above see its ancestors but
  // not itself.
  path.push_back(&object);
  object.accept(visitor, path);
  path.pop_back();
}

bool isTypeInList(const std::vector<const std::type_info*>& list, const TrevalonObject& object) {
  const std::type_info& type = typeid(object);
  for (const std::type_info* listed : list) {
    if (listed != nullptr && *listed == type) return true;
  }
  return false;
}

const std::string& uniqueIdOf(const TrevalonObject& object) {
  // Static, because the returned reference must outlive the call.
  static const std::string empty;
  auto* unique = dynamic_cast<const TrevalonUniqueObject*>(&object);
  return unique != nullptr ? unique->id().str() : empty;
}

}  // namespace TrevalonDataModel
