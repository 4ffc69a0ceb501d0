// Whole solves in a temporary folder that other hosts and users share: a host that dies while its solver
// hangs leaves no process running, and the next solve removes the folders it left there, only those;
// names of this process's isolation folders that another user made first do not keep a solve from
// running. The hosts are the example host, started as a program of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/ORVELKASTOSolver.h"
#include "tests/package/ZipBuilder.h"
#include "tests/support/BackgroundCommand.h"
#include "tests/support/ProcessGroups.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using namespace ORVELKASTOSolver;
using orvtest::BackgroundCommand;
using orvtest::readFile;
using orvtest::waitUntil;
using orvtest::writeFile;

const fs::path kFixtures = ORV_FIXTURES_DIR;

std::string plateProject() {
  return readFile(kFixtures / "solve" / "studies" / "linear-stress-plain" / "project.json");
}

// A package holding the plate study, in the model folder "model".
void writePlatePackage(const fs::path& path) {
  const std::string manifest =
      R"({"name": "ORVELKASTO package manifest", "version": 1,
 "workingModelFormat": {"type": "NeutralACIS", "version": "7"},
 "workingModels": [{"uuid": "9d1e0c57-3b7a-4f7e-a1c2-6e5d4c3b2a10", "folder": "model", "file": "part.zip",
  "pidScheme": "global", "name": "Plate model", "studies": [{"uuid": "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4b01",
  "file": "project.json", "name": "Plate", "type": "LinearStress"}]}]})";
  orvtest::writeZip(path, {{"manifest.json", manifest},
                           {"model/part.zip", orvtest::zipBytes({{"part.sat", "700 0 1 0\n"}}),
                            orvtest::ZipEntry::Method::stored},
                           {"model/project.json", plateProject()}});
}

// A host's end, which a test waits for without a bound of its own: the test's time limit is the bound.
constexpr std::chrono::minutes kHostEnd{5};

// The example host on one package or folder, as a program of its own in a process group of its own, with
// TMPDIR set and its output in `output`; the group is killed at the end. `launcher`, when given, are the
// words of a program that starts the host (the host's path and arguments follow them).
BackgroundCommand startHost(const fs::path& tmp, const fs::path& output,
                            const std::vector<std::string>& arguments,
                            const std::vector<std::string>& launcher = {}) {
  std::vector<std::string> words = launcher;
  words.push_back(std::string(ORV_TOOLS_DIR) + "/orv_example_host");
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::string commandLine;
  for (const std::string& word : words)
    commandLine += (commandLine.empty() ? "" : " ") + orvtest::shellQuoted(word);
  // A sanitizer's SIGSEGV handler would turn a death by the signal into an exit.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  BackgroundCommand::Options options;
  options.ownProcessGroup = true;
  options.environment = {
      "TMPDIR=" + tmp.string(),
      "ASAN_OPTIONS=" + (sanitizer != nullptr ? std::string(sanitizer) + ":" : "") + "handle_segv=0"};
  return BackgroundCommand(commandLine, output, options);
}

class SharedTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Solvers orphaned by a host that died become this process's to reap.
    orvtest::adoptOrphans();
    fs::create_directories(tmp_);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    ::unsetenv("TRUVO_KeepSolutionFolder");
  }

  // Arguments of a host solving `where` (a package, or a folder holding the plate study).
  std::vector<std::string> hostArguments(const fs::path& where, const std::string& scenario,
                                         std::vector<std::string> extra = {}) const {
    std::vector<std::string> arguments = {"--var", "StandInScenario=" + scenario};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(where.string());
    return arguments;
  }
  // A package, or a folder with the plate study, to solve under `name`.
  fs::path solvable(const std::string& name, bool package) const {
    if (package) {
      const fs::path path = temp_ / name / "plate.orvelkasto";
      fs::create_directories(path.parent_path());
      writePlatePackage(path);
      return path;
    }
    writeFile(temp_ / name / "project.json", plateProject());
    return temp_ / name;
  }
  // The study folder of a host's solve once its solver has written `mark` there: the solve folder, or the
  // model folder of a working folder in the temporary folder that is not among `earlier`. Empty when it
  // did not come in time.
  fs::path studyFolderWith(const fs::path& where, const std::string& mark,
                           const std::vector<std::string>& earlier = {}) const {
    fs::path found;
    waitUntil(std::chrono::seconds(60), [&] {
      if (fs::is_directory(where)) {
        if (fs::exists(where / mark)) found = where;
        return !found.empty();
      }
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(tmp_, error)) {
        const bool old = std::count(earlier.begin(), earlier.end(), entry.path().filename()) != 0;
        if (!old && fs::exists(entry.path() / "model" / mark, error)) found = entry.path() / "model";
      }
      return !found.empty();
    });
    return found;
  }
  static pid_t solverPid(const fs::path& studyFolder) {
    for (const std::string& line : orvtest::splitLines(readFile(studyFolder / "transcript.txt"))) {
      if (line.starts_with("pid ")) return std::stoi(line.substr(4));
    }
    return -1;
  }
  // What is in the temporary folder.
  std::vector<std::string> leftInTmp() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A solve of this process in the same temporary folder.
  bool solveHere(const std::string& name) {
    ExecutionSetup setup;
    setup.executableRootFolder(ORV_TOOLS_DIR);
    const fs::path folder = solvable(name, false);
    setup.solveFolder(folder.c_str());
    return execute(setup).success;
  }

  orvtest::TempFolder temp_{"shared-tmp"};
  const fs::path tmp_ = temp_ / "tmp";
  const std::string hung_ = (kFixtures / "solve" / "hung-ignoring-signals.scenario").string();
};

