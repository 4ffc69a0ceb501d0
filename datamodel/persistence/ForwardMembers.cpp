// Keeping unknown members and the entries they link to.
#include "datamodel/persistence/ForwardMembers.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/core/TrevalonVersion.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/TrevalonCache.h"

namespace TrevalonDataModel {

namespace {

// Depth-first walk that appends each linked entry before the entries it links to in turn. With
// relationships b to B and a to A, where A links to C, the sorted names give A, C, B. All levels
// of the recursion share seen and result, so an id reached by two paths is appended only at the
// first.
void collect(TrevalonCache& cache, const Json::Value& json, std::set<std::string>& seen,
             std::vector<TrevalonJson>& result) {
  // The type checks come before every lookup by name, because JsonCpp rejects isMember and a name
  // index on a value that is neither an object nor null.
  if (json.isNull() || !json.isObject()) return;
  // Takes a whole entry as well as a bare relationships object: without a member called
  // "relationships", json itself is read as the map of relationships.
  const Json::Value& rel = json.isMember("relationships") ? json["relationships"] : json;
  if (!rel.isObject()) return;
  std::vector<std::string> names = rel.getMemberNames();
  // Sorting by name makes the order of the result depend on the content alone.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const Json::Value& member = rel[name];
    if (!member.isObject() || !member.isMember("data")) continue;
    const Json::Value& data = member["data"];
    // A to-one link (an object) and a to-many link (an array) both become a list of pointers, so
    // one loop serves both and no link is copied.
    std::vector<const Json::Value*> links;
    if (data.isArray()) {
      for (const Json::Value& link : data) links.push_back(&link);
    } else {
      links.push_back(&data);
    }
    for (const Json::Value* link : links) {
      const std::string id = memberText(*link, "id");
      // Ids already seen are passed over before the cache is asked, which also ends a cycle: in A
      // to B to A, the second A stops here.
      if (!TrevalonUniqueId::isValid(id, true, true) || seen.count(id) > 0) continue;
      TrevalonJson entry;
      // An entry the cache cannot give is left out without a message and is not marked as seen, so
      // a later link to the same id asks the cache again.
      if (cache.getObjectJson(id, entry) != MessageCode::Ok) continue;
      // Each id once: repeated or cyclic links must neither duplicate entries nor recurse forever.
      seen.insert(id);
      result.push_back(entry);
      if (entry.value().isObject() && entry.value().isMember("relationships")) {
        collect(cache, entry.value()["relationships"], seen, result);
      }
    }
  }
}

// Whether every member of section is passed over by the check below without a note: "ExternalData"
// of the attributes, the file lists, and the members whose lower-cased name is known.
bool everyMemberKnown(const Json::Value& section, bool isAttributes, const std::vector<std::string>& known) {
  // A section that is absent or of another type has no members to report, so it counts as known.
  if (!section.isObject()) return true;
  for (auto it = section.begin(); it != section.end(); ++it) {
    const char* end = nullptr;
    // The name is viewed in place, by its start and end, so this check, which runs for every
    // loaded entry, makes no string per member.
    const char* begin = it.memberName(&end);
    const std::string_view name(begin, static_cast<size_t>(end - begin));
    // Matched with its exact case and for attributes only, as in the slow path of
    // checkForwardMembers; both must pass over the same names.
    if (isAttributes && name == "ExternalData") continue;
    bool passed = equalsIgnoreCase(name, "externalfiles") || equalsIgnoreCase(name, "files") ||
                  equalsIgnoreCase(name, "meshes");
    for (size_t k = 0; !passed && k < known.size(); ++k) passed = equalsIgnoreCase(name, known[k]);
    // One unknown member is enough to need the full listing, so the rest is not looked at.
    if (!passed) return false;
  }
  return true;
}

}  // namespace

std::vector<TrevalonJson> collectLinkedEntries(const TrevalonObject&, TrevalonCache& cache,
                                               const TrevalonJson& json) {
  // The set is new for each call, so ids are unique within one result only. The id of the object
  // the walk starts from is not in it: a link back to that object adds its entry too.
  std::vector<TrevalonJson> result;
  std::set<std::string> seen;
  collect(cache, json.value(), seen, result);
  return result;
}

const std::vector<std::string>& droppedRelationshipTypeNames() {
  // The look-up compares exactly, so a name added here must be lower-case and without dots.
  static const std::vector<std::string> names = {"bounds",
                                                 "constraintfixed",
                                                 "constraintpinned",
                                                 "constraintrolling",
                                                 "geometries",
                                                 "geometryvariation",
                                                 "holes",
                                                 "loaddirectiontype",
                                                 "makeholesstrategytype",
                                                 "materialcustom",
                                                 "materialmechanicalbehaviortype",
                                                 "materialparameter",
                                                 "materialparameterpackage",
                                                 "materialthermalbehaviortype",
                                                 "materialtype",
                                                 "problemparameters",
                                                 "productioncost",
                                                 "seedparameters",
                                                 "solutionparameters",
                                                 "svbool",
                                                 "svchar",
                                                 "svdouble",
                                                 "svint",
                                                 "svjson",
                                                 "svlong",
                                                 "svshort",
                                                 "svstring",
                                                 "svuchar",
                                                 "svuint",
                                                 "svulong",
                                                 "svushort",
                                                 "symmetryplane",
                                                 "variablebase",
                                                 "variabletype",
                                                 "void",
                                                 "voids"};
  return names;
}

