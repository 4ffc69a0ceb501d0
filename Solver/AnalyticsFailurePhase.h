// The solve phase in which a run failed, as reported in analytics.
#pragma once

namespace ORVELKASTOSolver {

enum class AnalyticsFailurePhase : int {
  success = 0,
  other = 1,
  regularization = 2,
  contactGeneration = 3,
  meshing = 4,
  jobLimiter = 5,
  solving = 6,
  refinement = 7,
  resultsPackaging = 8,
};

// The phase's name in analytics events ("success", "other", ...); "???" for a value outside the list.
const char* analyticsName(AnalyticsFailurePhase phase);

}  // namespace ORVELKASTOSolver
