// The entry points of the JSON comparison engine: values compared recursively (JsonValueComparison),
// array elements matched by content keys (ElementKeys, ElementKeyer) in three phases (ElementMatcher,
// ArrayComparison), differences recorded per side. Matching goes through hash buckets of the remaining
// right elements, so an array of n elements costs about n key computations and lookups.
#include "datamodel/persistence/Comparer.h"

#include <cmath>
#include <exception>
#include <set>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/persistence/CompareJsonsNames.h"
#include "datamodel/persistence/ElementKeys.h"
#include "datamodel/persistence/ForwardMembers.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/JsonValueAccess.h"
#include "datamodel/persistence/JsonValueComparison.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/persistence/RelationshipPaths.h"

namespace TrevalonDataModel {

using compare_detail::compareValues;
using compare_detail::contains;
using compare_detail::hasMember;
using compare_detail::isListedTypeName;
using compare_detail::keyOf;
using compare_detail::KeyWalk;
using compare_detail::linkKeyOf;
using compare_detail::memberOf;
using compare_detail::relationshipsKeyOf;
using compare_detail::scalarText;
using compare_detail::scalarTextOrEmpty;
using compare_detail::walkRelationshipPaths;

namespace {

// Compares two JSON files or values, tells whether they are equal and, when the caller gives
// lists, records the differences for each side. The file entry points prepare parameters and a
// context, then compareFiles reads both documents, takes their ids from the file names and passes
// them to compareJson, which guards the recursive walk against exceptions. The other methods hold
// the rules of a comparison: element keys, tolerances, exclusions and the form of a difference
// record. The relationship paths of both sides sit in process-wide maps without a lock, so file
// comparisons must not overlap.
CompareOutcome compareFiles(const std::string& leftPath, const std::string& rightPath,
                            CompareJsonsParameters& parameters, CompareJsonsContext& context,
                            const std::string& rootPath) {
  // Overwrites the key function in the caller's own parameters, so one set there has no effect on
  // a file comparison.
  parameters.keyFunction = &Comparer::elementKey;
  // A directory counts as a missing file, so it gives FileMissing rather than NotJson.
  if (!fileExists(leftPath, std::string()) || !fileExists(rightPath, std::string()) ||
      isDirectory(leftPath) || isDirectory(rightPath)) {
    return {false, Comparer::FileMissing};
  }
  auto [leftCode, leftValue] = readJsonFile(leftPath);
  auto [rightCode, rightValue] = readJsonFile(rightPath);
  if (leftCode != MessageCode::Ok || rightCode != MessageCode::Ok) return {false, Comparer::NotJson};
  CompareJsonsCurrentState state;
  // Only the selector path starts at rootPath; the report path stays empty. With rootPath "data",
  // a member "name" is matched against exclusions as "data/name" but reported as "name".
  state.selectorPath = rootPath;
  state.leftId = Comparer::idFromFileName(leftPath);
  state.rightId = Comparer::idFromFileName(rightPath);
  // Both maps outlive a comparison, so paths of the previous pair of files would otherwise still
  // be there for this one.
  Comparer::leftRelationshipPaths().clear();
  Comparer::rightRelationshipPaths().clear();
  if (Comparer::compareJson(leftValue, rightValue, std::string(), parameters, context, state)) {
    return {true, Comparer::Same};
  }
  // Also the outcome when an exception broke the comparison off, so the difference lists may be
  // empty here.
  return {false, Comparer::FilesDiffer};
}

}  // namespace

CompareOutcome Comparer::compareJsonFiles(const std::string& leftPath, const std::string& rightPath,
                                          CompareJsonsParameters& parameters, DifferenceLists* differences) {
  CompareJsonsContext context;
  context.differences = differences;
  return compareFiles(leftPath, rightPath, parameters, context, std::string());
}

CompareOutcome Comparer::compareJsonFilesWithOptions(
    const std::string& leftPath, const std::string& rightPath, std::string rootPath,
    bool ignoreIdsAndVersions, bool ignoreOrder, bool caseInsensitive, bool ignoreRelationshipPaths,
    const std::vector<PathSelector>* exclusions, bool numericTypesInterchangeable,
    const std::pair<double, double>& tolerances, DifferenceLists* differences,
    std::map<std::string, std::string>* leftKeysById, std::map<std::string, std::string>* rightKeysById) {
  CompareJsonsParameters parameters =
      jsonParameters(ignoreIdsAndVersions, ignoreOrder, caseInsensitive, numericTypesInterchangeable,
                     tolerances.first, tolerances.second, exclusions);
  // jsonParameters takes no argument for this option, so it is set afterwards.
  parameters.ignoreRelationshipPaths = ignoreRelationshipPaths;
  CompareJsonsContext context;
  context.differences = differences;
  context.leftKeysById = leftKeysById;
  context.rightKeysById = rightKeysById;
  return compareFiles(leftPath, rightPath, parameters, context, rootPath);
}

CompareJsonsParameters Comparer::jsonParameters(bool ignoreIdsAndVersions, bool ignoreOrder,
                                                bool caseInsensitive, bool numericTypesInterchangeable,
                                                double absoluteTolerance, double relativeTolerance,
                                                const std::vector<PathSelector>* exclusions) {
  CompareJsonsParameters parameters;
  if (ignoreIdsAndVersions) parameters.ignoredNames = {"id", "Version"};
  // Leaving out the member "id" does not cover ids held under other names; this flag makes two
  // id-like texts equal wherever they stand.
  parameters.ignoreIds = ignoreIdsAndVersions;
  parameters.ignoreOrder = ignoreOrder;
  parameters.caseInsensitive = caseInsensitive;
  parameters.numericTypesInterchangeable = numericTypesInterchangeable;
  parameters.absoluteTolerance = absoluteTolerance;
  parameters.relativeTolerance = relativeTolerance;
  // Only the pointer is kept, so the selectors must outlive the returned parameters.
  parameters.exclusions = exclusions;
  parameters.keyFunction = &Comparer::elementKey;
  return parameters;
}

bool Comparer::compareJson(const Json::Value& left, const Json::Value& right, const std::string& key,
                           const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                           CompareJsonsCurrentState state) {
  // Kept for the handler: an exception can leave context.depth at the nested step that threw, and
  // later comparisons with this context would then reach the nesting limit too early.
  const int depth = context.depth;
  try {
    return compareValues(left, right, key, parameters, context, std::move(state));
  } catch (const std::exception&) {
    // A failure of the JSON library (or of memory) leaves the two values unproven equal.
    context.depth = depth;
    // Differences recorded before the exception stay in the caller's lists.
    return false;
  }
}

std::string Comparer::elementKey(const TrevalonJson& value,
                                 const std::map<std::string, TrevalonJson>& idIndex,
                                 const CompareJsonsParameters& parameters,
                                 const CompareJsonsCurrentState& state) {
  try {
    // Each call starts a walk of its own, so nothing gathered for one element affects the key of
    // the next.
    KeyWalk walk{idIndex, parameters, {}, 0, 0};
    return keyOf(value.value(), walk, state);
  } catch (const std::exception&) {
    // A fixed text stands in for a key that could not be built, so elements that fail this way key
    // alike.
    return ":?";
  }
}

std::string Comparer::relationshipsKey(const TrevalonJson& value,
                                       const std::map<std::string, TrevalonJson>& idIndex,
                                       const CompareJsonsParameters& parameters,
                                       const CompareJsonsCurrentState& state) {
  try {
    KeyWalk walk{idIndex, parameters, {}, 0, 0};
    return relationshipsKeyOf(value.value(), walk, state);
  } catch (const std::exception&) {
    return ":?";
  }
}

std::string Comparer::linkKey(const TrevalonJson& value, const std::map<std::string, TrevalonJson>& idIndex,
                              const CompareJsonsParameters& parameters,
                              const CompareJsonsCurrentState& state) {
  try {
    KeyWalk walk{idIndex, parameters, {}, 0, 0};
    return linkKeyOf(value.value(), walk, state);
  } catch (const std::exception&) {
    return ":?";
  }
}

// Returns whether a record was made, not whether the sides differ: without lists, the result is
// false for a real difference too.
bool Comparer::addDifference(CompareJsonsContext& context, const CompareJsonsCurrentState& state,
                             const std::string& leftText, const std::string& rightText, int32_t kind,
                             bool listCheck) {
  if (!context.differences) return false;
  if (leftText.empty() && rightText.empty()) return false;
  // One listed name is enough to drop the record for both sides.
  if (listCheck && (isListedTypeName(leftText) || isListedTypeName(rightText))) return false;
  const std::string message = differenceMessage(kind);
  // A mismatch concerns both documents, so it is recorded on both sides even if one text is empty.
  // For other kinds an empty text means that the side has nothing: left "A" and right "" give one
  // record, in the left list.
  const bool bothSides = kind == static_cast<int32_t>(DifferenceKind::ValueMismatch) ||
                         kind == static_cast<int32_t>(DifferenceKind::TypeMismatch);
  if (!leftText.empty() || bothSides) {
    context.differences->left.push_back({state.leftId, kind, state.reportPath, leftText, rightText, message});
  }
  if (!rightText.empty() || bothSides) {
    // The right record puts its own text first, so the two texts change places compared with the
    // left one.
    context.differences->right.push_back(
        {state.rightId, kind, state.reportPath, rightText, leftText, message});
  }
  return true;
}

bool Comparer::addListDifference(CompareJsonsContext& context, const CompareJsonsCurrentState& state,
                                 const std::vector<std::string>& leftTexts,
                                 const std::vector<std::string>& rightTexts, int32_t kind, bool listCheck) {
  const auto join = [](const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += text + "; ";
    // An empty list joins to an empty text, which addDifference takes as nothing on that side; "a"
    // and "b" give "a; b; ".
    return joined;
  };
  return addDifference(context, state, join(leftTexts), join(rightTexts), kind, listCheck);
}

TrevalonUniqueId Comparer::idFromFileName(const std::string& path) {
  const std::string name = splitPath(path).name;
  // Cuts at the first dot, so "folder/12ab.mesh.json" gives "12ab". A name without a dot is used
  // whole, and one that starts with a dot leaves the id undefined.
  const std::string text = name.substr(0, name.find('.'));
  TrevalonUniqueId id = TrevalonUniqueId::Undefined();
  if (!text.empty()) id.assign(text);
  return id;
}

bool Comparer::numbersEqual(double a, double b, const CompareJsonsParameters& parameters) {
  // NaN equals nothing, not even another NaN, whatever the tolerances.
  if (std::isnan(a) || std::isnan(b)) return false;
  if (a == b) return true;  // equal infinities, whose difference would be NaN
  // The relative part scales with the mean magnitude of the two numbers, so swapping them changes
  // nothing. For 100 and 101 with tolerances 0 and 0.01, the difference 1 is within 0.01 * 0.5 *
  // 201 = 1.005, so they are equal.
  return std::fabs(a - b) <=
         parameters.absoluteTolerance + parameters.relativeTolerance * 0.5 * (std::fabs(a) + std::fabs(b));
}

bool Comparer::looksLikeId(const std::string& text) {
  // This prefix is enough at any length, so "007" counts as an id as well.
  if (text.starts_with("00")) return true;
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The dash positions of a UUID's 8-4-4-4-12 groups; the other places take hexadecimal digits
    // in either case.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// The result points into value and lasts no longer than it does. Null means that no such member
// exists; arrays are not entered, so a path through one is not found.
const Json::Value* Comparer::findMemberPath(const std::string& path, const Json::Value& value) {
  if (path.empty() || !value.isObject()) return nullptr;
  std::string rest = path;
  // Lets a path written from the document's root also work on the object inside "data". The
  // recursion repeats this at each level: "a/data/b" finds b in {"a": {"b": 1}}.
  if (rest.starts_with("data/") && !hasMember(value, "data")) rest.erase(0, 5);
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) {
    return hasMember(value, rest) ? &memberOf(value, rest) : nullptr;
  }
  const std::string first = rest.substr(0, slash);
  const std::string tail = rest.substr(slash + 1);
  // A path that ends in a slash, such as "a/", names no member.
  if (!hasMember(value, first) || tail.empty()) return nullptr;
  return findMemberPath(tail, memberOf(value, first));
}

namespace {

// Whether a condition "member=value" holds for value.
bool conditionHolds(const std::string& condition, const Json::Value& value) {
  // Only the first equals sign separates, so "kind=a=b" compares the member kind with "a=b".
  const size_t equals = condition.find('=');
  if (equals == std::string::npos) return false;
  const Json::Value* member = Comparer::findMemberPath(condition.substr(0, equals), value);
  std::string text;
  return member && scalarText(*member, text) && text == condition.substr(equals + 1);
}

}  // namespace

bool Comparer::isExcluded(const std::string& path, const Json::Value& value,
                          const CompareJsonsParameters& parameters) {
  if (!parameters.exclusions) return false;
  for (const PathSelector& selector : *parameters.exclusions) {
    // Without a condition, or with "*", the path alone decides; value is not looked at.
    if ((selector.condition.empty() || selector.condition == "*") && selector.path == path) return true;
  }
  for (const PathSelector& selector : *parameters.exclusions) {
    if (selector.condition.find('=') == std::string::npos) continue;
    // Here path plays no part: the condition and the selector's path are both looked up inside
    // value. With path "mesh/size" and condition "type=Box", an object that has that type and that
    // member is excluded as a whole.
    if (conditionHolds(selector.condition, value) && findMemberPath(selector.path, value)) return true;
  }
  return false;
}

std::vector<std::string> Comparer::exclusionsPresent(const Json::Value& element,
                                                     const CompareJsonsParameters& parameters) {
  std::vector<std::string> paths;
  if (!element.isObject() || !parameters.exclusions) return paths;
  for (const PathSelector& selector : *parameters.exclusions) {
    bool applies = false;
    if (selector.condition.empty()) {
      // Unlike isExcluded, this looks the path up from the element itself. A "*" condition fits
      // neither branch and adds nothing.
      applies = findMemberPath(selector.path, element) != nullptr;
    } else if (selector.condition.find('=') != std::string::npos) {
      applies = conditionHolds(selector.condition, element) && findMemberPath(selector.path, element);
    }
    // Selectors may share a path under different conditions; the path is listed once.
    if (applies && !contains(paths, selector.path)) paths.push_back(selector.path);
  }
  return paths;
}

std::map<std::string, TrevalonJson> Comparer::buildIdIndex(const Json::Value& array) {
  std::map<std::string, TrevalonJson> index;
  if (!array.isArray()) return index;
  for (const Json::Value& element : array) {
    if (!hasMember(element, "id")) continue;
    // When elements share an id, the last one in the array replaces those before it.
    index[scalarTextOrEmpty(memberOf(element, "id"))] = TrevalonJson(element);
  }
  return index;
}

void Comparer::buildRelationshipPaths(const Json::Value& entry,
                                      const std::map<std::string, TrevalonJson>& idIndex,
                                      std::map<std::string, std::string>& pathMap,
                                      const CompareJsonsParameters& parameters, const std::string& path) {
  try {
    std::set<std::string> walked;
    // The entry's own id counts as walked from the start, so that a link leading back to it can be
    // recognised as a cycle.
    if (hasMember(entry, "id")) walked.insert(scalarTextOrEmpty(memberOf(entry, "id")));
    walkRelationshipPaths(entry, idIndex, pathMap, parameters, path, walked, 0);
  } catch (const std::exception&) {
    // The paths found so far stay; the matching then needs no more than them.
  }
}

const std::vector<std::string>& Comparer::comparisonTypeNames() { return droppedRelationshipTypeNames(); }

// compareFiles clears this map and the right one before it compares, but compareJson does not: a
// direct caller that relies on fresh paths has to clear both.
std::map<std::string, std::string>& Comparer::leftRelationshipPaths() {
  static std::map<std::string, std::string> paths;
  return paths;
}

// Kept apart from the left map so that equal keys from the two documents do not overwrite each
// other.
std::map<std::string, std::string>& Comparer::rightRelationshipPaths() {
  static std::map<std::string, std::string> paths;
  return paths;
}

}  // namespace TrevalonDataModel
