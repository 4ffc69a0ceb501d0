/*
 * Walks two JSON values in step and decides whether they are equal. compareValues settles nulls,
 * type differences and scalars itself and hands arrays to compareArrays and objects to
 * compareObjects, which pairs the members and calls compareValues again for each pair. The context
 * is shared by the whole walk and carries the nesting depth and the difference lists, while the
 * state (paths, ids, exclusion flag) is passed by value, so a change made deeper down never
 * reaches siblings or parents. With no lists to fill, compareObjects stops at the first unequal
 * member.
 */
#include "datamodel/persistence/JsonValueComparison.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "datamodel/core/TextHelpers.h"
#include "datamodel/persistence/ArrayComparison.h"
#include "datamodel/persistence/CompareJsonsLimits.h"
#include "datamodel/persistence/CompareJsonsNames.h"
#include "datamodel/persistence/Comparer.h"
#include "datamodel/persistence/DifferenceRecord.h"
#include "datamodel/persistence/JsonValueAccess.h"

namespace TrevalonDataModel {
namespace compare_detail {

namespace {

// Records a mismatch of two unequal values when there are lists to record into; false.
bool valueMismatch(const Json::Value& left, const Json::Value& right, CompareJsonsContext& context,
                   const CompareJsonsCurrentState& state) {
  // The record texts are built only when somebody collects them, which keeps a plain equality
  // check cheap.
  if (context.differences) {
    Comparer::addDifference(context, state, recordText(left), recordText(right),
                            static_cast<int32_t>(DifferenceKind::ValueMismatch), false);
  }
  return false;
}

bool valueCheck(bool equal, const Json::Value& left, const Json::Value& right, CompareJsonsContext& context,
                const CompareJsonsCurrentState& state) {
  return equal || valueMismatch(left, right, context, state);
}

bool isNumber(const Json::Value& value) {
  return value.type() == Json::intValue || value.type() == Json::uintValue || value.type() == Json::realValue;
}

// The member names of an object with the lower-cased form of each, sorted by that form so that names
// differing only in case line up.
std::vector<std::pair<std::string, std::string>> lowerCasedNames(const std::vector<std::string>& names) {
  // The lower-cased form comes first in the pair because sort orders by it, with the original
  // spelling only breaking ties: "ID" and "Name" become ("id", "ID") and ("name", "Name").
  std::vector<std::pair<std::string, std::string>> lowered;
  lowered.reserve(names.size());
  for (const std::string& name : names) lowered.emplace_back(toLower(name), name);
  std::sort(lowered.begin(), lowered.end());
  return lowered;
}

// Works in two stages: first the name lists are matched, and names found on one side alone are
// recorded; then leftNames and rightNames hold the names to compare, equally long and paired by
// index. The second stage relies on that pairing.
bool compareObjects(const Json::Value& left, const Json::Value& right,
                    const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                    CompareJsonsCurrentState& state) {
  std::vector<std::string> leftNames = left.getMemberNames();
  std::vector<std::string> rightNames = right.getMemberNames();
  bool result = true;
  const auto additional = [&](const std::string& name, bool onLeft, bool listCheck) {
    // The name goes on the side that has it and the other side stays empty. The object counts as
    // unequal only when addDifference returns true, so that call decides whether a lone name
    // matters.
    if (Comparer::addDifference(context, state, onLeft ? name : std::string(), onLeft ? std::string() : name,
                                static_cast<int32_t>(DifferenceKind::AdditionalProperty), listCheck)) {
      result = false;
    }
  };
  if (!parameters.caseInsensitive) {
    // getMemberNames returns the names in sorted order, which this comparison and the set
    // algorithms below both need.
    if (leftNames != rightNames) {
      const auto recordMissing = [&](const std::vector<std::string>& names,
                                     const std::vector<std::string>& other, const Json::Value& object,
                                     bool onLeft) {
        std::vector<std::string> missing;
        std::set_difference(names.begin(), names.end(), other.begin(), other.end(),
                            std::back_inserter(missing));
        for (const std::string& name : missing) {
          // A missing "relationships" is reported by the links it holds, not by its own name: if
          // only the left has it, with links "a" and "b", two differences are recorded, "a" and
          // "b".
          if (name == "relationships") {
            for (const std::string& link : memberNames(memberOf(object, name))) {
              additional(link, onLeft, parameters.skipListedNames);
            }
          } else {
            additional(name, onLeft, parameters.skipListedNames);
          }
        }
      };
      recordMissing(leftNames, rightNames, left, true);
      recordMissing(rightNames, leftNames, right, false);
      std::vector<std::string> common;
      std::set_intersection(leftNames.begin(), leftNames.end(), rightNames.begin(), rightNames.end(),
                            std::back_inserter(common));
      // From here on both lists hold the same names, so index i means the same member on both
      // sides.
      leftNames = common;
      rightNames = std::move(common);
    }
  } else {
    auto leftLowered = lowerCasedNames(leftNames);
    auto rightLowered = lowerCasedNames(rightNames);
    // Looks at the lower-cased forms only, position by position, so {"Id", "Name"} matches {"ID",
    // "name"}.
    const auto sameLowered = [](const auto& a, const auto& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                        [](const auto& x, const auto& y) { return x.first == y.first; });
    };
    if (!sameLowered(leftLowered, rightLowered)) {
      std::set<std::string> leftSet, rightSet;
      for (const auto& name : leftLowered) leftSet.insert(name.first);
      for (const auto& name : rightLowered) rightSet.insert(name.first);
      for (const auto& name : leftLowered) {
        if (!rightSet.count(name.first)) additional(name.first, true, false);
      }
      for (const auto& name : rightLowered) {
        if (!leftSet.count(name.first)) additional(name.first, false, false);
      }
      std::vector<std::string> common;
      for (const std::string& name : leftNames) {
        if (hasMember(right, name)) common.push_back(name);
      }
      leftNames = common;
      rightNames = std::move(common);
    } else {
      // Each side keeps its own spelling, in the order of the lower-cased forms: "Id" on the left
      // and "ID" on the right share an index, and each is looked up under its own name below.
      leftNames.clear();
      rightNames.clear();
      for (const auto& name : leftLowered) leftNames.push_back(name.second);
      for (const auto& name : rightLowered) rightNames.push_back(name.second);
    }
  }

