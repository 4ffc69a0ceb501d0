// The member names and selector paths of a JSON comparison: name lists, the type names that
// skipListedNames leaves out, and paths joined with "/".
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "datamodel/persistence/Comparer.h"

namespace TrevalonDataModel {
namespace compare_detail {

inline bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

inline bool isListedTypeName(const std::string& text) {
  return contains(Comparer::comparisonTypeNames(), text);
}

inline std::string childPath(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "/" + name;
}

}  // namespace compare_detail
}  // namespace TrevalonDataModel
