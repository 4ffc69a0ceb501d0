// Whole solves in a host that ignores SIGCHLD, reaps every ended child from a handler or a thread, or
// has the kernel keep no ended children: the solver, 7-Zip and the finalizer still end as the solve
// expects, on the folder and the package route, and a cancelled hang still ends as cancelled.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api/ORVELKASTOSolver.h"
#include "tests/support/HostChildReaping.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace ORVELKASTOSolver;
using orvtest::HostChildReaping;

bool logHas(const std::string& log, const std::string& line) {
  return log.find("] " + line + "\n") != std::string::npos;
}

class HostChildReapingSolveTest : public ::testing::TestWithParam<HostChildReaping::Kind> {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    ::unsetenv("VOVIRURAZORAZ_RECORD");
    ::unsetenv("VOVIRURAZORAZ_SCRIPT");
    ::unsetenv("TRUVO_KeepSolutionFolder");
  }

  orvtest::TempFolder temp_{"host-sigchld"};
  const fs::path tmp_ = temp_ / "tmp";
};

TEST_P(HostChildReapingSolveTest, SolvesAndCancelsEndAsWithoutTheHostsHandling) {
  struct Case {
    const char* label;
    bool package;  // the example package, whose model is a nested 7z archive; else a study folder
    bool cancelledHang;
  };
  for (const Case& c :
       {Case{"folder", false, false}, Case{"package", true, false},
        Case{"folder, cancelled hang", false, true}, Case{"package, cancelled hang", true, true}}) {
    SCOPED_TRACE(c.label);
    const fs::path where = temp_ / c.label;
    ExecutionSetup setup;
    setup.executableRootFolder(ORV_TOOLS_DIR).finalize(true);
    if (c.package) {
      fs::create_directories(where);
      fs::copy_file(ORV_EXAMPLE_PACKAGE, where / "Bracket.orvelkasto");
      setup.orvelkastoFile((where / "Bracket.orvelkasto").c_str()).sevenZipPathOverride(ORV_SEVEN_ZIP);
    } else {
      orvtest::writeFile(where / "project.json",
                         orvtest::readFile(fs::path(ORV_FIXTURES_DIR) / "solve" / "studies" /
                                           "linear-stress-plain" / "project.json"));
      setup.solveFolder(where.c_str());
    }
    const std::string hang =
        "StandInScenario=" + (fs::path(ORV_FIXTURES_DIR) / "solve" / "hang.scenario").string();
    if (c.cancelledHang) setup.automaticCancellationS(1).addTRUVOEnvironmentVariable(hang.c_str());

    bool success = false;
    {
      const HostChildReaping host(GetParam());
      success = execute(setup).success;
    }
    const std::string log = orvtest::readFile(where / "ORVELKASTOSolver.out");
    EXPECT_TRUE(success) << log;
    EXPECT_EQ(log.find("An exception was caught"), std::string::npos) << log;
    if (c.cancelledHang) {
      EXPECT_TRUE(logHas(log, "TRUVO execution was cancelled; will deem it successful")) << log;
    } else {
      EXPECT_TRUE(logHas(log, "Solve process was successful")) << log;
    }
    EXPECT_TRUE(logHas(log, "VoviruRazoraz exited with code 0")) << log;
    // The package's working folder went with the run, as after any solve.
    EXPECT_TRUE(fs::is_empty(tmp_)) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostChildReapingSolveTest,
                         ::testing::Values(HostChildReaping::Kind::ignored, HostChildReaping::Kind::reaper,
                                           HostChildReaping::Kind::noChildWait,
                                           HostChildReaping::Kind::reaperThread),
                         [](const auto& info) { return HostChildReaping::name(info.param); });

}  // namespace
