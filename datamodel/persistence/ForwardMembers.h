// What a load keeps of the data this library version does not know, so that a save writes it back:
// the entries of the objects reached through kept relationships.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/core/TrevalonJson.h"

namespace TrevalonDataModel {

class TrevalonCache;
class TrevalonMessages;
class TrevalonObject;

// Keeps the members of id's entry that object's class does not know (attributes and relationships)
// as object's kept data and files MessageCode::FutureObjectLoaded naming them; fails only when the
// entry lookup fails and no entry of that id is at hand (entryAtHand: the entry being loaded, or
// null).
int32_t checkForwardMembers(TrevalonObject& object, TrevalonCache& cache, const std::string& id,
                            TrevalonMessages& messages, const TrevalonJson* entryAtHand = nullptr);

// The entries of every object linked from json (a "relationships" object, or an entry holding one),
// depth first, each id once; links whose entry the cache cannot give are passed over.
std::vector<TrevalonJson> collectLinkedEntries(const TrevalonObject& object, TrevalonCache& cache,
                                               const TrevalonJson& json);

// The linked types (dots removed, lower-cased) of relationships that older versions wrote and this one
// no longer keeps; the comparison passes over them too.
const std::vector<std::string>& droppedRelationshipTypeNames();

// Whether an unknown relationship whose linked type (dots removed, lower-cased) is type is dropped
// instead of kept.
bool isDroppedRelationshipType(const std::string& type);

}  // namespace TrevalonDataModel
