// Collects a clone of every mesh field of an object tree (subclasses included), in walk order, for
// writing the text copies of their binary array files: the first mesh field met with a given Id is
// taken, later ones with that Id (the same field reached twice, or another with its Id) are not. The
// clones share nothing with the tree. One walk, one thread.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "datamodel/core/TrevalonObjectVisitor.h"

namespace TrevalonDataModel {

class MeshField;

class MeshFieldObjectVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  const std::vector<std::shared_ptr<MeshField>>& fields() const { return fields_; }

 private:
  std::vector<std::shared_ptr<MeshField>> fields_;
  std::unordered_set<std::string> ids_;
};

}  // namespace TrevalonDataModel
