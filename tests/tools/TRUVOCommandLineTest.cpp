// The stand-in solver program as a solve uses it: one scenario for all runs of a work folder, divided by
// job and run number, and the built-in scenario of a successful solve when no scenario is given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>

#include "Solver/InterruptionMonitor.h"
#include "Solver/SolverTRUVOEventListener.h"
#include "Solver/TRUVOExecutor.h"
#include "diagnostics/Log.h"
#include "package/TRUVOSummaryFile.h"
#include "package/Xml.h"
#include "tests/Solver/RecordingEvents.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

using orvtest::splitLines;

class TRUVOCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before TMPDIR names it, since setenv does not check the path.
    fs::create_directories(temp_ / "tmp");
    fs::create_directories(work_);
    ::setenv("TMPDIR", (temp_ / "tmp").c_str(), 1);
    // Opened anew for each test in that test's own folder, and closed again in TearDown while
    // temp_ still exists.
    openLogFile(temp_.path(), false);
  }
  void TearDown() override { closeLogFile(); }

  // Two views of one run: the text that the program printed, and the events that reached the
  // host's listener because of it.
  struct Outcome {
    int exitCode;
    std::vector<std::string> console;  // the run's console lines without their time stamps
    // Each event as RecordingEvents writes it down, for example "setPercent 100".
    std::vector<std::string> calls;
  };
  // One run of `jobType`; an empty scenario path plays the built-in scenario.
  Outcome runJob(TRUVOExecutor::JobType jobType, const fs::path& scenario, int cancelAfter = 0) {
    std::vector<std::string> variables;
    // Without this variable the program falls back to its built-in scenario, so an empty path must
    // add nothing rather than an empty value.
    if (!scenario.empty()) variables.push_back("TRUVO_StandInScenario=" + scenario.string());
    // The executor takes work_ as it stands at the call, which lets a test point the fixture at
    // another folder between runs.
    TRUVOExecutor executor(TRUVOExecutor::Options(jobType, ORV_TOOLS_DIR, work_, variables,
                                                  "0b7c3e1e-5a8d-4f5e-9c51-2f1d8e7a6b40", false, false),
                           &monitor_);
    orvtest::RecordingEvents events;
    // Zero is the value for runs that are not to be cancelled; the cancel scenario passes 3 and
    // finds that number again in the transcript.
    events.cancelAfter = cancelAfter;
    executor.run(events);
    Outcome outcome{executor.exitCode(), {}, events.calls()};
    // Turns "[2024-01-02T03:04:05Z] all" into "all". The space is optional, so a line that holds
    // just a stamp becomes empty.
    const std::regex stamp(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] ?)");
    for (const std::string& line : splitLines(orvtest::readFile(executor.stdoutStderrPath()))) {
      const std::string text = std::regex_replace(line, stamp, "");
      // Blank lines are dropped, so the expected lists name just the lines that carry text.
      if (!text.empty()) outcome.console.push_back(text);
    }
    return outcome;
  }

  // Must stay ahead of work_, whose initializer uses it: members are initialized in the order of
  // their declaration.
  orvtest::TempFolder temp_{"standin"};
  fs::path work_ = temp_ / "work";
  // Shared by every executor of a test, including those that are made only to read files.
  InterruptionMonitor monitor_;
};

