// The exported free functions: thin entries into the process-wide services.
#include "api/ORVELKASTOSolver.h"

#include "Solver/ComputeClientAPI.h"
#include "Solver/InterruptionMonitor.h"
#include "diagnostics/AlertSettings.h"
#include "diagnostics/CrashReporter.h"

namespace ORVELKASTOSolver {

void interruptExecution() { InterruptionMonitor::interruptProcess(); }

void muteAssertsAndAlerts(bool mute) { AlertSettings::instance().setQaMode(!mute); }

void provideCrashReporting() { installLinuxCrashReporter(); }

void simulationComputeManagerImplementation(SimulationComputeManager* manager) {
  ComputeClientAPI::setManager(manager);
}

}  // namespace ORVELKASTOSolver
