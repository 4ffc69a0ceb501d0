// The clean-up of a project's geometry list: geometries that no problem-definition study reaches are
// dropped, their files queued for deletion at the next save.
#include <set>
#include <string>

#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/schema/studies/ProjectBase.h"

namespace TrevalonDataModel {

bool ProjectBase::removeUnreferencedGeometries() {
  bool removed = false;
  // The finder matches ids in the objects' own files, so it never finds a holder that was not saved
  // one file per object; the ids in memory count as well, or such a project would lose every geometry.
  TrevalonAllObjectIdsVisitor inMemory;
  visitObjectTree(mProblemDefinitionStudies, inMemory);
  const std::set<std::string> heldIds(inMemory.ids().begin(), inMemory.ids().end());
  // Last to first, so that a removal leaves the indices still to be visited valid.
  for (uint64_t index = mGeometry.size(); index-- > 0;) {
    const std::string id = mGeometry.at(index)->id().str();
    if (heldIds.count(id) != 0) continue;
    TrevalonFindByGuidVisitor finder(id);
    visitObjectTree(mProblemDefinitionStudies, finder);
    if (finder.found() != nullptr) continue;
    if (mGeometry.removeAt(index, FileCleanupOptions{true, {}})) removed = true;
  }
  return removed;
}

}  // namespace TrevalonDataModel
