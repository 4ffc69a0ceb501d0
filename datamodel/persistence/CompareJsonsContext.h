// What all recursive steps of one JSON comparison share: where differences go and the id indexes.
#pragma once

#include <map>
#include <string>

#include "datamodel/core/TrevalonJson.h"
#include "datamodel/persistence/DifferenceRecord.h"

namespace TrevalonDataModel {

struct CompareJsonsContext {
  // Where to record differences; null makes the comparison stop at the first difference.
  DifferenceLists* differences = nullptr;
  // When set, each array element's loose key is stored under its id (caller-owned).
  std::map<std::string, std::string>* leftKeysById = nullptr;
  std::map<std::string, std::string>* rightKeysById = nullptr;
  // Entries by id, built at the first array met.
  std::map<std::string, TrevalonJson> leftIdIndex;
  std::map<std::string, TrevalonJson> rightIdIndex;
  // Nesting of the current step; values nested deeper than the engine walks compare unequal.
  int depth = 0;
};

}  // namespace TrevalonDataModel
