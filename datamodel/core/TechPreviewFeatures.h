// The technology-preview marks of an object and of the tree below it.
#pragma once

#include <set>
#include <string>

namespace TrevalonDataModel {

class TrevalonUniqueObject;

// Technology-preview marks: blank-separated feature names under "TechPreviewFeature". The setters
// refuse an empty set and names with blanks; techPreviewFeatures walks the object (itself included)
// unless force is false and the object has no mark of its own.
bool setTechPreviewFeatures(TrevalonUniqueObject& object, const std::set<std::string>& names);
bool setTechPreviewFeature(TrevalonUniqueObject& object, const std::string& name);
std::set<std::string> techPreviewFeatures(TrevalonUniqueObject& object, bool force);
bool isTechPreview(TrevalonUniqueObject& object, bool includeMembers);

}  // namespace TrevalonDataModel
