// Linked into a layer's link check by DataModelLayers tests: a call to persistence declared by hand,
// as an upward call would be, which only a layer at or above persistence can link.
#include <string>

namespace TrevalonDataModel {

bool isSameFile(const std::string& a, const std::string& b);

bool probeCallsPersistence(const std::string& path) { return isSameFile(path, path); }

}  // namespace TrevalonDataModel
