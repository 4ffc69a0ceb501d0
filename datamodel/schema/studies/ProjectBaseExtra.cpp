// The clean-up of a project's geometry list: geometries that no problem-definition study reaches are
// dropped, their files queued for deletion at the next save.
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/schema/studies/ProjectBase.h"

namespace TrevalonDataModel {

bool ProjectBase::removeUnreferencedGeometries() {
  bool removed = false;
  // Last to first, so that a removal leaves the indices still to be visited valid.
  for (uint64_t index = mGeometry.size(); index-- > 0;) {
    TrevalonFindByGuidVisitor finder(mGeometry.at(index)->id().str());
    visitObjectTree(mProblemDefinitionStudies, finder);
    if (finder.found() != nullptr) continue;
    if (mGeometry.removeAt(index, FileCleanupOptions{true, {}})) removed = true;
  }
  return removed;
}

}  // namespace TrevalonDataModel
