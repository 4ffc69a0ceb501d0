// MeshFieldHelper's operations: only a MeshField has this base, so the helper reaches its field by a
// static cast.
#include "datamodel/schema/geometry/MeshFieldHelper.h"

#include "datamodel/schema/geometry/MeshField.h"

namespace TrevalonDataModel {

bool MeshFieldHelper::hasEncoding() const {
  return static_cast<const MeshField*>(this)->getEncoding().isSet();
}

bool MeshFieldHelper::valueCount(uint64_t* count) const {
  if (count == nullptr) return false;
  const auto* field = static_cast<const MeshField*>(this);
  *count = static_cast<uint64_t>(field->getNumberOfTuples()) * static_cast<uint64_t>(field->getComponents());
  return true;
}

}  // namespace TrevalonDataModel
