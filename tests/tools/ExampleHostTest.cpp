// The example host as the README runs it: a copy of the example package solved with the stand-in
// programs prints its progress and leaves the documented outputs beside the package; a failed solve and
// a bad command line end with exit code 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST(ExampleHostTest, FailuresEndWithExitCodeOne) {
  const orvtest::TempFolder folder("example-host");
  // A folder without a study project: the solve fails.
  const HostRun failed = runHost("'" + folder.path().string() + "'");
  EXPECT_EQ(failed.exitCode, 1) << failed.output;
  EXPECT_NE(failed.output.find("Solve failed"), std::string::npos) << failed.output;
  EXPECT_TRUE(fs::exists(folder / "ORVELKASTOSolver.out"));

  for (const char* arguments : {"", "--no-such-option x", "--var NOEQUALS x", "--cancel-after soon x"}) {
    const HostRun bad = runHost(arguments);
    EXPECT_EQ(bad.exitCode, 1) << arguments << "\n" << bad.output;
    EXPECT_NE(bad.output.find("usage: orv_example_host"), std::string::npos) << arguments;
  }
}

}  // namespace
