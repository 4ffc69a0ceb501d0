// Callback interface through which a solve reports its overall progress to the host.
#pragma once

#include "api/Export.h"

namespace ORVELKASTOSolver {

// Implemented by the host and borrowed by the library for the length of a solve; called on the
// solve's pipe thread.
class ORVELKASTO_API TRUVOProgressReport {
 public:
  TRUVOProgressReport();
  TRUVOProgressReport(const TRUVOProgressReport&);
  // Does nothing; returns this object.
  TRUVOProgressReport& operator=(const TRUVOProgressReport&);
  virtual ~TRUVOProgressReport();

  // `overallPercent` of the whole solve, the current phase and the refinement cycle.
  virtual void progress(unsigned overallPercent, unsigned phase, unsigned refinementCycle) = 0;
};

}  // namespace ORVELKASTOSolver
