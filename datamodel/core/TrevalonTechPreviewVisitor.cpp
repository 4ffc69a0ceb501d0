// The technology-preview visitor.
#include "datamodel/core/TrevalonTechPreviewVisitor.h"

#include "datamodel/core/OwnExternalData.h"

namespace TrevalonDataModel {

// Gathers the "TechPreviewFeature" value of each unique object the walk reaches; empty values are
// skipped and equal ones kept once.
void TrevalonTechPreviewVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  std::string value = ownExternalValue(object, "TechPreviewFeature");
  if (!value.empty()) values_.insert(std::move(value));
}

}  // namespace TrevalonDataModel