// Plays one scenario seven times in the same folder. The lines "all" and "again" appear in every
// run, while those between them depend on the job and on how often it has run before.
TEST_F(TRUVOCommandLineTest, SectionsPlayByJobAndRunNumber) {
  const fs::path scenario = fs::path(ORV_FIXTURES_DIR) / "solver" / "multi-run.scenario";
  orvtest::writeFile(work_ / "project.json", "{\"study\": 1}");
  struct Case {
    TRUVOExecutor::JobType jobType;
    int exitCode;
    std::vector<std::string> console;
  };
  // The order matters, because a job's run number is the count of its earlier runs in work_ plus
  // one. The three RefineResults entries are thus runs 1, 2 and 3: the first shares its section
  // with Results, the second exits with 4, and the third matches no section of its own.
  const std::vector<Case> runs = {
      {TRUVOExecutor::Breps, 0, {"all", "again"}},
      {TRUVOExecutor::Meshes, 0, {"all", "meshes", "again"}},
      {TRUVOExecutor::Results, 0, {"all", "results or first refine", "again"}},
      {TRUVOExecutor::RefineResults, 0, {"all", "results or first refine", "again"}},
      {TRUVOExecutor::RefineResults, 4, {"all", "second refine", "again"}},
      {TRUVOExecutor::RefineResults, 0, {"all", "again"}},
      {TRUVOExecutor::Meshes, 0, {"all", "meshes", "again"}},
  };
  for (std::size_t k = 0; k < runs.size(); ++k) {
    SCOPED_TRACE(k);
    const Outcome outcome = runJob(runs[k].jobType, scenario);
    EXPECT_EQ(outcome.exitCode, runs[k].exitCode);
    EXPECT_EQ(outcome.console, runs[k].console);
  }
  // The copy under trvResults must hold exactly the bytes written at the start of the test.
  EXPECT_EQ(orvtest::readFile(work_ / "trvResults" / "project.json"), "{\"study\": 1}");
  // One line per job name in alphabetical order, with its count. The counts add up to the seven
  // runs above: 1 + 2 + 3 + 1.
  EXPECT_EQ(orvtest::readFile(work_ / ".TRUVOCommandLine-runs"),
            "breps 1\nmeshes 2\nrefineresults 3\nresults 1\n");

  // Every run appended to the one transcript: its job, its number among that job's runs, its exit code.
  std::vector<std::string> summary;
  // Keeps the three kinds of line that identify a run and leaves out whatever else the transcript
  // records.
  for (const std::string& line : splitLines(orvtest::readFile(work_ / "transcript.txt"))) {
    if (line.starts_with("job ") || line.starts_with("run ") || line.starts_with("exit "))
      summary.push_back(line);
  }
  // Results and RefineResults are counted apart, so both start at run 1 although they play the
  // same section.
  EXPECT_EQ(summary, (std::vector<std::string>{
                         "job breps",         "run 1", "exit 0", "job meshes",        "run 1", "exit 0",
                         "job results",       "run 1", "exit 0", "job refineresults", "run 1", "exit 0",
                         "job refineresults", "run 2", "exit 4", "job refineresults", "run 3", "exit 0",
                         "job meshes",        "run 2", "exit 0"}));

  // "transcript" still starts the file afresh.
  runJob(TRUVOExecutor::Results, fs::path(ORV_FIXTURES_DIR) / "solver" / "silent.scenario");
  const auto last = splitLines(orvtest::readFile(work_ / "transcript.txt"));
  // Eight runs have been made by now, yet a single "job" line is left, that of the last run.
  EXPECT_EQ(
      std::count_if(last.begin(), last.end(), [](const std::string& l) { return l.starts_with("job "); }), 1);
  // Starting the transcript afresh does not reset the counts: this is the second Results run in
  // work_, after the one in the table.
  EXPECT_THAT(last, Contains("run 2"));
}

