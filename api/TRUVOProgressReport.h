// Callback interface through which a solve reports its overall progress to the host.
#pragma once

#include "Export.h"

namespace ORVELKASTOSolver {

// Implemented by the host and borrowed by the library for the length of a solve. Called on the pipe
// thread of the solver run in progress, a new thread for each run of the solve (TRUVOEvents.h says more,
// and gives the rule for a callback that throws).
class ORVELKASTO_API TRUVOProgressReport {
 public:
  TRUVOProgressReport();
  TRUVOProgressReport(const TRUVOProgressReport&);
  // Does nothing; returns this object.
  TRUVOProgressReport& operator=(const TRUVOProgressReport&);
  virtual ~TRUVOProgressReport();

  // After each change of the whole solve's percent and after each stage announcement (so a call may
  // repeat the last values). `overallPercent` runs from 0 to 100 over the whole solve. `phase`:
  // 0 regularization, 1 computing contacts, 2 computing the initial mesh, 3 the initial solve,
  // 4 refinement setup, 5 refinement meshing, 6 refinement solve. `refinementCycle` is 0 until
  // refinement begins, 1 in the first step's setup and meshing, and one more from each refinement solve
  // on (the solve of step n and the setup and meshing of step n + 1 share n + 1).
  virtual void progress(unsigned overallPercent, unsigned phase, unsigned refinementCycle) = 0;
};

}  // namespace ORVELKASTOSolver