// A host dies while its solver hangs, ignoring the break and terminate: by Ctrl-C (SIGINT to its group;
// the example host's first Ctrl-C cancels the solve, its second ends it), SIGTERM, SIGKILL or a SIGSEGV
// without crash reporting. The solver does not outlive it, and the next
// solve removes the working and isolation folders it left.
TEST_F(SharedTempFolderTest, HostThatDiesTakesItsSolverAndTheNextSolveRemovesWhatItLeft) {
  struct Case {
    const char* what;
    int signal;
    bool toGroup;
    bool package;
  };
  const std::vector<Case> cases = {{"Ctrl-C twice, package", SIGINT, true, true},
                                   {"SIGTERM, folder", SIGTERM, false, false},
                                   {"SIGKILL, package", SIGKILL, false, true},
                                   {"SIGSEGV, folder", SIGSEGV, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path where = solvable(std::string("host-") + std::to_string(c.signal), c.package);
    const std::vector<std::string> earlier = leftInTmp();
    BackgroundCommand host =
        startHost(tmp_, temp_ / (std::to_string(c.signal) + ".out"), hostArguments(where, hung_));
    const fs::path study = studyFolderWith(where, "running", earlier);
    ASSERT_FALSE(study.empty()) << host.output();
    // Ends a solver that outlived its host (and was not reaped), whatever the test found.
    struct SolverGroup {
      pid_t pid;
      ~SolverGroup() {
        if (pid > 0) ::kill(-pid, SIGKILL);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
      }
    } solver{solverPid(study)};
    ASSERT_GT(solver.pid, 0);
    const fs::path isolation = tmp_ / ("ORVELKASTOSolverShared-" + std::to_string(host.pid()) + "-1");
    EXPECT_TRUE(fs::is_directory(isolation));

    if (c.signal == SIGINT) {
      host.signalGroup(SIGINT);
      // The second Ctrl-C must find the default action again, not merge with the first.
      EXPECT_TRUE(host.waitForOutput("cancelling the solve", std::chrono::seconds(20)));
    }
    if (c.toGroup) {
      host.signalGroup(c.signal);
    } else {
      host.signal(c.signal);
    }
    const std::optional<int> status = host.waitStatus(kHostEnd);
    EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal);
    const bool solverEnded = orvtest::groupGone(solver.pid, std::chrono::seconds(20));
    if (solverEnded) solver.pid = -1;
    EXPECT_TRUE(solverEnded) << "the solver outlived its host";
    // Left behind, until the next solve: that of the next host, at last this process's.
    EXPECT_TRUE(fs::is_directory(isolation));
  }
  EXPECT_FALSE(leftInTmp().empty());
  EXPECT_TRUE(solveHere("next"));
  EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

// What a running host holds and what a host kept on purpose stay whatever the next solve does.
TEST_F(SharedTempFolderTest, FoldersOfARunningHostAndFoldersKeptOnPurposeStay) {
  const fs::path release = temp_ / "release";
  std::string scenario = readFile(kFixtures / "solve" / "converging.scenario");
  const std::string breps = "job breps\n";
  scenario.insert(scenario.find(breps) + breps.size(),
                  "file running \"1\"\nwait-for-file \"" + release.string() + "\" 60000\n");
  writeFile(temp_ / "pause.scenario", scenario);

  BackgroundCommand kept =
      startHost(tmp_, temp_ / "kept.out",
                hostArguments(solvable("kept", true), (kFixtures / "solve" / "converging.scenario").string(),
                              {"--var", "KeepSolutionFolder=1"}));
  ASSERT_EQ(kept.wait(kHostEnd), 0) << kept.output();
  const std::vector<std::string> keptFolders = leftInTmp();
  ASSERT_EQ(keptFolders.size(), 2u);  // its working folder and its isolation folder, no lease

  const fs::path running = solvable("running", true);
  BackgroundCommand host =
      startHost(tmp_, temp_ / "running.out", hostArguments(running, (temp_ / "pause.scenario").string()));
  ASSERT_FALSE(studyFolderWith(running, "running", keptFolders).empty()) << host.output();
  const std::vector<std::string> before = leftInTmp();

  EXPECT_TRUE(solveHere("next"));
  EXPECT_EQ(leftInTmp(), before);

  writeFile(release, "go on");
  EXPECT_EQ(host.wait(kHostEnd), 0) << host.output();
  EXPECT_EQ(leftInTmp(), keptFolders);
}

// Two hosts in two PID namespaces that share the temporary folder, both with process id 2, so both
// with the same first isolation folder name: the second host's solve leaves the running first's folder
// alone and takes the next name, and both succeed. The first's solver pauses with a file of its own in
// its temporary folder, which it finds again after the second solve. Both routes.
TEST_F(SharedTempFolderTest, HostsWithOneProcessIdInTwoPidNamespacesKeepTheirOwnIsolationFolders) {
  if (::geteuid() != 0 || std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no PID namespace here (it needs root and unshare)";
  }
  // The host as process 2 of a namespace of its own, with its own /proc as in a container (a
  // sanitizer's leak check lists its threads there): process 1 is the shell that waits for it.
  const std::vector<std::string> asProcessTwo = {
      "/usr/bin/unshare", "--pid", "--fork", "--kill-child", "--mount-proc", "/bin/sh", "-c",
      "\"$@\"; exit $?",  "sh"};
  const fs::path release = temp_ / "release";
  std::string scenario = readFile(kFixtures / "solve" / "converging.scenario");
  const std::string breps = "job breps\n";
  scenario.insert(scenario.find(breps) + breps.size(),
                  "temp-file scratch.dat \"first\"\nfile running \"1\"\nwait-for-file \"" + release.string() +
                      "\" 60000\nwait-for-file \"{tmp}/scratch.dat\" 1000\n");
  writeFile(temp_ / "pause.scenario", scenario);
  const std::string converging = (kFixtures / "solve" / "converging.scenario").string();

  for (const bool package : {false, true}) {
    SCOPED_TRACE(package ? "package" : "folder");
    fs::remove(release);
    const std::string route = package ? "package" : "folder";
    const fs::path firstWhere = solvable("first-" + route, package);
    const fs::path secondWhere = solvable("second-" + route, package);
    BackgroundCommand first =
        startHost(tmp_, temp_ / ("first-" + route + ".out"),
                  hostArguments(firstWhere, (temp_ / "pause.scenario").string()), asProcessTwo);
    ASSERT_FALSE(studyFolderWith(firstWhere, "running").empty()) << first.output();
    const fs::path shared = tmp_ / "ORVELKASTOSolverShared-2-1";
    ASSERT_EQ(readFile(shared / "scratch.dat"), "first") << "the first host is not process 2";

    BackgroundCommand second = startHost(tmp_, temp_ / ("second-" + route + ".out"),
                                         hostArguments(secondWhere, converging), asProcessTwo);
    EXPECT_EQ(second.wait(kHostEnd), 0) << second.output();
    const fs::path secondLog = (package ? secondWhere.parent_path() : secondWhere) / "ORVELKASTOSolver.out";
    EXPECT_NE(readFile(secondLog).find("Solve process was successful"), std::string::npos);
    EXPECT_EQ(readFile(secondLog).find("Cleaning up old TRUVO isolation TEMP folder"), std::string::npos);
    EXPECT_EQ(readFile(shared / "scratch.dat"), "first");

    writeFile(release, "go on");
    EXPECT_EQ(first.wait(kHostEnd), 0) << first.output();
    const fs::path firstLog = (package ? firstWhere.parent_path() : firstWhere) / "ORVELKASTOSolver.out";
    EXPECT_NE(readFile(firstLog).find("Solve process was successful"), std::string::npos);
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
  }
}

// Another user makes this process's next isolation folder names first: they are skipped, on both routes.
TEST_F(SharedTempFolderTest, IsolationNamesHeldByAnotherUserDoNotKeepASolveFromRunning) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a folder of another owner needs root";
  std::vector<fs::path> planted;
  for (int n = 1; n <= 10; ++n) {
    planted.push_back(tmp_ /
                      ("ORVELKASTOSolverShared-" + std::to_string(::getpid()) + "-" + std::to_string(n)));
    fs::create_directory(planted.back());
    ASSERT_EQ(::chown(planted.back().c_str(), 65534, 65534), 0);
  }
  EXPECT_TRUE(solveHere("folder"));
  ExecutionSetup setup;
  setup.executableRootFolder(ORV_TOOLS_DIR);
  const fs::path package = solvable("package", true);
  setup.orvelkastoFile(package.c_str());
  EXPECT_TRUE(execute(setup).success);
  std::vector<std::string> expected;
  for (const fs::path& folder : planted) expected.push_back(folder.filename());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(leftInTmp(), expected);
}

}  // namespace