// A malformed "job" line or a failed copy stops the program with its own exit code and a reason.
TEST_F(TRUVOCommandLineTest, ScenarioFaultsEndTheRunWithAReason) {
  struct Case {
    const char* scenario;
    const char* reason;
  };
  // All cases run the Meshes job, but "job mesh" must still be refused: a misspelt name is an
  // error, not a section that never matches.
  const std::vector<Case> cases = {
      {"job mesh\nstdout x\n", "unknown job mesh"},
      {"job meshes#\n", "bad run number in meshes#"},
      {"job meshes#two\n", "bad run number in meshes#two"},
      {"job\n", "job line without a name"},
      {"copy absent.json trvResults/project.json\n", "cannot copy absent.json to trvResults/project.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    // Overwritten for each case and kept outside work_, so it is not among the files of the solve.
    orvtest::writeFile(temp_ / "fault.scenario", c.scenario);
    const Outcome outcome = runJob(TRUVOExecutor::Meshes, temp_ / "fault.scenario");
    // The same exit code for every fault, so the reason text is what tells them apart.
    EXPECT_EQ(outcome.exitCode, 70);
    // An assertion rather than an expectation, because front() on an empty vector is undefined.
    ASSERT_FALSE(outcome.console.empty());
    // The reason has to be the first line. In the first case this also shows that "x" was not
    // printed before the fault.
    EXPECT_THAT(outcome.console.front(), HasSubstr(c.reason));
  }
}

// Without a scenario every job of a solve succeeds, reports like a solver and leaves its files.
TEST_F(TRUVOCommandLineTest, BuiltInScenarioIsASuccessfulSolve) {
  // The Results job is expected to leave a copy of this file in trvResults, compared further down.
  orvtest::writeFile(work_ / "project.json", "{\"study\": 2}");
  // Built from the listener's own constant, so the expected text follows a change of that number.
  const std::string handshake = "handshake " + std::to_string(SolverTRUVOEventListener::kHandshakeConstant) +
                                " 1 TRUVOCommandLine stand-in";

  Outcome breps = runJob(TRUVOExecutor::Breps, {});
  EXPECT_EQ(breps.exitCode, 0);
  // IsSupersetOf ignores the order and any further events, so the built-in scenario may report
  // more than is listed.
  EXPECT_THAT(breps.calls, IsSupersetOf({handshake, std::string("setTopText Computing geometry..."),
                                         std::string("setPercent 100")}));
  EXPECT_THAT(breps.calls, Contains(HasSubstr("log 0 Geometry regularized")));

  Outcome contacts = runJob(TRUVOExecutor::Contacts, {});
  EXPECT_EQ(contacts.exitCode, 0);
  EXPECT_THAT(contacts.calls, Contains("setTopText <message code=\"4500\"/>"));

  Outcome meshes = runJob(TRUVOExecutor::Meshes, {});
  EXPECT_EQ(meshes.exitCode, 0);
  EXPECT_THAT(meshes.calls, IsSupersetOf({std::string("setTopText <message code=\"4502\"/>"),
                                          std::string("meshingStatistics base 1520 6304"),
                                          std::string("meshingStatistics solver 1520 6304")}));
  EXPECT_THAT(meshes.console, Contains("AutoMesh final status: success for body 1"));
  // Never run: it serves only to read the files that the other executors left in work_.
  TRUVOExecutor reader(
      TRUVOExecutor::Options(TRUVOExecutor::Results, ORV_TOOLS_DIR, work_, {}, "x", false, false), &monitor_);
  auto mesh = reader.readMeshManifests();
  // Stops the test here, since the next lines dereference the optional.
  ASSERT_TRUE(mesh.has_value());
  EXPECT_EQ(mesh->elements, 6304);
  EXPECT_EQ(mesh->nodes, 1520);
  // The summary belongs to the Results job, so meshing must not leave one already.
  EXPECT_FALSE(fs::exists(work_ / "summary.xml"));

  Outcome results = runJob(TRUVOExecutor::Results, {});
  EXPECT_EQ(results.exitCode, 0);
  EXPECT_THAT(results.calls, IsSupersetOf({std::string("setTopText <message code=\"4503\"/>"),
                                           std::string("log 208 4560"), std::string("setPercent 100")}));
  {
    Xml::PlatformScope xml;
    TRUVOSummaryFile summary;
    summary.read(work_ / "summary.xml");
    EXPECT_FALSE(summary.hasConvergenceData());
    EXPECT_TRUE(summary.findResultComponent(1).has_value());
  }
  const auto files = reader.collectOutputFiles(1);
  ASSERT_TRUE(files.has_value());
  std::vector<std::string> known;
  // The container's iteration order is kept, and ElementsAre below compares both order and
  // completeness.
  for (const auto& [name, entry] : files->files) known.push_back(name.string());
  // The folder "volume" counts as one entry; its contents are checked one by one below.
  EXPECT_THAT(known, ElementsAre("Solver.log", "summary.xml", "volume"));
  for (const char* name : {"meshManifest.xml", "result1.res_light", "resultManifest.xml"})
    EXPECT_TRUE(fs::exists(work_ / "volume" / name)) << name;
  EXPECT_EQ(orvtest::readFile(work_ / "trvResults" / "project.json"), "{\"study\": 2}");
  const auto trv = reader.trvResultFiles();
  ASSERT_TRUE(trv.has_value());
  EXPECT_EQ(trv->files.size(), 2u);
  // The keys are full paths below work_, not bare file names.
  EXPECT_EQ(trv->files.count(work_ / "trvResults" / "results.trv"), 1u);

  // A refinement step remeshes finer and solves again.
  Outcome refine = runJob(TRUVOExecutor::RefineResults, {});
  EXPECT_EQ(refine.exitCode, 0);
  EXPECT_THAT(refine.calls, IsSupersetOf({std::string("setTopText <message code=\"4504\"/>"),
                                          std::string("setTopText <message code=\"4505\"/>"),
                                          std::string("setTopText <message code=\"4503\"/>")}));
  mesh = reader.readMeshManifests();
  ASSERT_TRUE(mesh.has_value());
  // Only the direction is fixed: the refined mesh must have more elements than the 6304 of the
  // first one.
  EXPECT_GT(mesh->elements, 6304);
}

// The scenarios of whole solves, each played job by job as a solve runs it (the hanging regularization
// aside): the exit codes and the files that the solve tests rely on.
TEST_F(TRUVOCommandLineTest, SolveScenariosPlayTheirRuns) {
  using Check = std::function<void()>;
  struct Run {
    TRUVOExecutor::JobType jobType;
    int exitCode;
  };
  struct Case {
    const char* scenario;
    std::vector<Run> runs;
    Check check;
  };
  constexpr TRUVOExecutor::JobType B = TRUVOExecutor::Breps, C = TRUVOExecutor::Contacts,
                                   M = TRUVOExecutor::Meshes, R = TRUVOExecutor::Results,
                                   F = TRUVOExecutor::RefineResults;
  // Lives for the whole test, because the checks parse XML through the summary lambda in each case
  // that asks for it.
  Xml::PlatformScope xml;
  // Captures by reference, so it reads from the work_ of the case at hand, not from the folder
  // that was set when the lambda was made.
  auto summary = [&] {
    TRUVOSummaryFile file;
    file.read(work_ / "summary.xml");
    return file;
  };
  auto meshElements = [&] {
    const auto counts =
        TRUVOExecutor(TRUVOExecutor::Options(M, ORV_TOOLS_DIR, work_, {}, "x", false, false), &monitor_)
            .readMeshManifests();
    // -1 stands for a folder without readable mesh counts, which is what the failed meshing
    // expects.
    return counts ? counts->elements : -1;
  };
  auto successfulRunFiles = [&] {
    for (const char* name :
         {"summary.xml", "Solver.log", "volume/meshManifest.xml", "volume/result1.res_light",
          "volume/resultManifest.xml", "trvResults/project.json", "trvResults/results.trv"})
      EXPECT_TRUE(fs::exists(work_ / name)) << name;
  };
  // An ASSERT in a check returns from that lambda alone, so a failed case does not keep the later
  // ones from running.
  const std::vector<Case> cases = {
      {"converging.scenario",
       {{B, 0}, {C, 0}, {M, 0}, {R, 0}},
       [&] {
         successfulRunFiles();
         const TRUVOSummaryFile s = summary();
         ASSERT_TRUE(s.hasConvergenceData());
         EXPECT_EQ(s.block().columnIds(), (std::vector<std::uint32_t>{1, 2}));
         EXPECT_EQ(s.block().rowCount(), 2u);
       }},
      {"no-convergence.scenario",
       {{B, 0}, {M, 0}, {R, 0}, {F, 0}, {F, 0}},
       [&] {
         successfulRunFiles();
         const TRUVOSummaryFile s = summary();
         ASSERT_TRUE(s.hasConvergenceData());
         // row(1) is the second row, as rows count from zero.
         EXPECT_EQ(s.block().row(1), (std::vector<double>{400, 0.008}));
         // The count after both refinement runs, four times the 6304 elements of the built-in
         // mesh.
         EXPECT_EQ(meshElements(), 25216);
       }},
      {"modal-fewer-modes.scenario",
       {{B, 0}, {M, 0}, {R, 0}},
       [&] {
         successfulRunFiles();
         const TRUVOSummaryFile s = summary();
         EXPECT_EQ(s.resultType(), 1);
         EXPECT_FALSE(s.targetResultComponent().has_value());
         EXPECT_EQ(s.block().columnCount(), 5u);
       }},
      {"mesh-fail.scenario",
       {{B, 0}, {C, 0}, {M, 0}},
       [&] {
         // The mesher fails here with exit code 0, so the failure shows in these files and not in
         // the code.
         for (const char* name : {"meshFail.xml", "Solver.log", "summary.xml", "volume/a.res_light",
                                  "volume/resultManifest.xml", "volume/mesh.dat", "trvResults/part.trv"})
           EXPECT_TRUE(fs::exists(work_ / name)) << name;
         EXPECT_EQ(meshElements(), -1);
       }},
      {"mesh-error-exit.scenario",
       {{B, 0}, {M, 3}},
       [&] {
         // The reverse of the case before: exit code 3 is the sign of failure, with no error file
         // beside it.
         EXPECT_FALSE(fs::exists(work_ / "meshFail.xml"));
         EXPECT_FALSE(fs::exists(work_ / "truvoErrors.xml"));
       }},
      {"job-size-refusal.scenario", {{B, 0}, {M, 0}}, [&] { EXPECT_EQ(meshElements(), 2000000000); }},
      {"cancel-during-meshing.scenario",
       {{B, 0}, {M, 0}},
       [&] {
         // The 3 matches the cancelAfter value that the loop below passes for this scenario.
         EXPECT_THAT(splitLines(orvtest::readFile(work_ / "transcript.txt")),
                     Contains("cancel acknowledged after 3 polls"));
       }},
      {"silent.scenario", {{B, 0}, {M, 0}, {R, 0}}, successfulRunFiles},
      {"hang.scenario", {{C, 0}, {M, 0}, {R, 0}}, [] {}},
      {"mesher-stats.scenario", {{B, 0}, {M, 0}, {R, 0}}, successfulRunFiles},
  };
  const fs::path base = temp_ / "solves";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    // A fresh folder per scenario makes run numbers start at 1 again and keeps the transcripts
    // apart.
    work_ = base / c.scenario;
    fs::create_directories(work_);
    orvtest::writeFile(work_ / "project.json", "{}");
    std::vector<std::string> jobs;
    for (const Run& r : c.runs) {
      const Outcome outcome = runJob(r.jobType, fs::path(ORV_FIXTURES_DIR) / "solve" / c.scenario,
                                     c.scenario == std::string("cancel-during-meshing.scenario") ? 3 : 0);
      EXPECT_EQ(outcome.exitCode, r.exitCode) << r.jobType;
      // Success without a single event: the exit code and the files are all that this run offers.
      if (c.scenario == std::string("silent.scenario") && r.jobType == R) {
        EXPECT_TRUE(outcome.calls.empty());
      }
    }
    // Called once all runs are done, so the checks see the final state of the folder.
    c.check();
    // Every run appended its job to the one transcript.
    std::size_t jobLines = 0;
    // The bool adds 0 or 1 to the count.
    for (const std::string& line : splitLines(orvtest::readFile(work_ / "transcript.txt")))
      jobLines += line.starts_with("job ");
    EXPECT_EQ(jobLines, c.runs.size());
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
