/*
 * Returns the version texts; the longer one is built on first call and kept.
 */
#include "api/ORVELKASTOSolver.h"

#include <string>

#include "BuildInfo.h"

namespace ORVELKASTOSolver {

namespace {
constexpr const char* kBuildNumber = "597";
}

const char* versionString() { return ORV_VERSION_STRING; }

const char* versionStringWithBuildNumber() {
  static const char* const text = [] {
    // Static, because the pointer from c_str() must outlive this lambda.
    static const std::string s =
        std::string(ORV_VERSION_STRING) + "+" + kBuildNumber + "." + ORV_BUILD_COMMIT;
    return s.c_str();
  }();
  return text;
}

}  // namespace ORVELKASTOSolver
