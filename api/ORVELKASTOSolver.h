// The public surface of the solve library: what a host includes to run one solve. The headers need
// C++11 or later and libstdc++'s C++11 string ABI; they include one another by their own names, so a
// host may include "api/ORVELKASTOSolver.h" (with -I<prefix>/include/ORVELKASTOSolver) or
// <ORVELKASTOSolver/api/ORVELKASTOSolver.h> (with -I<prefix>/include).
#pragma once

#include "ExecutionResult.h"
#include "ExecutionSetup.h"
#include "Export.h"
#include "SimulationComputeManager.h"
#include "TRUVOEvents.h"
#include "TRUVOProgressReport.h"

namespace ORVELKASTOSolver {

// Runs one whole solve of `setup` on the calling thread and returns when the solve, the packing of its
// results and the optional finalizer have ended. The setup and everything it points to are borrowed for
// the call.
//
// Where the study comes from: a non-empty `solveFolder` is opened as the study project and solved in
// place; `orvelkastoFile` is then not unpacked, even when it is set (only the crash report goes beside
// it), so a solve folder without a project fails. Otherwise the package is unpacked into a working folder
// under the temporary folder (removed after the run unless the solver variable KeepSolutionFolder is 1)
// and the package's folder is the solve folder.
//
// Outcome: `success` is true when the solve succeeded or was cancelled (`interruptExecution`, the job
// manager's cancel callback, `automaticCancellationS`). A failure gives false and never an exception:
// its reasons are in the run log in the solve folder, "ORVELKASTOSolver.out" ("ORVELKASTOSolver-
// experimental.out" with an analytics family id; for example "An exception was caught:  <reason>"), and
// the user-facing errors in "ORVELKASTOSolver-messages.json" there; a log that cannot be opened is said
// on standard error. The one exception that leaves is the crash test of a study named
// "CRASH_SOLVER_MAIN2" (outside production jobs). A host callback that throws ends the solve as failed
// (TRUVOEvents.h states the rule).
//
// One run at a time per process: a call while another runs is refused at once with a failed result. One
// run at a time per solve folder, from any process: a run whose solve folder another run holds, or whose
// lock file there (".orvelkasto-solve.lock") it cannot hold, is refused at once with a failed result and
// one line on standard error, and touches nothing in the folder.
//
// The programs a run starts (the solver, 7-Zip, the finalizer) are not children of the host's process
// but of small helper processes of the library, which send no SIGCHLD: the host may ignore SIGCHLD, reap
// every ended child in a handler or wait for any child, and a run is not touched by it. The host must
// leave those helpers alone; one that is killed ends its program and fails the run.
ORVELKASTO_API ExecutionResult execute(const ExecutionSetup& setup);

// Asks the running solve to stop: the run's own threads log "Interruption signal received", interrupt
// the solver program ("Cancel signal received.  Interrupting TRUVO.") and end the run as cancelled, within
// a few seconds even when the program ignores the interrupt. Only an atomic store: async-signal-safe, so a
// SIGINT handler may call it; any thread, any time. Outside a run it only sets the flag, which the next
// run clears at its start.
ORVELKASTO_API void interruptExecution();

// Switches the quality-assurance alert mode of the process off (`mute` true) or on, through the process
// environment so that child processes started later inherit it. Between runs.
ORVELKASTO_API void muteAssertsAndAlerts(bool mute);

// Installs the platform crash reporter for the next run: a crash in it leaves a report with the call
// stacks of all threads ("ORVELKASTOSolver.crash.out" beside the package, or in the solve folder), and the
// process ends. It takes these signals for the process, keeping the handlers it replaces: SIGSEGV, SIGBUS,
// SIGILL, SIGFPE and SIGABRT (on an alternate stack for the calling thread), and SIGRTMIN+5, on which each
// thread records its own stack during a report. During a report SIGALRM is also set to its default action
// and alarm() is armed, so that a report that hangs ends the process. The end of the run puts the kept
// handlers back: call it again before each run that is to report. Its std::terminate handler, installed
// once, stays: outside a reporting run it writes only its message line to standard output, then aborts.
// Without this call crashes are not reported. Between runs.
ORVELKASTO_API void provideCrashReporting();

// Registers the host's job manager (borrowed, never deleted) for all later runs that set `useSCM`; null
// unregisters it. Between runs.
ORVELKASTO_API void simulationComputeManagerImplementation(SimulationComputeManager* manager);

// The library's version, "major.minor.patch". Static storage; any thread.
ORVELKASTO_API const char* versionString();

// The version, "+", the build number, "." and the 40-digit commit hash of the build.
// Static storage; any thread.
ORVELKASTO_API const char* versionStringWithBuildNumber();

}  // namespace ORVELKASTOSolver
