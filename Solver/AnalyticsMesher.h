// The volume mesher a run used, as reported in analytics.
#pragma once

namespace ORVELKASTOSolver {

enum class AnalyticsMesher : int {
  unknown = 0,
  rqx = 1,
  zelm = 2,
};

// The mesher's name in analytics events ("unknown", "RQX", "ZELM"); "???" for a value outside the list.
const char* analyticsName(AnalyticsMesher mesher);

}  // namespace ORVELKASTOSolver
