// Linked into a layer's link check by the layer probes: a call to the package layer declared by hand,
// as an upward call would be, which only a layer at or above it can link.
#include <string>

namespace ORVELKASTOSolver::Xml {

int toInt(const std::string& text);

int probeCallsPackage(const std::string& text) { return toInt(text); }

}  // namespace ORVELKASTOSolver::Xml
