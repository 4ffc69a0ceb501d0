// The mesh field collector.
#include "datamodel/schema/persistence/MeshFieldObjectVisitor.h"

#include "datamodel/schema/geometry/MeshField.h"

namespace TrevalonDataModel {

void MeshFieldObjectVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  auto* field = dynamic_cast<MeshField*>(&object);
  if (field == nullptr || ids_.count(field->id().str()) != 0) return;
  // The id is recorded only after the clone proves to be a mesh field, so a clone that fails the
  // cast leaves the id free for a later field.
  auto clone = std::dynamic_pointer_cast<MeshField>(field->clone());
  if (clone == nullptr) return;
  ids_.insert(clone->id().str());
  fields_.push_back(std::move(clone));
}

}  // namespace TrevalonDataModel
