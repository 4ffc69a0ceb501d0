/*
 * Turns one element of a compared array into the entry by which it is matched with the elements of
 * the other side. The exact and the loose key come from the same key routine run under two
 * parameter sets, the caller's and a copy with ids ignored. The keys are made first, then folded
 * to lower case if asked, and only then does the entry get its id, type and path.
 */
#include "datamodel/persistence/ElementKeyer.h"

#include <utility>

#include "datamodel/core/TextHelpers.h"
#include "datamodel/persistence/CompareJsonsNames.h"
#include "datamodel/persistence/Comparer.h"
#include "datamodel/persistence/ElementKeys.h"
#include "datamodel/persistence/JsonValueAccess.h"

namespace TrevalonDataModel {
namespace compare_detail {

// parameters is kept by reference and must outlive the keyer; the loose set is a copy, so later
// changes to parameters would reach the exact key only.
ElementKeyer::ElementKeyer(const CompareJsonsParameters& parameters)
    : parameters_(parameters), looseParameters_(parameters) {
  looseParameters_.ignoreIds = true;
  using KeyPointer = std::string (*)(const TrevalonJson&, const std::map<std::string, TrevalonJson>&,
                                     const CompareJsonsParameters&, const CompareJsonsCurrentState&);
  // target gives a pointer only for a plain function of exactly this signature, so a lambda that
  // merely forwards to Comparer::elementKey counts as the caller's own function.
  const KeyPointer* keyPointer = parameters.keyFunction.target<KeyPointer>();
  usesElementKey_ = !parameters.keyFunction || (keyPointer && *keyPointer == &Comparer::elementKey);
}

void ElementKeyer::add(const Json::Value& element, const std::map<std::string, TrevalonJson>& idIndex,
                       const std::map<std::string, std::string>& paths, int32_t index,
                       const CompareJsonsCurrentState& state, std::vector<ElementEntry>& entries) const {
  const std::string type = toLower(scalarTextOrEmpty(memberOf(element, "type")));
  std::string exactKey, looseKey;
  // A listed type leaves both keys empty, so the element gets no entry below.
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

void ElementKeyer::keys(const Json::Value& element, const std::map<std::string, TrevalonJson>& idIndex,
                        const CompareJsonsCurrentState& state, std::string& exactKey,
                        std::string& looseKey) const {
  if (usesElementKey_) {
    // The engine's own key reads the element in place rather than from a copy.
    KeyWalk exact{idIndex, parameters_, {}, 0, 0};
    exactKey = keyOf(element, exact, state);
    // The loose key needs a fresh walk: the exact one has recorded the ids it expanded and would
    // not expand them again.
    KeyWalk loose{idIndex, looseParameters_, {}, 0, 0};
    looseKey = keyOf(element, loose, state);
    return;
  }
  const TrevalonJson value(element);
  exactKey = parameters_.keyFunction(value, idIndex, parameters_, state);
  looseKey = parameters_.keyFunction(value, idIndex, looseParameters_, state);
}

}  // namespace compare_detail
}  // namespace TrevalonDataModel
