// The public surface of the solve library: what a host includes to run one solve.
#pragma once

#include "api/ExecutionResult.h"
#include "api/ExecutionSetup.h"
#include "api/Export.h"
#include "api/SimulationComputeManager.h"
#include "api/TRUVOEvents.h"
#include "api/TRUVOProgressReport.h"

namespace ORVELKASTOSolver {

// Runs one whole solve of `setup` on the calling thread and returns when the solve, the packing of its
// results and the optional finalizer have ended. Failures are logged and give success false; only the
// crash-test exception of the solve leaves. One run at a time per process: a call while another runs
// is refused at once with a failed result. The setup is borrowed for the call.
ORVELKASTO_API ExecutionResult execute(const ExecutionSetup& setup);

// Asks the running solve to stop; outside a run it only sets the flag, which the next run clears at
// its start. Any thread, any time.
ORVELKASTO_API void interruptExecution();

// Switches the quality-assurance alert mode of the process off (`mute` true) or on, through the process
// environment so that child processes started later inherit it. Between runs.
ORVELKASTO_API void muteAssertsAndAlerts(bool mute);

// Installs the platform crash reporter for the process: a crash then leaves a report with the call
// stacks of all threads. Without this call crashes are not reported. Between runs.
ORVELKASTO_API void provideCrashReporting();

// Registers the host's job manager (borrowed, never deleted) for all later runs; null unregisters it.
// Between runs.
ORVELKASTO_API void simulationComputeManagerImplementation(SimulationComputeManager* manager);

// The library's version, "major.minor.patch". Static storage; any thread.
ORVELKASTO_API const char* versionString();

// The version, "+", the build number, "." and the 40-digit commit hash of the build.
// Static storage; any thread.
ORVELKASTO_API const char* versionStringWithBuildNumber();

}  // namespace ORVELKASTOSolver
