// Linked into a layer's link check by the layer probes: a call to the api entry declared by hand, as
// an upward call would be, which only the api entry itself can link.
namespace ORVELKASTOSolver {

const char* versionString();

const char* probeCallsApiEntry() { return versionString(); }

}  // namespace ORVELKASTOSolver
