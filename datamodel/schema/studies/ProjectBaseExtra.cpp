// The clean-up of a project's geometry list: geometries that no problem-definition study reaches are
// dropped, their files queued for deletion at the next save.
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "datamodel/core/FileCleanupOptions.h"
#include "datamodel/core/TrevalonAllObjectIdsVisitor.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/persistence/TrevalonFindableIdsVisitor.h"
#include "datamodel/schema/studies/ProjectBase.h"

namespace TrevalonDataModel {

bool ProjectBase::removeUnreferencedGeometries() {
  // The finder matches ids in the objects' own files, so it never finds a holder that was not saved
  // one file per object; the ids in memory count as well, or such a project would lose every geometry.
  TrevalonAllObjectIdsVisitor inMemory;
  visitObjectTree(mProblemDefinitionStudies, inMemory);
  const std::unordered_set<std::string> heldIds(inMemory.ids().begin(), inMemory.ids().end());
  // What a search by id over the studies would find, gathered by one walk when a geometry first
  // needs it (a search per geometry would read every object's file once per geometry).
  std::optional<TrevalonFindableIdsVisitor> findable;
  // Last to first, as the removals are queued; the studies decide, and removing a geometry from this
  // list changes none of them, so the removals are made together at the end.
  std::vector<uint64_t> unreferenced;
  for (uint64_t index = mGeometry.size(); index-- > 0;) {
    const std::string id = mGeometry.at(index)->id().str();
    if (heldIds.count(id) != 0) continue;
    if (!findable.has_value()) {
      findable.emplace();
      visitObjectTree(mProblemDefinitionStudies, *findable);
    }
    if (!findable->contains(id)) unreferenced.push_back(index);
  }
  return mGeometry.removeAtEach(unreferenced, FileCleanupOptions{true, {}}) > 0;
}

}  // namespace TrevalonDataModel
