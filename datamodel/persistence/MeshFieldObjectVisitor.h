// Collects every mesh field of an object tree, in walk order, for writing the text copies of their
// binary array files. The fields stay owned by the tree; the list is valid while the tree is. One
// walk, one thread.
#pragma once

#include <vector>

#include "datamodel/core/TrevalonObjectVisitor.h"

namespace TrevalonDataModel {

class MeshField;

class MeshFieldObjectVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  const std::vector<MeshField*>& fields() const { return fields_; }

 private:
  std::vector<MeshField*> fields_;
};

}  // namespace TrevalonDataModel
