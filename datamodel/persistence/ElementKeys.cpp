/*
 * Builds a text key from a JSON value by recursion, so that array elements can be matched by
 * content. keyOf walks arrays, objects and scalars; relationshipsKeyOf adds an object's
 * relationships, and linkKeyOf leads from a link to the entry it names, which goes back into
 * keyOf. One KeyWalk is passed by reference through the whole recursion, holding the depths and
 * the expanded ids, so each key needs a new one.
 */
#include "datamodel/persistence/ElementKeys.h"

#include "datamodel/core/TextHelpers.h"
#include "datamodel/persistence/CompareJsonsLimits.h"
#include "datamodel/persistence/CompareJsonsNames.h"
#include "datamodel/persistence/Comparer.h"
#include "datamodel/persistence/JsonValueAccess.h"

namespace TrevalonDataModel {
namespace compare_detail {

std::string linkKeyOf(const Json::Value& link, KeyWalk& walk, const CompareJsonsCurrentState& state) {
  if (!hasMember(link, "id")) return std::string();
  const std::string id = scalarTextOrEmpty(memberOf(link, "id"));
  auto found = walk.idIndex.find(id);
  // insert comes last, so an id is marked as expanded only when it is really followed. In a cycle
  // A, B, A the second A fails the insert and is keyed by the link's own members, which ends the
  // recursion.
  if (found == walk.idIndex.end() || walk.linkDepth >= kMaxLinkDepth || !walk.expanded.insert(id).second) {
    return keyOf(link, walk, state);
  }
  const Json::Value& entry = found->second.value();
  if (entry.isObject() && entry.empty()) return std::string();
  ++walk.linkDepth;
  std::string key = keyOf(entry, walk, state);
  --walk.linkDepth;
  return key;
}

std::string relationshipsKeyOf(const Json::Value& value, KeyWalk& walk,
                               const CompareJsonsCurrentState& state) {
  if (value.isNull()) return std::string();
  const Json::Value& geometryId = memberOf(memberOf(value, "attributes"), "GeometryId");
  // A geometry id stands for all relationships, which are then not walked. JsonCpp's empty() is
  // false for every string, so even an empty text counts as an id here.
  if (!geometryId.empty()) return keyOf(geometryId, walk, state);
  const Json::Value& relationships = memberOf(value, "relationships");
  if (!relationships.isObject()) return std::string();
  std::string key;
  for (const std::string& name : relationships.getMemberNames()) {
    key += "/";
    key += name;
    const Json::Value& data = memberOf(memberOf(relationships, name), "data");
    // A relationship without a data array still adds its name to the key.
    if (!data.isArray()) continue;
    for (const Json::Value& link : data) key += linkKeyOf(link, walk, state);
  }
  return key;
}

std::string keyOf(const Json::Value& value, KeyWalk& walk, const CompareJsonsCurrentState& state) {
  if (value.isNull()) return std::string();
  // Too deep to walk: a key of its own keeps the element in the matching, where the comparison then
  // finds it unequal.
  if (walk.depth >= kMaxNesting) return ":...";
  struct Level {
    int& depth;
    explicit Level(int& d) : depth(d) { ++depth; }
    ~Level() { --depth; }
  } level(walk.depth);

  const std::string prefix = state.elementIndex >= 0 ? "[]" : "";
  if (state.selectorPath.find("relationships") != std::string::npos) {
    // The paths must be cleared: with "relationships" still in the selector path, keyOf would send
    // the link straight back to linkKeyOf.
    CompareJsonsCurrentState linkState = state;
    linkState.selectorPath.clear();
    linkState.reportPath.clear();
    return linkKeyOf(value, walk, linkState);
  }
  // Only the value is dropped: the enclosing object has already appended the member's name.
  if (contains(state.exclusionsHere, state.selectorPath)) return std::string();
  const CompareJsonsParameters& parameters = walk.parameters;
  if (value.isArray()) {
    std::string key = prefix;
    CompareJsonsCurrentState elementState = state;
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
      elementState.elementIndex = static_cast<int32_t>(i);
      key += keyOf(value[i], walk, elementState);
    }
    return key;
  }
  if (value.isObject()) {
    std::string key = prefix;
    CompareJsonsCurrentState memberState = state;
    memberState.elementIndex = -1;
    // JsonCpp returns member names sorted, so their order in the file does not matter. With
    // nothing excluded or ignored, {"b":"x","a":["y","z"]} gives "/a:y:z/b:x".
    for (const std::string& name : value.getMemberNames()) {
      if (name == "relationships" || contains(parameters.ignoredNames, name)) continue;
      memberState.selectorPath = childPath(state.selectorPath, name);
      key += "/";
      key += name;
      key += keyOf(memberOf(value, name), walk, memberState);
    }
    std::string relationships = relationshipsKeyOf(value, walk, state);
    if (!relationships.empty()) {
      key += "-";
      key += relationships;
    }
    return key;
  }
  std::string text;
  scalarText(value, text);
  if (value.isString()) {
    // One fixed text for every id lets elements that differ only in ids share a loose key.
    if (parameters.ignoreIds && Comparer::looksLikeId(text)) return ":UUID";
    if (endsWith(state.selectorPath, "data/type")) return ":" + toLower(text);
  }
  return ":" + text;
}

}  // namespace compare_detail
}  // namespace TrevalonDataModel
