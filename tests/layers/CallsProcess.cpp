// Linked into a layer's link check by the layer probes: a call to process declared by hand, as an
// upward call would be, which only a layer at or above process can link.
namespace ORVELKASTOSolver::PosixCompat {

long bytesAvailable(int fd);

long probeCallsProcess(int fd) { return bytesAvailable(fd); }

}  // namespace ORVELKASTOSolver::PosixCompat
