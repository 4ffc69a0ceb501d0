// The mesh field collector.
#include "datamodel/persistence/MeshFieldObjectVisitor.h"

#include "datamodel/schema/geometry/MeshField.h"

namespace TrevalonDataModel {

void MeshFieldObjectVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  // The cast also accepts classes derived from MeshField; it gives null for other objects, which
  // are passed over.
  if (auto* field = dynamic_cast<MeshField*>(&object)) fields_.push_back(field);
}

}  // namespace TrevalonDataModel
