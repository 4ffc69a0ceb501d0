/*
 * Checks the library's free functions through the process-wide state they change: the interruption
 * flag, the alert mode, the registered manager and the current crash reporter. That state outlives
 * a test, so each test puts back what it changed or ends in a fixed state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Solver/ComputeClientAPI.h"
#include "Solver/InterruptionMonitor.h"
#include "api/ORVELKASTOSolver.h"
#include "diagnostics/AlertSettings.h"
#include "diagnostics/CrashReporter.h"
#include "diagnostics/CrashReporterLinux.h"
#include "tests/support/RecordingJobManager.h"

namespace {

TEST(FreeFunctions, InterruptOutsideARunOnlySetsTheFlag) {
  ORVELKASTOSolver::interruptExecution();
  EXPECT_EQ(ORVELKASTOSolver::InterruptionMonitor::instance().state(),
            ORVELKASTOSolver::InterruptionMonitor::kInterrupted);
  ORVELKASTOSolver::InterruptionMonitor::instance().reset();  // what the next run does at its start
  EXPECT_EQ(ORVELKASTOSolver::InterruptionMonitor::instance().state(),
            ORVELKASTOSolver::InterruptionMonitor::kNotInterrupted);
}

TEST(FreeFunctions, MutingSwitchesTheAlertModeForChildProcessesToo) {
  ORVELKASTOSolver::muteAssertsAndAlerts(true);
  EXPECT_FALSE(ORVELKASTOSolver::AlertSettings::instance().qaMode());
  // Child processes inherit the environment, so the variable has to follow the mode in both
  // directions.
  ASSERT_NE(std::getenv("_TAVRELSCMORVELKASTOWORKER_QABUGALERTMODE"), nullptr);
  EXPECT_STREQ(std::getenv("_TAVRELSCMORVELKASTOWORKER_QABUGALERTMODE"), "0");
  ORVELKASTOSolver::muteAssertsAndAlerts(false);
  EXPECT_TRUE(ORVELKASTOSolver::AlertSettings::instance().qaMode());
  EXPECT_STREQ(std::getenv("_TAVRELSCMORVELKASTOWORKER_QABUGALERTMODE"), "1");
}

TEST(FreeFunctions, RegisteringAManagerHandsItToTheBridge) {
  orvtest::RecordingJobManager manager;
  ORVELKASTOSolver::simulationComputeManagerImplementation(&manager);
  EXPECT_EQ(ORVELKASTOSolver::ComputeClientAPI::manager(), &manager);
  // The manager is a local object, so it is unregistered before it goes out of scope.
  ORVELKASTOSolver::simulationComputeManagerImplementation(nullptr);
  EXPECT_EQ(ORVELKASTOSolver::ComputeClientAPI::manager(), nullptr);
  EXPECT_TRUE(manager.calls().empty());  // registering alone calls nothing
}

TEST(FreeFunctions, ProvidingCrashReportingMakesThePlatformReporterCurrent) {
  using ORVELKASTOSolver::CrashReporterLinux;
  // A dynamic_cast of null gives null, so this holds both with no reporter and with one of another
  // type. It fails if an earlier test left the Linux reporter in place.
  EXPECT_EQ(dynamic_cast<CrashReporterLinux*>(ORVELKASTOSolver::currentCrashReporter()), nullptr);
  ORVELKASTOSolver::provideCrashReporting();
  EXPECT_NE(dynamic_cast<CrashReporterLinux*>(ORVELKASTOSolver::currentCrashReporter()), nullptr);
  ORVELKASTOSolver::resetCrashReporter();  // what every run does at its end
  EXPECT_EQ(dynamic_cast<CrashReporterLinux*>(ORVELKASTOSolver::currentCrashReporter()), nullptr);
}

}  // namespace
