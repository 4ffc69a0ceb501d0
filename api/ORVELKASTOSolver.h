// The public surface of the solve library: what a host includes to run one solve.
#pragma once

#include "api/Export.h"

namespace ORVELKASTOSolver {

// The library's version, "major.minor.patch". Static storage; any thread.
ORVELKASTO_API const char* versionString();

// The version, "+", the build number, "." and the 40-digit commit hash of the build.
// Static storage; any thread.
ORVELKASTO_API const char* versionStringWithBuildNumber();

}  // namespace ORVELKASTOSolver