  const std::vector<PathSelector>* exclusions = parameters.exclusions;
  // One excluded member is enough to switch on the check of each member in the loop below. The
  // flag is inherited by everything beneath this object, so deeper objects skip this scan and test
  // their members directly.
  if (exclusions && !state.insideExclusion) {
    for (const std::string& name : leftNames) {
      if (Comparer::isExcluded(childPath(state.selectorPath, name), memberOf(left, name), parameters)) {
        state.insideExclusion = true;
        break;
      }
    }
  }
  // Copied after the scan so that it carries the exclusion flag. One copy serves all members,
  // since both paths are set anew before each call and compareValues takes its state by value.
  CompareJsonsCurrentState child = state;
  for (size_t i = 0; i < leftNames.size(); ++i) {
    const std::string& name = leftNames[i];
    if (contains(parameters.ignoredNames, name)) continue;
    const Json::Value& leftMember = memberOf(left, name);
    const std::string path = childPath(state.selectorPath, name);
    // Tested on the left member and its selector path; an excluded member is passed over whatever
    // the right side holds.
    if (exclusions && state.insideExclusion && Comparer::isExcluded(path, leftMember, parameters)) continue;
    child.selectorPath = path;
    child.reportPath = childPath(state.reportPath, name);
    if (!compareValues(leftMember, memberOf(right, rightNames[i]), name, parameters, context, child)) {
      // Without lists one mismatch settles the answer; with them the loop goes on so that later
      // differences are recorded too.
      if (!context.differences) return false;
      result = false;
    }
  }
  return result;
}

}  // namespace

bool compareValues(const Json::Value& left, const Json::Value& right, const std::string& key,
                   const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                   CompareJsonsCurrentState state) {
  // Values nested too deep count as unequal, with no difference recorded, which bounds the
  // recursion.
  if (context.depth >= kMaxNesting) return false;
  // Gives the level back on every return, and also when jsoncpp throws; a missed decrement would
  // make later comparisons with the same context hit the limit too early.
  struct Level {
    int& depth;
    explicit Level(int& d) : depth(d) { ++depth; }
    ~Level() { --depth; }
  } level(context.depth);

  // Links inside relationships carry ids too, but they never change the objects being compared.
  if (state.reportPath.find("relationships") == std::string::npos) {
    // The ids stay in the state handed down, so a difference found deeper is recorded with the
    // nearest enclosing object that has an id. Values without one, scalars included, keep the
    // inherited ids.
    for (auto [value, id] : {std::pair{&left, &state.leftId}, std::pair{&right, &state.rightId}}) {
      if (!hasMember(*value, "id")) continue;
      std::string text;
      // An "id" that is an array or object, or that assign does not accept, makes the values
      // unequal at once, with no difference recorded.
      if (!scalarText(memberOf(*value, "id"), text) || !id->assign(text)) return false;
    }
  }
  if (left.isNull() && right.isNull()) return true;
  // Must come before the type check, so that null against a value is recorded as a value mismatch
  // and not as a type mismatch.
  if (left.isNull() || right.isNull()) return valueMismatch(left, right, context, state);

  if (left.type() != right.type()) {
    if (parameters.numericTypesInterchangeable && isNumber(left) && isNumber(right)) {
      // A real on either side sends both through numbersEqual as doubles, so 3 against 3.0 is
      // judged by the same rule as two reals.
      if (left.type() == Json::realValue || right.type() == Json::realValue) {
        return valueCheck(Comparer::numbersEqual(left.asDouble(), right.asDouble(), parameters), left, right,
                          context, state);
      }
      // Only one signed and one unsigned integer are left here. They are compared as integers,
      // because large ones would lose digits as doubles.
      const Json::Value& signedSide = left.type() == Json::intValue ? left : right;
      const Json::Value& unsignedSide = left.type() == Json::intValue ? right : left;
      const bool equal =
          signedSide.asLargestInt() >= 0 &&
          static_cast<Json::LargestUInt>(signedSide.asLargestInt()) == unsignedSide.asLargestUInt();
      return valueCheck(equal, left, right, context, state);
    }
    // Reached by 1 against 1.0 when numeric types are not interchangeable, and by true against 1
    // in either case, as a bool is no number here.
    Comparer::addDifference(context, state, recordText(left), recordText(right),
                            static_cast<int32_t>(DifferenceKind::TypeMismatch), false);
    return false;
  }

  switch (left.type()) {
    case Json::intValue:
      return valueCheck(left.asLargestInt() == right.asLargestInt(), left, right, context, state);
    case Json::uintValue:
      return valueCheck(left.asLargestUInt() == right.asLargestUInt(), left, right, context, state);
    case Json::booleanValue:
      return valueCheck(left.asBool() == right.asBool(), left, right, context, state);
    case Json::realValue:
      return valueCheck(Comparer::numbersEqual(left.asDouble(), right.asDouble(), parameters), left, right,
                        context, state);
    case Json::stringValue: {
      std::string a, b;
      scalarText(left, a);
      scalarText(right, b);
      // Two different ids pass as equal only when both texts look like ids; an id against ordinary
      // text is still compared.
      if (parameters.ignoreIds && Comparer::looksLikeId(a) && Comparer::looksLikeId(b)) return true;
      const std::string lowerKey = toLower(key);
      // Type names match in any case even in a case-sensitive comparison, and ids keep their case
      // even in a case-insensitive one. The key is lower-cased first, so "Type" and "ID" follow
      // the same rules.
      const bool ignoreCase = (parameters.caseInsensitive && lowerKey != "id") || lowerKey == "type";
      return valueCheck(ignoreCase ? equalsIgnoreCase(a, b) : a == b, left, right, context, state);
    }
    case Json::arrayValue:
      return compareArrays(left, right, key, parameters, context, state);
    case Json::objectValue:
      return compareObjects(left, right, parameters, context, state);
    default:
      return true;
  }
}

}  // namespace compare_detail
}  // namespace TrevalonDataModel
