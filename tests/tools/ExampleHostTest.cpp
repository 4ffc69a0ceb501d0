// The example host as the README runs it: a copy of the example package solved with the stand-in
// programs prints its progress and leaves the documented outputs beside the package; Ctrl-C cancels the
// solve; a failed solve and a bad command line end with exit code 1.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/BackgroundCommand.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

using HostRun = orvtest::CommandRun;

// The host with `arguments` (shell words), its standard error in its output.
HostRun runHost(const std::string& arguments) {
  return orvtest::runCommand(orvtest::shellQuoted(std::string(ORV_TOOLS_DIR) + "/orv_example_host") + " " +
                             arguments + " 2>&1");
}

TEST(ExampleHostTest, SolvesTheExamplePackageAsTheReadmeDoes) {
  const orvtest::TempFolder folder("example-host");
  const fs::path package = folder / "Bracket.orvelkasto";
  fs::copy_file(ORV_EXAMPLE_PACKAGE, package);

  const HostRun run = runHost(std::string("--7za '") + ORV_SEVEN_ZIP + "' --zip '" + package.string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("[progress] "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[stage] Computing geometry..."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Solve succeeded"), std::string::npos) << run.output;

  const std::string log = orvtest::readFile(folder / "ORVELKASTOSolver.out");
  EXPECT_NE(log.find("Solve process was successful"), std::string::npos) << log;
  for (const char* output : {"ORVELKASTOSolver-messages.json", "TRUVO-stdoutstderr.out", "project.json",
                             "volume.zip", "geometry.zip"}) {
    EXPECT_TRUE(fs::exists(folder / output)) << output;
  }
}

// getopt_long reorders the host's argv; the log still shows the arguments in the order they were typed.
// The initial solve's mesh is no refined one: the host names the two kinds as the event header does.
TEST(ExampleHostTest, LogsTheCommandLineAsTypedAndNamesEachMeshKind) {
  const orvtest::TempFolder folder("example-host");
  const fs::path package = folder / "Bracket.orvelkasto";
  fs::copy_file(ORV_EXAMPLE_PACKAGE, package);

  const HostRun run = runHost("'" + package.string() + "' --7za '" + ORV_SEVEN_ZIP + "' --zip");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string log = orvtest::readFile(folder / "ORVELKASTOSolver.out");
  const std::string typed = "] Command line:  " + package.string() + " --7za " + ORV_SEVEN_ZIP + " --zip\n";
  EXPECT_NE(log.find(typed), std::string::npos) << log;
  EXPECT_NE(run.output.find("\n[mesh] base mesh: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\n[mesh] solver mesh: "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("refined"), std::string::npos) << run.output;
}

TEST(ExampleHostTest, FailuresEndWithExitCodeOne) {
  const orvtest::TempFolder folder("example-host");
  // A folder without a study project: the solve fails.
  const HostRun failed = runHost("'" + folder.path().string() + "'");
  EXPECT_EQ(failed.exitCode, 1) << failed.output;
  EXPECT_NE(failed.output.find("Solve failed"), std::string::npos) << failed.output;
  EXPECT_TRUE(fs::exists(folder / "ORVELKASTOSolver.out"));

  for (const char* arguments : {"", "--no-such-option x", "--var NOEQUALS x", "--cancel-after soon x",
                                "--cancel-after=soon x", "x --study"}) {
    const HostRun bad = runHost(arguments);
    EXPECT_EQ(bad.exitCode, 1) << arguments << "\n" << bad.output;
    EXPECT_NE(bad.output.find("usage: orv_example_host"), std::string::npos) << arguments;
  }
}

// The library would open the solve folder as the project and leave the package packed: the host says so
// instead of starting a solve that cannot succeed.
TEST(ExampleHostTest, ASolveFolderWithAPackageIsRefusedWithTheReason) {
  const orvtest::TempFolder folder("example-host");
  const fs::path package = folder / "Bracket.orvelkasto";
  fs::copy_file(ORV_EXAMPLE_PACKAGE, package);
  fs::create_directory(folder / "out");
  const HostRun refused =
      runHost("--solve-folder '" + (folder / "out").string() + "' '" + package.string() + "'");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("as the study project and not unpack"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(folder / "out" / "ORVELKASTOSolver.out"));
}

// Ctrl-C reaches the host alone (the solver runs in a process group of its own): the host cancels the
// solve, straight or through its job manager's cancel callback, and ends as after any cancel.
TEST(ExampleHostTest, CtrlCCancelsTheSolve) {
  for (const char* manager : {"", "--job-manager "}) {
    SCOPED_TRACE(manager);
    const orvtest::TempFolder folder("example-host");
    const fs::path package = folder / "Bracket.orvelkasto";
    fs::copy_file(ORV_EXAMPLE_PACKAGE, package);
    orvtest::BackgroundCommand host(
        orvtest::shellQuoted(std::string(ORV_TOOLS_DIR) + "/orv_example_host") + " " + manager +
            "--7za=" + orvtest::shellQuoted(ORV_SEVEN_ZIP) + " --var=StandInScenario=" +
            orvtest::shellQuoted(std::string(ORV_FIXTURES_DIR) + "/solve/hang.scenario") + " " +
            orvtest::shellQuoted(package.string()),
        folder / "host.out");
    ASSERT_TRUE(host.waitForOutput("[stage] Computing geometry...", std::chrono::seconds(60)))
        << host.output();
    host.signal(SIGINT);
    const std::optional<int> exitCode = host.wait(std::chrono::seconds(60));
    ASSERT_TRUE(exitCode.has_value()) << host.output();
    EXPECT_EQ(*exitCode, 0) << host.output();
    EXPECT_NE(host.output().find("Solve succeeded"), std::string::npos) << host.output();
    if (*manager != '\0') {
      EXPECT_NE(host.output().find("[job manager] cancelling through the cancel callback"), std::string::npos)
          << host.output();
    }
    const std::string log = orvtest::readFile(folder / "ORVELKASTOSolver.out");
    for (const char* line :
         {"] Interruption signal received\n", "] Cancel signal received.  Interrupting TRUVO.\n",
          "] TRUVO execution was cancelled; will deem it successful\n"}) {
      EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
  }
}

}  // namespace