bool isDroppedRelationshipType(const std::string& type) {
  // Built once from the list above, on the first call; a type added to that list is dropped here
  // as well.
  static const std::set<std::string> dropped(droppedRelationshipTypeNames().begin(),
                                             droppedRelationshipTypeNames().end());
  return dropped.count(type) > 0;
}

// Works in two stages: a quick test that ends the call for an entry with known members only, then
// a pass that sorts out the unknown ones, stores them on object and files one message.
int32_t checkForwardMembers(TrevalonObject& object, TrevalonCache& cache, const std::string& id,
                            TrevalonMessages& messages, const TrevalonJson* entryAtHand) {
  int32_t code = MessageCode::Ok;
  const Json::Value* found = cache.findObjectJson(id, code);
  // The cached entry's own links; an entry only at hand has none in the cache.
  const Json::Value* relationships = TrevalonCache::relationshipsOf(found);
  if (found == nullptr) {
    // The entry at hand stands in only when its own id is the one asked for, so the members of
    // another object's entry are never kept on this one.
    if (entryAtHand == nullptr || memberText(entryAtHand->value(), "id") != id) {
      return object.addMessage(messages, code, "Cannot load " + id + ".json");
    }
    // relationships stays null on this path, so only the attributes of an entry at hand are
    // checked.
    found = &entryAtHand->value();
  }
  const Json::Value& value = *found;
  // Stands in for a missing section. It is a named local because the references below may bind to
  // it and are used until the function returns.
  const Json::Value null;
  const Json::Value& attributes =
      value.isObject() && value["attributes"].isObject() ? value["attributes"] : null;
  const Json::Value& rel = relationships != nullptr ? *relationships : null;
  const std::vector<std::string>& known = object.propertyNames();
  // Almost every entry holds only members its class knows; that is told without the sorted lists.
  if (everyMemberKnown(attributes, true, known) && everyMemberKnown(rel, false, known))
    return MessageCode::Ok;

  std::vector<std::string> names;
  if (attributes.isObject()) {
    names = attributes.getMemberNames();
    std::sort(names.begin(), names.end());
    // Removed before the relationship names are added, so that only the attribute of this name is
    // passed over.
    auto external = std::find(names.begin(), names.end(), "ExternalData");
    if (external != names.end()) names.erase(external);
  }
  if (rel.isObject() && !rel.empty()) {
    std::vector<std::string> relNames = rel.getMemberNames();
    std::sort(relNames.begin(), relNames.end());
    // Attributes come first and relationships after them, each group sorted by itself.
    names.insert(names.end(), relNames.begin(), relNames.end());
  }

  // Both stay null until a first member is written to them, which is how the test after the loop
  // tells that nothing was found.
  Json::Value unknownAttributes;
  Json::Value kept;
  for (const std::string& name : names) {
    const std::string key = toLower(name);
    if (key == "externalfiles" || key == "files" || key == "meshes") continue;
    // Here the lower-cased name is compared exactly, so a known name is found only if
    // propertyNames() gives it in lower case.
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    if (attributes.isObject() && attributes.isMember(name)) {
      unknownAttributes["attributes"][name] = attributes[name];
    } else if (rel.isObject() && rel.isMember(key)) {
      // The type is read from the link itself or, for an array, from its first link only. Null
      // data or an empty array leaves the type empty; that is not in the dropped list, so such a
      // relationship is kept.
      const Json::Value& data = rel[key].isObject() ? rel[key]["data"] : null;
      std::string type;
      if (data.isObject()) {
        type = memberText(data, "type");
      } else if (data.isArray() && !data.empty()) {
        type = memberText(data[0u], "type");
      }
      // Brings the type to the form of the dropped list: "SV.Double" becomes "SVDouble", then
      // "svdouble", and its relationship is not kept.
      type.erase(std::remove(type.begin(), type.end(), '.'), type.end());
      if (!isDroppedRelationshipType(toLower(type))) kept[key] = rel[key];
    }
  }
  // An entry whose only unknown members are dropped relationships ends here, with no message and
  // nothing stored on object.
  if (unknownAttributes.isNull() && kept.isNull()) return MessageCode::Ok;

  // The whole entry is stored, known members included; unknownAttributes only serves to decide
  // this and to name the members in the message.
  object.setKeptEntry(TrevalonJson(value));
  object.setKeptRelationships(TrevalonJson(kept));
  // With unknown attributes alone, kept is null and the walk gives an empty list.
  object.setKeptLinkedEntries(collectLinkedEntries(object, cache, TrevalonJson(kept)));
  std::vector<std::string> listed;
  if (unknownAttributes.isObject()) {
    for (const std::string& name : unknownAttributes["attributes"].getMemberNames()) listed.push_back(name);
  }
  std::sort(listed.begin(), listed.end());
  if (kept.isObject()) {
    std::vector<std::string> keptNames = kept.getMemberNames();
    std::sort(keptNames.begin(), keptNames.end());
    listed.insert(listed.end(), keptNames.begin(), keptNames.end());
  }
  std::string list;
  // The separator goes before every name but the first: a, b and c give "a, b, c".
  for (const std::string& name : listed) list += (list.empty() ? "" : ", ") + name;
  object.addMessage(messages, MessageCode::FutureObjectLoaded,
                    "Type '" + memberText(value, "type") + "' contains (" + list +
                        ") properties that are unknown for TrevalonDataModel library version " +
                        TrevalonVersion::current().getText() +
                        ". Object has been loaded but unknown data will be not accessible. Object id: '" +
                        id + "'");
  // Unknown members are reported through the message only; the result stays Ok, so the caller does
  // not take them for a failed load.
  return MessageCode::Ok;
}

}  // namespace TrevalonDataModel
