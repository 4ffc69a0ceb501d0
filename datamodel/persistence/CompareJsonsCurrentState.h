// Where a JSON comparison stands. Every recursive step works on its own copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/core/TrevalonUniqueId.h"

namespace TrevalonDataModel {

struct CompareJsonsCurrentState {
  // Set once an exclusion matched a member of an object; from then on every member below is tested.
  bool insideExclusion = false;
  // Member names from the caller's root path, joined with "/"; array levels add nothing.
  std::string selectorPath;
  // Member names from the compared document's root, joined with "/"; the path of difference records.
  std::string reportPath;
  // Ids of the objects being compared on each side.
  TrevalonUniqueId leftId = TrevalonUniqueId::Undefined();
  TrevalonUniqueId rightId = TrevalonUniqueId::Undefined();
  // Index of the array element being keyed; -1 outside arrays.
  int32_t elementIndex = -1;
  // Exclusion paths that apply to both elements of the current array pair.
  std::vector<std::string> exclusionsHere;
};

}  // namespace TrevalonDataModel
