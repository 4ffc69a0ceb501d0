// Makes the matching entries of array elements: the exact key and the loose one (ids ignored),
// through the engine's own key or the caller's key function.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "datamodel/core/TrevalonJson.h"
#include "datamodel/persistence/CompareJsonsCurrentState.h"
#include "datamodel/persistence/CompareJsonsParameters.h"
#include "datamodel/persistence/ElementEntry.h"

namespace TrevalonDataModel {
namespace compare_detail {

class ElementKeyer {
 public:
  explicit ElementKeyer(const CompareJsonsParameters& parameters);

  // Appends element's entry to entries; an element whose key is empty gets none.
  void add(const Json::Value& element, const std::map<std::string, TrevalonJson>& idIndex,
           const std::map<std::string, std::string>& paths, int32_t index,
           const CompareJsonsCurrentState& state, std::vector<ElementEntry>& entries) const;

 private:
  void keys(const Json::Value& element, const std::map<std::string, TrevalonJson>& idIndex,
            const CompareJsonsCurrentState& state, std::string& exactKey, std::string& looseKey) const;

  const CompareJsonsParameters& parameters_;
  CompareJsonsParameters looseParameters_;
  bool usesElementKey_ = true;
};

}  // namespace compare_detail
}  // namespace TrevalonDataModel
