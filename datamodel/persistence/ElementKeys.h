// The content keys by which a JSON comparison matches array elements: member names and their values,
// with linked entries expanded through the id index.
#pragma once

#include <json/value.h>

#include <map>
#include <set>
#include <string>

#include "datamodel/core/TrevalonJson.h"
#include "datamodel/persistence/CompareJsonsCurrentState.h"
#include "datamodel/persistence/CompareJsonsParameters.h"

namespace TrevalonDataModel {
namespace compare_detail {

// One key computation: the entries already expanded, so that shared or cyclic links are expanded
// once, and how deep it stands.
struct KeyWalk {
  const std::map<std::string, TrevalonJson>& idIndex;
  const CompareJsonsParameters& parameters;
  std::set<std::string> expanded;
  int linkDepth = 0;
  int depth = 0;
};

// The key of a value; the engine's Comparer::elementKey.
std::string keyOf(const Json::Value& value, KeyWalk& walk, const CompareJsonsCurrentState& state);
// The key of the entry a link names, or of the link itself when it cannot be followed.
std::string linkKeyOf(const Json::Value& link, KeyWalk& walk, const CompareJsonsCurrentState& state);
// The key of an entry's relationships: its geometry id, else each relationship's linked entries.
std::string relationshipsKeyOf(const Json::Value& value, KeyWalk& walk,
                               const CompareJsonsCurrentState& state);

}  // namespace compare_detail
}  // namespace TrevalonDataModel
