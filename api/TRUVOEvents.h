// Callback interface through which a solve reports the solver program's events to the host.
#pragma once

#include "Export.h"

namespace ORVELKASTOSolver {

// Implemented by the host and borrowed by the library for the length of a solve.
//
// Threads. A solve runs the solver program several times (regularization, contacts, meshing, the solve,
// one run per refinement step), and each run has a pipe thread of its own, started with the run and
// ended before the next one starts. Every operation except `processTick` is called on the pipe thread of
// the run in progress, one call at a time, so calls of one solve come from several threads but never
// overlap; `log` and `passThruXmlError` also come from the thread that runs `execute` between runs (the
// library's own lines, such as a convergence rate or the refusal of a job too large). `processTick` is
// called on the thread that runs `execute`, concurrently with the pipe thread: state shared between the
// two needs a lock.
//
// Texts. Each `const wchar_t*` is never null (possibly empty) and valid only during the call: copy it to
// keep it. Texts and numbers are the solver's own, unchanged: a top text may be XML such as
// <message code="4500"/>, an error an <error .../> element, a log line the data of a numbered message
// ("4560" with code 208); mass targets are fractions. The user-facing sentences made from them are in
// "ORVELKASTOSolver-messages.json" in the solve folder, not here.
//
// Exceptions. One rule for every callback of the library (these, TRUVOProgressReport and the job
// manager's): a callback that throws while the solve runs ends it as failed. The solver program is
// stopped, the log gets "An exception was caught:  " and the exception's what() text (for an exception
// not derived from std::exception, "Unknown exception caught"), and `execute` returns success false; the
// exception never leaves `execute`. A query that threw (`checkCancel`, `handshake`) is still answered,
// as without a host object: no cancel, 0. Calls after the verdict (`jobSucceeded`,
// `resultsAvailable(true)`, `setError`, `logAnalyticsEvent`, `jobShutdown`, and `logMessage` at any time)
// cannot change it: what they throw is logged, or for `logMessage` dropped.
class ORVELKASTO_API TRUVOEvents {
 public:
  TRUVOEvents();
  TRUVOEvents(const TRUVOEvents&);
  // Does nothing; returns this object.
  TRUVOEvents& operator=(const TRUVOEvents&);
  virtual ~TRUVOEvents();

  // About every 50 ms while a solver program runs (not between runs), on the thread that runs `execute`.
  virtual void processTick() = 0;
  // The solver asks, as often as it likes, whether to stop; true asks the solver program to stop and
  // end its run as it sees fit. Unlike `interruptExecution` this does not cancel the solve: its outcome
  // is what the solver's exit says. Not called once the solve is being cancelled.
  virtual bool checkCancel() = 0;
  // A stage announcement: an XML <message code="N"/> (4500 contacts, 4502 meshing, 4503 results, 4504
  // and 4505 refinement setup and meshing) or plain text.
  virtual void setTextTop(const wchar_t* text) = 0;
  // The solver's own range and percent within the current stage; `progress` of TRUVOProgressReport gives
  // the whole solve's.
  virtual void setRange(int low, int high) = 0;
  virtual void setPercent(int percent) = 0;
  // An error, XML <error type="..." code="N" data="..."/> or plain text; one of type "warning" is a
  // warning.
  virtual void passThruXmlError(const wchar_t* text) = 0;
  virtual void passThruWarning(const wchar_t* text) = 0;
  // A warning by its solver code; its sentence is in the message file.
  virtual void warning(int code) = 0;
  // A solver log line: 19 and 205 lines users do not see; 201 to 209 otherwise the data of a numbered
  // information message (203, 204, 207: warning); any other code, 0 included, a plain line.
  virtual void log(int code, const wchar_t* text) = 0;
  // A mesh was made: the base mesh, or the solver mesh of the initial solve or of a refinement step.
  virtual void meshingStats(bool isBaseMesh, unsigned nodes, unsigned elements) = 0;
  virtual void passThruInfo(const wchar_t* text) = 0;
  virtual void runtimeEstimation(double initialCourantStabilityLimit, double solveTimeSeconds) = 0;
  // The solver's value, unchanged; the library gives it no meaning.
  virtual void intermediateResultsReady(int value) = 0;
  // The minimum target mass as the solver sends it (a fraction; the message file shows a percent).
  virtual void unachievableMassTarget(double minimumTargetMass) = 0;
  virtual void unachievableMassTargetEx(double minimumTargetMass, double requestedTargetMass) = 0;
  // When a solver run starts talking to the library. `matches` is true when the solver's first handshake
  // value is the constant this library was built with (false: a solver of another build); `value` and `text`
  // are the solver's. The result is the reply the solver receives; the library gives it no meaning (without a
  // host object the reply is 0).
  virtual long handshake(bool matches, long value, const wchar_t* text) = 0;
};

}  // namespace ORVELKASTOSolver
