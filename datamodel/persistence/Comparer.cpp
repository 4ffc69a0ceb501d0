// The JSON comparison engine: values compared recursively, array elements matched by content keys
// in three phases, differences recorded per side. Matching goes through hash buckets of the remaining
// right elements, so an array of n elements costs about n key computations and lookups.
#include "datamodel/persistence/Comparer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <set>
#include <unordered_map>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/persistence/ForwardMembers.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/JsonWriting.h"
#include "datamodel/persistence/MessageCode.h"
#include "datamodel/persistence/ProjectPaths.h"

namespace TrevalonDataModel {

namespace {

// Parsed documents nest at most about 1,000 levels (the reader's limit); values built in memory may
// nest deeper, and those levels are not walked so that the stack stays bounded.
constexpr int kMaxNesting = 1100;
// Links followed from one key or one relationship walk; an ownership tree is far shallower.
constexpr int kMaxLinkDepth = 256;

const Json::Value& nullValue() {
  static const Json::Value null;
  return null;
}

// Member access that never trips jsoncpp's type assertions.
const Json::Value& memberOf(const Json::Value& value, const std::string& name) {
  if (!value.isObject()) return nullValue();
  const Json::Value* found = value.find(name.data(), name.data() + name.size());
  return found ? *found : nullValue();
}

bool hasMember(const Json::Value& value, const std::string& name) {
  return value.isObject() && value.find(name.data(), name.data() + name.size()) != nullptr;
}

const Json::Value& elementOf(const Json::Value& array, Json::ArrayIndex index) {
  if (!array.isArray() || index >= array.size()) return nullValue();
  return array[index];
}

std::vector<std::string> memberNames(const Json::Value& value) {
  if (!value.isObject()) return {};
  return value.getMemberNames();
}

// A real as jsoncpp writes it (17 significant digits, ".0" for whole numbers), formatted without the
// process locale.
std::string realText(double value) {
  if (std::isnan(value)) return "null";
  if (std::isinf(value)) return value < 0 ? "-1e+9999" : "1e+9999";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0");
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// The string conversion of a scalar (null is the empty text); false for arrays and objects.
bool scalarText(const Json::Value& value, std::string& text) {
  switch (value.type()) {
    case Json::nullValue:
      text.clear();
      return true;
    case Json::intValue:
      text = std::to_string(value.asLargestInt());
      return true;
    case Json::uintValue:
      text = std::to_string(value.asLargestUInt());
      return true;
    case Json::realValue:
      text = realText(value.asDouble());
      return true;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      if (value.getString(&begin, &end)) {
        text.assign(begin, end);
      } else {
        text.clear();
      }
      return true;
    }
    case Json::booleanValue:
      text = value.asBool() ? "true" : "false";
      return true;
    default:
      return false;
  }
}

std::string scalarTextOrEmpty(const Json::Value& value) {
  std::string text;
  if (!scalarText(value, text)) text.clear();
  return text;
}

// The text of a value in a difference record: its string conversion, or its one-line JSON text.
std::string recordText(const Json::Value& value) {
  std::string text;
  if (scalarText(value, text)) return text;
  return jsonToCompactText(value);
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool isListedTypeName(const std::string& text) { return contains(Comparer::comparisonTypeNames(), text); }

std::string childPath(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "/" + name;
}

// --- Keys ---

// One key computation: the entries already expanded, so that shared or cyclic links are expanded
// once, and how deep it stands.
struct KeyWalk {
  const std::map<std::string, TrevalonJson>& idIndex;
  const CompareJsonsParameters& parameters;
  std::set<std::string> expanded;
  int linkDepth = 0;
  int depth = 0;
};

std::string keyOf(const Json::Value& value, KeyWalk& walk, const CompareJsonsCurrentState& state);

std::string linkKeyOf(const Json::Value& link, KeyWalk& walk, const CompareJsonsCurrentState& state) {
  if (!hasMember(link, "id")) return std::string();
  const std::string id = scalarTextOrEmpty(memberOf(link, "id"));
  auto found = walk.idIndex.find(id);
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
  if (!geometryId.empty()) return keyOf(geometryId, walk, state);
  const Json::Value& relationships = memberOf(value, "relationships");
  if (!relationships.isObject()) return std::string();
  std::string key;
  for (const std::string& name : relationships.getMemberNames()) {
    key += "/";
    key += name;
    const Json::Value& data = memberOf(memberOf(relationships, name), "data");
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
    CompareJsonsCurrentState linkState = state;
    linkState.selectorPath.clear();
    linkState.reportPath.clear();
    return linkKeyOf(value, walk, linkState);
  }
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
    if (parameters.ignoreIds && Comparer::looksLikeId(text)) return ":UUID";
    if (endsWith(state.selectorPath, "data/type")) return ":" + toLower(text);
  }
  return ":" + text;
}

// --- Relationship paths ---

void walkRelationshipPaths(const Json::Value& entry, const std::map<std::string, TrevalonJson>& idIndex,
                           std::map<std::string, std::string>& pathMap,
                           const CompareJsonsParameters& parameters, const std::string& path,
                           std::set<std::string>& walked, int depth) {
  if (!entry.isObject()) return;
  std::string here = path;
  if (hasMember(entry, "type")) {
    const std::string type = scalarTextOrEmpty(memberOf(entry, "type"));
    if (path.empty()) {
      here = type;
      if (hasMember(entry, "id")) pathMap[scalarTextOrEmpty(memberOf(entry, "id"))] = here;
    } else {
      here = path + "/" + type;
    }
  }
  const Json::Value& relationships = memberOf(entry, "relationships");
  if (!relationships.isObject()) return;
  auto visitLink = [&](const Json::Value& link, const std::string& linkPath) {
    const std::string id = scalarTextOrEmpty(memberOf(link, "id"));
    pathMap.emplace(id, linkPath);
    auto found = idIndex.find(id);
    // Each entry is walked once: a second walk would find every path already set, and a link back up
    // the chain would never end.
    if (found == idIndex.end() || depth >= kMaxLinkDepth || !walked.insert(id).second) return;
    walkRelationshipPaths(found->second.value(), idIndex, pathMap, parameters, linkPath, walked, depth + 1);
  };
  for (const std::string& name : relationships.getMemberNames()) {
    const Json::Value& relationship = memberOf(relationships, name);
    if (!hasMember(relationship, "data")) continue;
    const Json::Value& data = memberOf(relationship, "data");
    if (data.isArray()) {
      int64_t counter = 0;
      for (const Json::Value& link : data) {
        if (!hasMember(link, "id")) continue;
        std::string linkPath = here + "/" + name;
        if (!parameters.ignoreOrder) linkPath += "[" + std::to_string(counter) + "]";
        ++counter;
        visitLink(link, linkPath);
      }
    } else if (hasMember(data, "id")) {
      visitLink(data, here + "/" + name);
    }
  }
}

// --- Comparison ---

bool compareValues(const Json::Value& left, const Json::Value& right, const std::string& key,
                   const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                   CompareJsonsCurrentState state);

// Records a mismatch of two unequal values when there are lists to record into; false.
bool valueMismatch(const Json::Value& left, const Json::Value& right, CompareJsonsContext& context,
                   const CompareJsonsCurrentState& state) {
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
  std::vector<std::pair<std::string, std::string>> lowered;
  lowered.reserve(names.size());
  for (const std::string& name : names) lowered.emplace_back(toLower(name), name);
  std::sort(lowered.begin(), lowered.end());
  return lowered;
}

bool compareObjects(const Json::Value& left, const Json::Value& right,
                    const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                    CompareJsonsCurrentState& state) {
  std::vector<std::string> leftNames = left.getMemberNames();
  std::vector<std::string> rightNames = right.getMemberNames();
  bool result = true;
  const auto additional = [&](const std::string& name, bool onLeft, bool listCheck) {
    if (Comparer::addDifference(context, state, onLeft ? name : std::string(), onLeft ? std::string() : name,
                                static_cast<int32_t>(DifferenceKind::AdditionalProperty), listCheck)) {
      result = false;
    }
  };
  if (!parameters.caseInsensitive) {
    if (leftNames != rightNames) {
      const auto recordMissing = [&](const std::vector<std::string>& names,
                                     const std::vector<std::string>& other, const Json::Value& object,
                                     bool onLeft) {
        std::vector<std::string> missing;
        std::set_difference(names.begin(), names.end(), other.begin(), other.end(),
                            std::back_inserter(missing));
        for (const std::string& name : missing) {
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
      leftNames = common;
      rightNames = std::move(common);
    }
  } else {
    auto leftLowered = lowerCasedNames(leftNames);
    auto rightLowered = lowerCasedNames(rightNames);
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
      leftNames.clear();
      rightNames.clear();
      for (const auto& name : leftLowered) leftNames.push_back(name.second);
      for (const auto& name : rightLowered) rightNames.push_back(name.second);
    }
  }

  const std::vector<PathSelector>* exclusions = parameters.exclusions;
  if (exclusions && !state.insideExclusion) {
    for (const std::string& name : leftNames) {
      if (Comparer::isExcluded(childPath(state.selectorPath, name), memberOf(left, name), parameters)) {
        state.insideExclusion = true;
        break;
      }
    }
  }
  CompareJsonsCurrentState child = state;
  for (size_t i = 0; i < leftNames.size(); ++i) {
    const std::string& name = leftNames[i];
    if (contains(parameters.ignoredNames, name)) continue;
    const Json::Value& leftMember = memberOf(left, name);
    const std::string path = childPath(state.selectorPath, name);
    if (exclusions && state.insideExclusion && Comparer::isExcluded(path, leftMember, parameters)) continue;
    child.selectorPath = path;
    child.reportPath = childPath(state.reportPath, name);
    if (!compareValues(leftMember, memberOf(right, rightNames[i]), name, parameters, context, child)) {
      if (!context.differences) return false;
      result = false;
    }
  }
  return result;
}

// The remaining right elements that share one matching key, in ascending order; `next` skips those
// already taken.
struct Bucket {
  std::vector<size_t> items;
  size_t next = 0;
};

class RemainingRight {
 public:
  explicit RemainingRight(size_t count) : taken_(count, false) {}
  void add(const std::string& key, size_t item) { buckets_[key].items.push_back(item); }
  // The first remaining item filed under key, or npos.
  size_t first(const std::string& key) {
    auto found = buckets_.find(key);
    if (found == buckets_.end()) return npos;
    Bucket& bucket = found->second;
    while (bucket.next < bucket.items.size() && taken_[bucket.items[bucket.next]]) ++bucket.next;
    return bucket.next < bucket.items.size() ? bucket.items[bucket.next] : npos;
  }
  void take(size_t item) { taken_[item] = true; }
  bool taken(size_t item) const { return taken_[item]; }

  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  std::vector<bool> taken_;
  std::unordered_map<std::string, Bucket> buckets_;
};

struct ElementEntry {
  int32_t index = 0;
  std::string id;
  std::string type;
  std::string path;
  std::string exactKey;
  std::string looseKey;
};

// Texts joined so that no two different lists give the same key.
std::string bucketKey(std::initializer_list<const std::string*> parts) {
  std::string key;
  for (const std::string* part : parts) {
    key += std::to_string(part->size());
    key += ':';
    key += *part;
  }
  return key;
}

// The first array of a comparison indexes both sides' ids and relationship paths for all of it.
void indexArraysOnce(const Json::Value& left, const Json::Value& right,
                     const CompareJsonsParameters& parameters, CompareJsonsContext& context) {
  if (!context.leftIdIndex.empty() || !context.rightIdIndex.empty()) return;
  context.leftIdIndex = Comparer::buildIdIndex(left);
  context.rightIdIndex = Comparer::buildIdIndex(right);
  if (left.size() > 0) {
    Comparer::buildRelationshipPaths(left[0u], context.leftIdIndex, Comparer::leftRelationshipPaths(),
                                     parameters, std::string());
  }
  if (right.size() > 0) {
    Comparer::buildRelationshipPaths(right[0u], context.rightIdIndex, Comparer::rightRelationshipPaths(),
                                     parameters, std::string());
  }
}

// Makes the matching entries of array elements: the exact key and the loose one (ids ignored),
// through the engine's own key or the caller's key function.
class ElementKeyer {
 public:
  explicit ElementKeyer(const CompareJsonsParameters& parameters)
      : parameters_(parameters), looseParameters_(parameters) {
    looseParameters_.ignoreIds = true;
    using KeyPointer = std::string (*)(const TrevalonJson&, const std::map<std::string, TrevalonJson>&,
                                       const CompareJsonsParameters&, const CompareJsonsCurrentState&);
    const KeyPointer* keyPointer = parameters.keyFunction.target<KeyPointer>();
    usesElementKey_ = !parameters.keyFunction || (keyPointer && *keyPointer == &Comparer::elementKey);
  }

  // Appends element's entry to entries; an element whose key is empty gets none.
  void add(const Json::Value& element, const std::map<std::string, TrevalonJson>& idIndex,
           const std::map<std::string, std::string>& paths, int32_t index,
           const CompareJsonsCurrentState& state, std::vector<ElementEntry>& entries) const {
    const std::string type = toLower(scalarTextOrEmpty(memberOf(element, "type")));
    std::string exactKey, looseKey;
    if (!parameters_.skipListedNames || !isListedTypeName(type))
      keys(element, idIndex, state, exactKey, looseKey);
    if (parameters_.caseInsensitive) {
      exactKey = toLower(exactKey);
      looseKey = toLower(looseKey);
    }
    if (exactKey.empty()) return;
    ElementEntry entry;
    entry.index = index;
    entry.id = scalarTextOrEmpty(memberOf(element, "id"));
    entry.type = type;
    auto path = entry.id.empty() ? paths.end() : paths.find(entry.id);
    if (path != paths.end()) entry.path = toLower(path->second);
    entry.exactKey = std::move(exactKey);
    entry.looseKey = std::move(looseKey);
    entries.push_back(std::move(entry));
  }

 private:
  void keys(const Json::Value& element, const std::map<std::string, TrevalonJson>& idIndex,
            const CompareJsonsCurrentState& state, std::string& exactKey, std::string& looseKey) const {
    if (usesElementKey_) {
      // The engine's own key reads the element in place rather than from a copy.
      KeyWalk exact{idIndex, parameters_, {}, 0, 0};
      exactKey = keyOf(element, exact, state);
      KeyWalk loose{idIndex, looseParameters_, {}, 0, 0};
      looseKey = keyOf(element, loose, state);
      return;
    }
    const TrevalonJson value(element);
    exactKey = parameters_.keyFunction(value, idIndex, parameters_, state);
    looseKey = parameters_.keyFunction(value, idIndex, looseParameters_, state);
  }

  const CompareJsonsParameters& parameters_;
  CompareJsonsParameters looseParameters_;
  bool usesElementKey_ = true;
};

// The entries of both arrays, index by index; state carries each index and the exclusions both
// elements at it hold, as the keys see them.
void prepareEntries(const Json::Value& left, const Json::Value& right,
                    const CompareJsonsParameters& parameters, const CompareJsonsContext& context,
                    CompareJsonsCurrentState& state, std::vector<ElementEntry>& leftEntries,
                    std::vector<ElementEntry>& rightEntries) {
  const ElementKeyer keyer(parameters);
  const bool haveExclusions = parameters.exclusions && !parameters.exclusions->empty();
  const Json::ArrayIndex count = std::max(left.size(), right.size());
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    state.elementIndex = static_cast<int32_t>(i);
    const Json::Value& leftElement = elementOf(left, i);
    const Json::Value& rightElement = elementOf(right, i);
    if (haveExclusions) {
      std::vector<std::string> leftPaths = Comparer::exclusionsPresent(leftElement, parameters);
      std::vector<std::string> rightPaths = Comparer::exclusionsPresent(rightElement, parameters);
      std::sort(leftPaths.begin(), leftPaths.end());
      std::sort(rightPaths.begin(), rightPaths.end());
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

// Matches left entries to right ones in three phases: each takes, for each open left entry in turn,
// the first remaining right entry that passes the phase's test. Buckets keyed by exactly what each
// test compares give that entry without scanning.
class ElementMatcher {
 public:
  ElementMatcher(const std::vector<ElementEntry>& left, const std::vector<ElementEntry>& right,
                 const CompareJsonsParameters& parameters)
      : left_(left), right_(right), parameters_(parameters), remaining_(right.size()), fate_(left.size()) {
    for (size_t j = 0; j < right_.size(); ++j) {
      const ElementEntry& e = right_[j];
      remaining_.add(identicalKey(e), j);
      remaining_.add(idKey(e), j);
      remaining_.add(looseKey(e), j);
      remaining_.add(typeKey(e), j);
      ++remainingOfType_[e.type];
    }
    matchIdentical();
    matchSameIdOrLooseKey();
    matchSameType();
  }

  // The left and right entries whose elements are compared member by member.
  const std::vector<std::pair<size_t, size_t>>& pairs() const { return pairs_; }
  bool leftUnmatched(size_t i) const { return fate_[i] == Fate::Additional; }
  bool rightUnmatched(size_t j) const { return !remaining_.taken(j); }

 private:
  enum class Fate { Open, Identical, Paired, Additional };

  const std::string& idPart(const ElementEntry& e) const { return parameters_.ignoreIds ? none_ : e.id; }
  const std::string& pathPart(const ElementEntry& e) const {
    return parameters_.ignoreRelationshipPaths ? none_ : e.path;
  }
  std::string identicalKey(const ElementEntry& e) const {
    return "1" + bucketKey({&e.exactKey, &e.type, &idPart(e), &pathPart(e)});
  }
  std::string idKey(const ElementEntry& e) const { return "2" + bucketKey({&e.id, &pathPart(e)}); }
  std::string looseKey(const ElementEntry& e) const { return "3" + bucketKey({&e.looseKey, &pathPart(e)}); }
  std::string typeKey(const ElementEntry& e) const { return "4" + bucketKey({&e.type, &pathPart(e)}); }

  void take(size_t i, size_t j, Fate fate) {
    remaining_.take(j);
    --remainingOfType_[right_[j].type];
    fate_[i] = fate;
    if (fate == Fate::Paired) pairs_.emplace_back(i, j);
  }

  void matchIdentical() {
    for (size_t i = 0; i < left_.size(); ++i) {
      size_t j = remaining_.first(identicalKey(left_[i]));
      if (j != RemainingRight::npos) take(i, j, Fate::Identical);
    }
  }

  // An entry whose type no remaining right entry has stays unmatched.
  void matchSameIdOrLooseKey() {
    for (size_t i = 0; i < left_.size(); ++i) {
      if (fate_[i] != Fate::Open) continue;
      const ElementEntry& x = left_[i];
      auto ofType = remainingOfType_.find(x.type);
      if (ofType == remainingOfType_.end() || ofType->second == 0) {
        fate_[i] = Fate::Additional;
        continue;
      }
      size_t j = remaining_.first(idKey(x));
      if (j == RemainingRight::npos) j = remaining_.first(looseKey(x));
      if (j != RemainingRight::npos) take(i, j, Fate::Paired);
    }
  }

  void matchSameType() {
    for (size_t i = 0; i < left_.size(); ++i) {
      if (fate_[i] != Fate::Open) continue;
      size_t j = remaining_.first(typeKey(left_[i]));
      if (j == RemainingRight::npos) {
        fate_[i] = Fate::Additional;
      } else {
        take(i, j, Fate::Paired);
      }
    }
  }

  const std::vector<ElementEntry>& left_;
  const std::vector<ElementEntry>& right_;
  const CompareJsonsParameters& parameters_;
  const std::string none_;
  RemainingRight remaining_;
  std::unordered_map<std::string, size_t> remainingOfType_;
  std::vector<Fate> fate_;
  std::vector<std::pair<size_t, size_t>> pairs_;
};

// Files an additional object for each entry left unmatched on either side; true when there is none.
bool recordUnmatched(const std::vector<ElementEntry>& leftEntries,
                     const std::vector<ElementEntry>& rightEntries, const ElementMatcher& matcher,
                     CompareJsonsContext& context, const CompareJsonsCurrentState& state) {
  const std::string none;
  bool result = true;
  const auto record = [&](const ElementEntry& e, bool onLeft) {
    CompareJsonsCurrentState at = state;
    at.reportPath += "[" + std::to_string(e.index) + "]";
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

void storeLooseKeys(const std::vector<ElementEntry>& entries, std::map<std::string, std::string>* keysById) {
  if (keysById == nullptr) return;
  for (const ElementEntry& e : entries) {
    if (!e.id.empty()) (*keysById)[e.id] = e.looseKey;
  }
}

bool compareArrays(const Json::Value& left, const Json::Value& right, const std::string& key,
                   const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                   CompareJsonsCurrentState& state) {
  indexArraysOnce(left, right, parameters, context);
  std::vector<ElementEntry> leftEntries, rightEntries;
  prepareEntries(left, right, parameters, context, state, leftEntries, rightEntries);
  const ElementMatcher matcher(leftEntries, rightEntries, parameters);

  bool result = true;
  for (const auto& [i, j] : matcher.pairs()) {
    const Json::Value& leftElement = elementOf(left, static_cast<Json::ArrayIndex>(leftEntries[i].index));
    const Json::Value& rightElement = elementOf(right, static_cast<Json::ArrayIndex>(rightEntries[j].index));
    if (!compareValues(leftElement, rightElement, key, parameters, context, state)) {
      if (!context.differences) return false;
      result = false;
    }
  }
  if (!recordUnmatched(leftEntries, rightEntries, matcher, context, state)) result = false;
  storeLooseKeys(leftEntries, context.leftKeysById);
  storeLooseKeys(rightEntries, context.rightKeysById);
  return result;
}

bool compareValues(const Json::Value& left, const Json::Value& right, const std::string& key,
                   const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                   CompareJsonsCurrentState state) {
  if (context.depth >= kMaxNesting) return false;
  struct Level {
    int& depth;
    explicit Level(int& d) : depth(d) { ++depth; }
    ~Level() { --depth; }
  } level(context.depth);

  // Links inside relationships carry ids too, but they never change the objects being compared.
  if (state.reportPath.find("relationships") == std::string::npos) {
    for (auto [value, id] : {std::pair{&left, &state.leftId}, std::pair{&right, &state.rightId}}) {
      if (!hasMember(*value, "id")) continue;
      std::string text;
      if (!scalarText(memberOf(*value, "id"), text) || !id->assign(text)) return false;
    }
  }
  if (left.isNull() && right.isNull()) return true;
  if (left.isNull() || right.isNull()) return valueMismatch(left, right, context, state);

  if (left.type() != right.type()) {
    if (parameters.numericTypesInterchangeable && isNumber(left) && isNumber(right)) {
      if (left.type() == Json::realValue || right.type() == Json::realValue) {
        return valueCheck(Comparer::numbersEqual(left.asDouble(), right.asDouble(), parameters), left, right,
                          context, state);
      }
      const Json::Value& signedSide = left.type() == Json::intValue ? left : right;
      const Json::Value& unsignedSide = left.type() == Json::intValue ? right : left;
      const bool equal =
          signedSide.asLargestInt() >= 0 &&
          static_cast<Json::LargestUInt>(signedSide.asLargestInt()) == unsignedSide.asLargestUInt();
      return valueCheck(equal, left, right, context, state);
    }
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
      if (parameters.ignoreIds && Comparer::looksLikeId(a) && Comparer::looksLikeId(b)) return true;
      const std::string lowerKey = toLower(key);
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

}  // namespace

// --- Entry points ---

namespace {

CompareOutcome compareFiles(const std::string& leftPath, const std::string& rightPath,
                            CompareJsonsParameters& parameters, CompareJsonsContext& context,
                            const std::string& rootPath) {
  parameters.keyFunction = &Comparer::elementKey;
  if (!fileExists(leftPath, std::string()) || !fileExists(rightPath, std::string()) ||
      isDirectory(leftPath) || isDirectory(rightPath)) {
    return {false, Comparer::FileMissing};
  }
  auto [leftCode, leftValue] = readJsonFile(leftPath);
  auto [rightCode, rightValue] = readJsonFile(rightPath);
  if (leftCode != MessageCode::Ok || rightCode != MessageCode::Ok) return {false, Comparer::NotJson};
  CompareJsonsCurrentState state;
  state.selectorPath = rootPath;
  state.leftId = Comparer::idFromFileName(leftPath);
  state.rightId = Comparer::idFromFileName(rightPath);
  Comparer::leftRelationshipPaths().clear();
  Comparer::rightRelationshipPaths().clear();
  if (Comparer::compareJson(leftValue, rightValue, std::string(), parameters, context, state)) {
    return {true, Comparer::Same};
  }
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
  CompareJsonsParameters parameters;
  if (ignoreIdsAndVersions) parameters.ignoredNames = {"id", "Version"};
  parameters.ignoreIds = ignoreIdsAndVersions;
  parameters.ignoreOrder = ignoreOrder;
  parameters.caseInsensitive = caseInsensitive;
  parameters.ignoreRelationshipPaths = ignoreRelationshipPaths;
  parameters.numericTypesInterchangeable = numericTypesInterchangeable;
  parameters.exclusions = exclusions;
  parameters.absoluteTolerance = tolerances.first;
  parameters.relativeTolerance = tolerances.second;
  CompareJsonsContext context;
  context.differences = differences;
  context.leftKeysById = leftKeysById;
  context.rightKeysById = rightKeysById;
  return compareFiles(leftPath, rightPath, parameters, context, rootPath);
}

bool Comparer::compareJson(const Json::Value& left, const Json::Value& right, const std::string& key,
                           const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                           CompareJsonsCurrentState state) {
  const int depth = context.depth;
  try {
    return compareValues(left, right, key, parameters, context, std::move(state));
  } catch (const std::exception&) {
    // A failure of the JSON library (or of memory) leaves the two values unproven equal.
    context.depth = depth;
    return false;
  }
}

std::string Comparer::elementKey(const TrevalonJson& value,
                                 const std::map<std::string, TrevalonJson>& idIndex,
                                 const CompareJsonsParameters& parameters,
                                 const CompareJsonsCurrentState& state) {
  try {
    KeyWalk walk{idIndex, parameters, {}, 0, 0};
    return keyOf(value.value(), walk, state);
  } catch (const std::exception&) {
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

bool Comparer::addDifference(CompareJsonsContext& context, const CompareJsonsCurrentState& state,
                             const std::string& leftText, const std::string& rightText, int32_t kind,
                             bool listCheck) {
  if (!context.differences) return false;
  if (leftText.empty() && rightText.empty()) return false;
  if (listCheck && (isListedTypeName(leftText) || isListedTypeName(rightText))) return false;
  const std::string message = differenceMessage(kind);
  const bool bothSides = kind == static_cast<int32_t>(DifferenceKind::ValueMismatch) ||
                         kind == static_cast<int32_t>(DifferenceKind::TypeMismatch);
  if (!leftText.empty() || bothSides) {
    context.differences->left.push_back({state.leftId, kind, state.reportPath, leftText, rightText, message});
  }
  if (!rightText.empty() || bothSides) {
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
    return joined;
  };
  return addDifference(context, state, join(leftTexts), join(rightTexts), kind, listCheck);
}

TrevalonUniqueId Comparer::idFromFileName(const std::string& path) {
  const std::string name = splitPath(path).name;
  const std::string text = name.substr(0, name.find('.'));
  TrevalonUniqueId id = TrevalonUniqueId::Undefined();
  if (!text.empty()) id.assign(text);
  return id;
}

bool Comparer::numbersEqual(double a, double b, const CompareJsonsParameters& parameters) {
  if (std::isnan(a) || std::isnan(b)) return false;
  if (a == b) return true;  // equal infinities, whose difference would be NaN
  return std::fabs(a - b) <=
         parameters.absoluteTolerance + parameters.relativeTolerance * 0.5 * (std::fabs(a) + std::fabs(b));
}

bool Comparer::looksLikeId(const std::string& text) {
  if (startsWith(text, "00")) return true;
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

const Json::Value* Comparer::findMemberPath(const std::string& path, const Json::Value& value) {
  if (path.empty() || !value.isObject()) return nullptr;
  std::string rest = path;
  if (startsWith(rest, "data/") && !hasMember(value, "data")) rest.erase(0, 5);
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) {
    return hasMember(value, rest) ? &memberOf(value, rest) : nullptr;
  }
  const std::string first = rest.substr(0, slash);
  const std::string tail = rest.substr(slash + 1);
  if (!hasMember(value, first) || tail.empty()) return nullptr;
  return findMemberPath(tail, memberOf(value, first));
}

namespace {

// Whether a condition "member=value" holds for value.
bool conditionHolds(const std::string& condition, const Json::Value& value) {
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
    if ((selector.condition.empty() || selector.condition == "*") && selector.path == path) return true;
  }
  for (const PathSelector& selector : *parameters.exclusions) {
    if (selector.condition.find('=') == std::string::npos) continue;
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
      applies = findMemberPath(selector.path, element) != nullptr;
    } else if (selector.condition.find('=') != std::string::npos) {
      applies = conditionHolds(selector.condition, element) && findMemberPath(selector.path, element);
    }
    if (applies && !contains(paths, selector.path)) paths.push_back(selector.path);
  }
  return paths;
}

std::map<std::string, TrevalonJson> Comparer::buildIdIndex(const Json::Value& array) {
  std::map<std::string, TrevalonJson> index;
  if (!array.isArray()) return index;
  for (const Json::Value& element : array) {
    if (!hasMember(element, "id")) continue;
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
    if (hasMember(entry, "id")) walked.insert(scalarTextOrEmpty(memberOf(entry, "id")));
    walkRelationshipPaths(entry, idIndex, pathMap, parameters, path, walked, 0);
  } catch (const std::exception&) {
    // The paths found so far stay; the matching then needs no more than them.
  }
}

const std::vector<std::string>& Comparer::comparisonTypeNames() { return droppedRelationshipTypeNames(); }

std::map<std::string, std::string>& Comparer::leftRelationshipPaths() {
  static std::map<std::string, std::string> paths;
  return paths;
}

std::map<std::string, std::string>& Comparer::rightRelationshipPaths() {
  static std::map<std::string, std::string> paths;
  return paths;
}

}  // namespace TrevalonDataModel
