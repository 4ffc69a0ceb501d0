// The visitor that gathers the technology-preview marks of an object tree.
#pragma once

#include <set>
#include <string>

#include "datamodel/core/TrevalonObjectVisitor.h"

namespace TrevalonDataModel {

// The values the data model keeps under "TechPreviewFeature" in the objects' external data.
class TrevalonTechPreviewVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  const std::set<std::string>& featureValues() const { return values_; }

 private:
  std::set<std::string> values_;
};

}  // namespace TrevalonDataModel
