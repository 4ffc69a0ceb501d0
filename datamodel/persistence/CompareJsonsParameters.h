// Options of one JSON comparison and the selectors that leave members out of it. The caller owns
// both; the comparison only reads them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace TrevalonDataModel {

class TrevalonJson;
struct CompareJsonsCurrentState;

// A member to leave out: path holds member names joined with "/"; condition is empty, "*", or a
// member path, "=" and a value text.
struct PathSelector {
  std::string path;
  std::string condition;
};

struct CompareJsonsParameters;

// The key of an array element: equal for two elements exactly when they count as the same element.
using CompareKeyFunction = std::function<std::string(
    const TrevalonJson& value, const std::map<std::string, TrevalonJson>& idIndex,
    const CompareJsonsParameters& parameters, const CompareJsonsCurrentState& state)>;

struct CompareJsonsParameters {
  // Object members with one of these names (exact case) are neither compared nor part of a key.
  std::vector<std::string> ignoredNames;
  // Relationship paths are built without element positions.
  bool ignoreOrder = false;
  // Member names and texts compare without regard to case.
  bool caseInsensitive = false;
  // Two id-like texts compare equal and key alike.
  bool ignoreIds = true;
  // Array elements may match although their relationship paths differ.
  bool ignoreRelationshipPaths = false;
  // Integer, unsigned and real numbers compare across types.
  bool numericTypesInterchangeable = false;
  // Array elements of a listed type are skipped; additional members with a listed name are not recorded.
  bool skipListedNames = false;
  double absoluteTolerance = 2.220446049250313e-16;
  double relativeTolerance = 0.0;
  // Members and key parts to leave out; not owned, may be null.
  const std::vector<PathSelector>* exclusions = nullptr;
  CompareKeyFunction keyFunction;
};

}  // namespace TrevalonDataModel
