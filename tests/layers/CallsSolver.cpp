// Linked into a layer's link check by the layer probes: a call to the solve layer declared by hand, as
// an upward call would be, which only the solve layer and the api entry can link.
#include <filesystem>

namespace ORVELKASTOSolver {

bool pathExists(const std::filesystem::path& path);

bool probeCallsSolver(const std::filesystem::path& path) { return pathExists(path); }

}  // namespace ORVELKASTOSolver
