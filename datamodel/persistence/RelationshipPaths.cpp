/*
 * Follows the relationship links of a JSON entry depth first and notes for each id the path that
 * led to it. Each link's id is looked up in idIndex, and the walk goes on from the entry found
 * there. All levels of the recursion share pathMap and walked. A linked id keeps the first path it
 * gets, so the visiting order matters.
 */
#include "datamodel/persistence/RelationshipPaths.h"

#include <cstdint>

#include "datamodel/persistence/CompareJsonsLimits.h"
#include "datamodel/persistence/JsonValueAccess.h"

namespace TrevalonDataModel {
namespace compare_detail {

void walkRelationshipPaths(const Json::Value& entry, const std::map<std::string, TrevalonJson>& idIndex,
                           std::map<std::string, std::string>& pathMap,
                           const CompareJsonsParameters& parameters, const std::string& path,
                           std::set<std::string>& walked, int depth) {
  if (!entry.isObject()) return;
  std::string here = path;
  if (hasMember(entry, "type")) {
    const std::string type = scalarTextOrEmpty(memberOf(entry, "type"));
    if (path.empty()) {
      here = type;
      // Only the starting entry has an empty path; linked entries were already recorded by
      // visitLink, without their type.
      if (hasMember(entry, "id")) pathMap[scalarTextOrEmpty(memberOf(entry, "id"))] = here;
    } else {
      here = path + "/" + type;
    }
  }
  const Json::Value& relationships = memberOf(entry, "relationships");
  if (!relationships.isObject()) return;
  auto visitLink = [&](const Json::Value& link, const std::string& linkPath) {
    const std::string id = scalarTextOrEmpty(memberOf(link, "id"));
    // Recorded before the lookup, so ids missing from idIndex get a path too; emplace keeps an
    // earlier one.
    pathMap.emplace(id, linkPath);
    auto found = idIndex.find(id);
    // Each entry is walked once: a second walk would find every path already set, and a link back up
    // the chain would never end.
    if (found == idIndex.end() || depth >= kMaxLinkDepth || !walked.insert(id).second) return;
    walkRelationshipPaths(found->second.value(), idIndex, pathMap, parameters, linkPath, walked, depth + 1);
  };
  for (const std::string& name : relationships.getMemberNames()) {
    const Json::Value& relationship = memberOf(relationships, name);
    if (!hasMember(relationship, "data")) continue;
    const Json::Value& data = memberOf(relationship, "data");
    if (data.isArray()) {
      int64_t counter = 0;
      for (const Json::Value& link : data) {
        if (!hasMember(link, "id")) continue;
        std::string linkPath = here + "/" + name;
        if (!parameters.ignoreOrder) linkPath += "[" + std::to_string(counter) + "]";
        // Links without an id are not counted. For a Model entry, the second counted link of
        // "parts" gets "Model/parts[1]", or "Model/parts" if order is ignored.
        ++counter;
        visitLink(link, linkPath);
      }
    } else if (hasMember(data, "id")) {
      visitLink(data, here + "/" + name);
    }
  }
}

}  // namespace compare_detail
}  // namespace TrevalonDataModel
