/*
 * Compares two JSON arrays by pairing their elements through keys rather than by position.
 * compareArrays makes sure the id indexes exist, turns both arrays into entries, lets
 * ElementMatcher pair them, and sends each pair to compareValues. Entries without a partner are
 * then recorded as differences. The context carries the indexes and results across arrays, while
 * the state carries the current position and exclusions that the keys depend on, so the entries
 * must be prepared before matching.
 */
#include "datamodel/persistence/ArrayComparison.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "datamodel/persistence/Comparer.h"
#include "datamodel/persistence/DifferenceRecord.h"
#include "datamodel/persistence/ElementEntry.h"
#include "datamodel/persistence/ElementKeyer.h"
#include "datamodel/persistence/ElementMatcher.h"
#include "datamodel/persistence/JsonValueAccess.h"
#include "datamodel/persistence/JsonValueComparison.h"

namespace TrevalonDataModel {
namespace compare_detail {

namespace {

// The first array of a comparison indexes both sides' ids and relationship paths for all of it.
void indexArraysOnce(const Json::Value& left, const Json::Value& right,
                     const CompareJsonsParameters& parameters, CompareJsonsContext& context) {
  // One filled index is enough to show that the work was done, so later arrays that share this
  // context reuse what the first one built.
  if (!context.leftIdIndex.empty() || !context.rightIdIndex.empty()) return;
  context.leftIdIndex = Comparer::buildIdIndex(left);
  context.rightIdIndex = Comparer::buildIdIndex(right);
  // The paths are built from the first element alone, and an empty array has none. The id index
  // must be ready by now, because the path building takes it as input.
  if (left.size() > 0) {
    Comparer::buildRelationshipPaths(left[0u], context.leftIdIndex, Comparer::leftRelationshipPaths(),
                                     parameters, std::string());
  }
  if (right.size() > 0) {
    Comparer::buildRelationshipPaths(right[0u], context.rightIdIndex, Comparer::rightRelationshipPaths(),
                                     parameters, std::string());
  }
}

// The entries of both arrays, index by index; state carries each index and the exclusions both
// elements at it hold, as the keys see them.
void prepareEntries(const Json::Value& left, const Json::Value& right,
                    const CompareJsonsParameters& parameters, const CompareJsonsContext& context,
                    CompareJsonsCurrentState& state, std::vector<ElementEntry>& leftEntries,
                    std::vector<ElementEntry>& rightEntries) {
  const ElementKeyer keyer(parameters);
  const bool haveExclusions = parameters.exclusions && !parameters.exclusions->empty();
  // The longer side sets the count: with 3 left and 5 right elements, indexes 3 and 4 are still
  // visited for the right side's sake.
  const Json::ArrayIndex count = std::max(left.size(), right.size());
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    // Set before the keyer runs, since keyer.add receives this state for both elements at the
    // index.
    state.elementIndex = static_cast<int32_t>(i);
    const Json::Value& leftElement = elementOf(left, i);
    const Json::Value& rightElement = elementOf(right, i);
    if (haveExclusions) {
      std::vector<std::string> leftPaths = Comparer::exclusionsPresent(leftElement, parameters);
      std::vector<std::string> rightPaths = Comparer::exclusionsPresent(rightElement, parameters);
      // std::set_intersection requires both ranges sorted. With paths a, b on the left and b, c on
      // the right, only b is kept.
      std::sort(leftPaths.begin(), leftPaths.end());
      std::sort(rightPaths.begin(), rightPaths.end());
      // back_inserter appends, so without this the exclusions of earlier indexes would pile up.
      state.exclusionsHere.clear();
      std::set_intersection(leftPaths.begin(), leftPaths.end(), rightPaths.begin(), rightPaths.end(),
                            std::back_inserter(state.exclusionsHere));
    }
    keyer.add(leftElement, context.leftIdIndex, Comparer::leftRelationshipPaths(), static_cast<int32_t>(i),
              state, leftEntries);
    keyer.add(rightElement, context.rightIdIndex, Comparer::rightRelationshipPaths(), static_cast<int32_t>(i),
              state, rightEntries);
  }
}

// Files an additional object for each entry left unmatched on either side; true when there is none.
bool recordUnmatched(const std::vector<ElementEntry>& leftEntries,
                     const std::vector<ElementEntry>& rightEntries, const ElementMatcher& matcher,
                     CompareJsonsContext& context, const CompareJsonsCurrentState& state) {
  const std::string none;
  bool result = true;
  const auto record = [&](const ElementEntry& e, bool onLeft) {
    // Works on a copy, so the index suffix ends up in this one record: a reportPath of "Items" and
    // index 2 give "Items[2]", and the caller's path stays as it was.
    CompareJsonsCurrentState at = state;
    at.reportPath += "[" + std::to_string(e.index) + "]";
    // The side that lacks the element gets an empty id, which tells the two directions apart.
    Comparer::addDifference(context, at, onLeft ? e.id : none, onLeft ? none : e.id,
                            static_cast<int32_t>(DifferenceKind::AdditionalObject), false);
    result = false;
  };
  for (size_t i = 0; i < leftEntries.size(); ++i) {
    if (matcher.leftUnmatched(i)) record(leftEntries[i], true);
  }
  for (size_t j = 0; j < rightEntries.size(); ++j) {
    if (matcher.rightUnmatched(j)) record(rightEntries[j], false);
  }
  return result;
}

// Entries without an id are skipped, and when an id occurs twice the later entry's key replaces
// the earlier one. A null map means that the caller wants no keys.
void storeLooseKeys(const std::vector<ElementEntry>& entries, std::map<std::string, std::string>* keysById) {
  if (keysById == nullptr) return;
  for (const ElementEntry& e : entries) {
    if (!e.id.empty()) (*keysById)[e.id] = e.looseKey;
  }
}

}  // namespace

bool compareArrays(const Json::Value& left, const Json::Value& right, const std::string& key,
                   const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                   CompareJsonsCurrentState& state) {
  indexArraysOnce(left, right, parameters, context);
  std::vector<ElementEntry> leftEntries, rightEntries;
  prepareEntries(left, right, parameters, context, state, leftEntries, rightEntries);
  const ElementMatcher matcher(leftEntries, rightEntries, parameters);

  bool result = true;
  // i and j are positions in the entry vectors, not in the JSON arrays; each entry's index leads
  // back to its element.
  for (const auto& [i, j] : matcher.pairs()) {
    const Json::Value& leftElement = elementOf(left, static_cast<Json::ArrayIndex>(leftEntries[i].index));
    const Json::Value& rightElement = elementOf(right, static_cast<Json::ArrayIndex>(rightEntries[j].index));
    if (!compareValues(leftElement, rightElement, key, parameters, context, state)) {
      // Without a difference list one mismatch settles the answer, so the unmatched entries and
      // the loose keys are skipped too. With a list the loop goes on to collect the remaining
      // differences.
      if (!context.differences) return false;
      result = false;
    }
  }
  // Called even when a pair has already differed, because the call itself files the unmatched
  // entries.
  if (!recordUnmatched(leftEntries, rightEntries, matcher, context, state)) result = false;
  storeLooseKeys(leftEntries, context.leftKeysById);
  storeLooseKeys(rightEntries, context.rightKeysById);
  return result;
}

}  // namespace compare_detail
}  // namespace TrevalonDataModel
