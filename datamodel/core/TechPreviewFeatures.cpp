// The technology-preview marks, kept in the objects' own external data.
#include "datamodel/core/TechPreviewFeatures.h"

#include "datamodel/core/OwnExternalData.h"
#include "datamodel/core/TrevalonTechPreviewVisitor.h"
#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {

// The names are checked and joined before anything is stored, so a refused call leaves the
// object's present mark as it was. A successful call replaces the whole mark; it does not add to
// it. The set gives the order: {"b", "a"} is stored as "a b".
bool setTechPreviewFeatures(TrevalonUniqueObject& object, const std::set<std::string>& names) {
  if (names.empty()) return false;
  std::string joined;
  for (const std::string& name : names) {
    if (name.find(' ') != std::string::npos) return false;
    joined += (joined.empty() ? "" : " ") + name;
  }
  setOwnExternalValue(object, "TechPreviewFeature", joined);
  return true;
}

bool setTechPreviewFeature(TrevalonUniqueObject& object, const std::string& name) {
  if (name.find(' ') != std::string::npos) return false;
  return setTechPreviewFeatures(object, {name});
}

std::set<std::string> techPreviewFeatures(TrevalonUniqueObject& object, bool force) {
  std::set<std::string> features;
  if (!force && ownExternalValue(object, "TechPreviewFeature").empty()) return features;
  TrevalonTechPreviewVisitor visitor;
  visitObjectTree(object, visitor);
  for (const std::string& value : visitor.featureValues()) {
    size_t start = 0;
    // Cuts at each blank: for "a b" the first round inserts "a" and moves start to 2, the second
    // finds no blank, inserts "b" and ends.
    for (;;) {
      const size_t blank = value.find(' ', start);
      features.insert(value.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
      if (blank == std::string::npos) break;
      start = blank + 1;
    }
  }
  return features;
}

bool isTechPreview(TrevalonUniqueObject& object, bool includeMembers) {
  if (!ownExternalValue(object, "TechPreviewFeature").empty()) return true;
  // force has to be true: the object's own mark is known to be empty here, and without force the
  // walk would be skipped.
  return includeMembers && !techPreviewFeatures(object, true).empty();
}

}  // namespace TrevalonDataModel
