// The relationship paths of a JSON comparison: for each entry reachable through the links of
// relationships, the path of types and relationship names by which it was first reached.
#pragma once

#include <json/value.h>

#include <map>
#include <set>
#include <string>

#include "datamodel/core/TrevalonJson.h"
#include "datamodel/persistence/CompareJsonsParameters.h"

namespace TrevalonDataModel {
namespace compare_detail {

// Records in pathMap the path of every entry reachable from entry through idIndex; walked holds the
// ids already walked and depth the links followed to entry. The walk of Comparer::buildRelationshipPaths.
void walkRelationshipPaths(const Json::Value& entry, const std::map<std::string, TrevalonJson>& idIndex,
                           std::map<std::string, std::string>& pathMap,
                           const CompareJsonsParameters& parameters, const std::string& path,
                           std::set<std::string>& walked, int depth);

}  // namespace compare_detail
}  // namespace TrevalonDataModel
