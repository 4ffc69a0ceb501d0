// Example host: links the solve library through its public header only.
#include <cstdio>

#include "api/ORVELKASTOSolver.h"

int main() {
  std::printf("ORVELKASTOSolver %s\n", ORVELKASTOSolver::versionStringWithBuildNumber());
  return 0;
}
