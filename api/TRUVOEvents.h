// Callback interface through which a solve reports the solver program's events to the host.
#pragma once

#include "api/Export.h"

namespace ORVELKASTOSolver {

// Implemented by the host and borrowed by the library for the length of a solve. `processTick` is
// called on the thread that runs `execute`; every other operation on the solve's pipe thread.
class ORVELKASTO_API TRUVOEvents {
 public:
  TRUVOEvents();
  TRUVOEvents(const TRUVOEvents&);
  // Does nothing; returns this object.
  TRUVOEvents& operator=(const TRUVOEvents&);
  virtual ~TRUVOEvents();

  // Called on every wait tick of a solver run.
  virtual void processTick() = 0;
  // True asks the run to cancel.
  virtual bool checkCancel() = 0;
  virtual void setTextTop(const wchar_t* text) = 0;
  virtual void setRange(int low, int high) = 0;
  virtual void setPercent(int percent) = 0;
  virtual void passThruXmlError(const wchar_t* text) = 0;
  virtual void passThruWarning(const wchar_t* text) = 0;
  virtual void warning(int code) = 0;
  virtual void log(int code, const wchar_t* text) = 0;
  virtual void meshingStats(bool isBaseMesh, unsigned nodes, unsigned elements) = 0;
  virtual void passThruInfo(const wchar_t* text) = 0;
  virtual void runtimeEstimation(double initialCourantStabilityLimit, double solveTimeSeconds) = 0;
  virtual void intermediateResultsReady(int value) = 0;
  // The minimum target mass as the solver sends it.
  virtual void unachievableMassTarget(double minimumTargetMass) = 0;
  virtual void unachievableMassTargetEx(double minimumTargetMass, double requestedTargetMass) = 0;
  // `matches` is true when the solver's first handshake value is the expected constant; the result
  // goes back to the solver.
  virtual long handshake(bool matches, long value, const wchar_t* text) = 0;
};

}  // namespace ORVELKASTOSolver
