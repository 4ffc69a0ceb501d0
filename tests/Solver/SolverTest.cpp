// Whole solves with the stand-in solver program: the phase sequence, failed and refused meshing,
// cancellation, the concatenated solver output, keep-alive notices and the thread of every job-manager
// call.
#include "Solver/Solver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/writer.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <mutex>
#include <regex>

#include "Solver/AnalyticsFailurePhase.h"
#include "Solver/TimeTicks.h"
#include "api/TRUVOProgressReport.h"
#include "diagnostics/CrashReporter.h"
#include "diagnostics/TemporaryFiles.h"
#include "diagnostics/Uuid.h"
#include "package/MessageFile.h"
#include "tests/Solver/SolverTestSupport.h"

namespace orvtest {
namespace {

using ORVELKASTOSolver::Analytics;
using ORVELKASTOSolver::AnalyticsFailurePhase;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using SolverTest = SolveTest;

// The solver fails in meshing but leaves its failure files, so solve() returns false without
// throwing. The test then follows that failure through the places it must reach: the job list, the
// log dump, the two archives and the analytics summary.
TEST_F(SolverTest, FailedMeshingWritesTheDumpAndPacksWithoutTheSolveFiles) {
  useStudy("linear-stress-plain");
  useJobManager();
  const Outcome outcome = solve(kSolveFixtures / "mesh-fail.scenario", kPlainId, true);

  EXPECT_EQ(outcome.exception, "");
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.errorMessage, "An error occurred during the meshing phase.");
  // ElementsAre compares the whole list in order, so this also proves that no results job was
  // started after the failed meshing.
  EXPECT_THAT(jobs(), ElementsAre("breps", "contacts", "meshes"));

  const std::vector<std::string> log = logLines();
  EXPECT_TRUE(containsLine(log, "] Meshing failed and meshing failure file exists"))
      << readFile(temp_ / "log" / "ORVELKASTOSolver.out");
  EXPECT_TRUE(containsLine(log, "] Body failure count: 1"));
  EXPECT_TRUE(containsLine(log, "] " + std::string(60, '*')));
  EXPECT_TRUE(containsLine(log, "] ORVELKASTOSolver-messages.json dump for error diagnostics"));
  EXPECT_TRUE(containsLine(log, "] TRUVO-stdoutstderr.out dump for error diagnostics"));
  EXPECT_TRUE(containsLine(log, "] final status: failure for body 1"));
  // The solver's error reaches the dump as the first line of its message text.
  const std::vector<std::string> texts = messageTexts();
  // This must be an ASSERT: calling front() on an empty vector below would be undefined behaviour.
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(containsLine(log, "] " + splitLines(texts.front()).front()));

  EXPECT_EQ(outcome.volumeZip, solve_ / "volume.zip");
  // The match is exact, so the archive holds the solver's own failure file and the mesh and
  // nothing else, not even a truvoErrors.xml.
  EXPECT_THAT(zipEntries(solve_ / "volume.zip"), ElementsAre("meshFail.xml", "volume/mesh.dat"));
  EXPECT_EQ(outcome.geometryZip, solve_ / "geometry.zip");
  EXPECT_THAT(zipEntries(solve_ / "geometry.zip"), ElementsAre("part.trv"));
  EXPECT_TRUE(fs::exists(study_ / "trvResults" / "part.trv"));  // nothing moves after a failure

  const Json::Value summary = analyticsSummary();
  EXPECT_EQ(summary["failurePhase"].asString(), "meshing");
  // Two archives are packed, but the reported upload size is that of geometry.zip alone.
  EXPECT_EQ(summary["uploadedResultSize"].asUInt64(), fs::file_size(solve_ / "geometry.zip"));
  EXPECT_EQ(manager_.offThread, 0);
}

// Here meshing fails and leaves no description of its own. The solve fills the gap by writing
// truvoErrors.xml itself, with code 500 and a general text.
TEST_F(SolverTest, MeshingThatFailsWithoutFilesLeavesAnUnknownMeshingError) {
  useStudy("linear-stress-plain");
  const Outcome outcome = solve(kSolveFixtures / "mesh-error-exit.scenario", kPlainId, false);

  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.errorMessage, "An error occurred during the meshing phase.");
  const std::string errors = readFile(study_ / "truvoErrors.xml");
  EXPECT_THAT(errors, HasSubstr("500"));
  EXPECT_THAT(errors, HasSubstr("Unknown meshing error"));
  EXPECT_THAT(jobs(), ElementsAre("breps", "contacts", "meshes"));
  EXPECT_TRUE(outcome.volumeZip.empty());
}

// The refusal comes after a meshing run that worked. It ends the solve with the same error message
// as a meshing failure, so only the analytics phase, jobLimiter, tells the two apart.
TEST_F(SolverTest, JobSizeRefusalEndsTheSolveAfterMeshing) {
  useStudy("linear-stress-plain");
  const Outcome outcome = solve(kSolveFixtures / "job-size-refusal.scenario", kPlainId, true);

  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.errorMessage, "An error occurred during the meshing phase.");
  EXPECT_EQ(Analytics::instance().failurePhase(), AnalyticsFailurePhase::jobLimiter);
  EXPECT_THAT(jobs(), ElementsAre("breps", "contacts", "meshes"));

  bool refusal = false;
  for (const Json::Value& entry : messageEntries()) {
    // Type and text must match in the same entry; the limit text in an entry of another type would
    // not count as the refusal.
    if (entry["type"].asString() == "error" &&
        entry["text"].asString().find("The current maximum mesh size of") != std::string::npos) {
      refusal = true;
    }
  }
  EXPECT_TRUE(refusal) << readFile(solve_ / "ORVELKASTOSolver-messages.json");
  EXPECT_TRUE(containsLine(logLines(), "] The current maximum mesh size of"));
  // The meshing itself succeeded: no meshing error is made up for the packed outputs.
  EXPECT_FALSE(fs::exists(study_ / "truvoErrors.xml")) << readFile(study_ / "truvoErrors.xml");
  EXPECT_EQ(outcome.volumeZip, solve_ / "volume.zip");
  // Packing must not make up the unknown meshing error either, so the archive is checked as well
  // as the study folder.
  EXPECT_THAT(zipEntries(solve_ / "volume.zip"), Not(Contains("truvoErrors.xml")));
}

TEST_F(SolverTest, CancelledDuringMeshingCountsAsSuccessAndPacksNothing) {
  useStudy("linear-stress-plain");
  // solve() blocks this thread, so the interruption has to come from another one, started
  // beforehand. It waits for the meshes job in the transcript, which makes sure the cancellation
  // lands in that phase and not earlier.
  std::thread interrupter = interruptWhenTranscriptShows("job meshes");
  const Outcome outcome = solve(kSolveFixtures / "cancel-during-meshing.scenario", kPlainId, true);
  // A std::thread that is still joinable when destroyed terminates the process, so the join comes
  // before any check.
  interrupter.join();

  EXPECT_EQ(outcome.exception, "");
  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(outcome.errorMessage, "");
  EXPECT_THAT(jobs(), ElementsAre("breps", "contacts", "meshes"));
  EXPECT_TRUE(outcome.volumeZip.empty());
  EXPECT_TRUE(outcome.geometryZip.empty());
  // The archives were asked for, as in the failed meshing test, yet a cancelled solve leaves none
  // on disk, although its result is true.
  EXPECT_FALSE(fs::exists(solve_ / "volume.zip"));
  EXPECT_TRUE(containsLine(logLines(), "] TRUVO execution was cancelled; will deem it successful"));
}

// The interruption arrives in the very first job. The transcript then shows only breps, and the
// log has no line for the contacts phase, so the next phase was not even announced.
TEST_F(SolverTest, InterruptionDuringRegularizationRunsNothingFurther) {
  useStudy("linear-stress-plain");
  std::thread interrupter = interruptWhenTranscriptShows("job breps");
  const Outcome outcome = solve(kSolveFixtures / "hang.scenario", kPlainId, true);
  interrupter.join();

  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(outcome.errorMessage, "");
  EXPECT_THAT(jobs(), ElementsAre("breps"));
  EXPECT_TRUE(outcome.volumeZip.empty());
  const std::vector<std::string> log = logLines();
  EXPECT_TRUE(containsLine(log, "] TRUVO execution was cancelled; will deem it successful"));
  EXPECT_FALSE(containsLine(log, "Contacts phase"));
}

TEST_F(SolverTest, ThreeNewlinesSeparateTheOutputsOfTwoRuns) {
  useStudy("linear-stress-plain");
  const Outcome outcome = solve(writeScenario(scenarioText({})), kPlainId, false);
  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(outcome.truvoOutput, solve_ / "TRUVO-stdoutstderr.out");

  // Each run's console copy ends in one newline and begins with a time prefix, so the runs are split
  // where three newlines meet the next prefix.
  const std::string text = readFile(solve_ / "TRUVO-stdoutstderr.out");
  std::vector<std::string> runs;
  std::size_t start = 0;
  // The match takes the last three newlines before a prefix, so a run keeps its own final newline.
  // For "a", four newlines and "[b", the match is at index 2, the piece is "a" with one newline,
  // and start becomes 5, the position of the bracket.
  for (auto at = text.find("\n\n\n[", start); at != std::string::npos; at = text.find("\n\n\n[", start)) {
    runs.push_back(text.substr(start, at - start));
    start = at + 3;
  }
  runs.push_back(text.substr(start));
  // The four runs are breps, contacts, meshes and results. The count is asserted because runs[0]
  // to runs[2] are indexed below.
  ASSERT_EQ(runs.size(), 4u) << text;
  // The last run's copy is still in the work folder: every run's part has its form.
  EXPECT_EQ(runs.back(), readFile(study_ / "stdout-stderr.txt"));
  // The time prefixes differ from run to run, so they are stripped before the texts are compared.
  const std::regex prefix(R"(\[[0-9T:Z-]+\] )");
  const std::string form = std::regex_replace(runs.back(), prefix, "");
  const char* names[] = {"breps", "contacts", "meshes"};
  for (std::size_t i = 0; i < 3; ++i) {
    std::string expected = form;
    // The last run's text serves as the template: its first "results", 7 characters long, is
    // swapped for the name of the earlier job. If the word were absent, find would give npos and
    // replace would throw.
    expected.replace(expected.find("results"), 7, names[i]);
    EXPECT_EQ(std::regex_replace(runs[i], prefix, ""), expected) << i;
  }
}

TEST_F(SolverTest, KeepAliveReachesTheJobManagerDuringASilentRun) {
  useStudy("linear-stress-plain");
  useJobManager();
  // A tenth of a second between notices lets a short silent run produce several. The interval has
  // to be set before the solve starts.
  ORVELKASTOSolver::Solver::setKeepAliveIntervalForTesting(ORVELKASTOSolver::kTicksPerSecond / 10);
  const Outcome outcome = solve(kSolveFixtures / "silent.scenario", kPlainId, false);
  EXPECT_TRUE(outcome.result);

  // The final notice follows the last progress (100 % of 5..95); keep-alives come before it.
  const std::vector<std::string> calls = manager_.calls();
  // The search runs backwards and finds the last "setProgress 95". That value is the end of the
  // range: 5 plus 100 % of the 90 between 5 and 95.
  const auto last = std::find(calls.rbegin(), calls.rend(), "setProgress 95");
  ASSERT_NE(last, calls.rend());
  // On reverse iterators, last + 1 up to rend() covers the calls made before that progress, so the
  // final notice at the end of the list is not counted as a keep-alive.
  const long keepAlives = std::count(last + 1, calls.rend(), "resultsAvailable false");
  EXPECT_GE(keepAlives, 5) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls.back(), "resultsAvailable false");
  EXPECT_EQ(manager_.offThread, 0);
}

// A refining solve goes through more runs than a plain one, which gives more chances for a call
// from the wrong thread. The progress checks make sure the manager really was called throughout,
// so that a zero count means something.
TEST_F(SolverTest, EveryJobManagerCallOfARefiningSolveIsOnTheSolveThread) {
  useStudy("linear-stress");
  useJobManager();
  const Outcome outcome = solve(kSolveFixtures / "no-convergence.scenario", kLinearStressId, true);
  EXPECT_TRUE(outcome.result);
  const std::vector<std::string> calls = manager_.calls();
  EXPECT_THAT(calls, Contains("setProgress 5"));
  EXPECT_THAT(calls, Contains("setProgress 95"));
  EXPECT_GT(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) { return call.starts_with("setProgress"); }),
            4);
  EXPECT_EQ(manager_.offThread, 0);
}

// The volume mesher follows one exact solver variable.
TEST_F(SolverTest, MesherFollowsTheVolumeMeshModeVariable) {
  struct Case {
    std::string variable;
    std::string mesher;
  };
  // Only the exact name with the exact value 1 selects RQX. The lower-case spelling shows that
  // case matters, and the value 10 shows that a matching beginning is not enough.
  for (const Case& c : {Case{"TRUVO_VolMeshMode=1", "RQX"}, Case{"TRUVO_VolMeshMode=2", "ZELM"},
                        Case{"TRUVO_volmeshmode=1", "ZELM"}, Case{"TRUVO_VolMeshMode=10", "ZELM"}}) {
    useJobManager();
    {
      // No solve is run: the solver is only built and destroyed. The inner block makes sure its
      // destructor has finished before the summary is read.
      ORVELKASTOSolver::Solver solver(ORV_TOOLS_DIR, study_, solve_, {c.variable}, kPlainId, {5, 95}, true,
                                      false, false, false, nullptr, nullptr);
    }
    EXPECT_EQ(analyticsSummary()["mesher"].asString(), c.mesher) << c.variable;
    // Clearing the recorded calls keeps the next case from reading this case's summary.
    manager_.clear();
  }
}

// A phase before the solve that fails ends the solve under its own name: its error message and analytics
// failure phase, and no later job runs.
TEST_F(SolverTest, EachPhaseThatFailsEndsTheSolveUnderItsOwnName) {
  struct Case {
    const char* job;
    const char* errorMessage;
    const char* failurePhase;
    // The complete list of jobs expected in the transcript, ending with the one that fails.
    std::vector<std::string> jobs;
  };
  const Case cases[] = {
      {"breps", "An error occurred during the regularization phase.", "regularization", {"breps"}},
      {"contacts",
       "An error occurred during the contacts phase.",
       "contactGeneration",
       {"breps", "contacts"}},
      {"meshes", "An error occurred during the meshing phase.", "meshing", {"breps", "contacts", "meshes"}},
  };
  useStudy("linear-stress-plain");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    // The scenario appends to the transcript, so without this removal jobs() would also list the
    // runs of the previous case.
    fs::remove(study_ / "transcript.txt");
    useJobManager();
    const Outcome outcome =
        solve(writeScenario("transcript-append transcript.txt\njob " + std::string(c.job) + "\nexit 3\n"),
              kPlainId, false);
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.errorMessage, c.errorMessage);
    EXPECT_THAT(jobs(), ElementsAreArray(c.jobs));
    EXPECT_EQ(analyticsSummary()["failurePhase"].asString(), c.failurePhase);
    manager_.clear();
  }
}

// A solver that leaves more replies unread than the library keeps fails its phase even though it ends
// with exit code 0: the library failed the run, and the log says why.
TEST_F(SolverTest, AMeshingRunThatDoesNotReadItsRepliesFailsThePhaseWhateverItsExitCode) {
  useStudy("linear-stress-plain");
  // The meshes script asks 131072 queries without reading a reply, 128 times the 1024 that may
  // wait, so the limit is certainly crossed.
  ScenarioParts parts;
  // It sees the library's stop through to its own end.
  parts.meshes = "ignore-break\nignore-terminate\nqueries-unread 131072\n";
  const Outcome outcome = solve(writeScenario(scenarioText(parts)), kPlainId, false);
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.errorMessage, "An error occurred during the meshing phase.");
  EXPECT_THAT(jobs(), ElementsAre("breps", "contacts", "meshes"));
  // The transcript shows that the program reached its own end with code 0. The failure can
  // therefore only come from the unread replies, not from the exit code.
  EXPECT_TRUE(containsLine(splitLines(readFile(study_ / "transcript.txt")), "exit 0"));
  const std::vector<std::string> log = logLines();
  EXPECT_TRUE(containsLine(log,
                           "] The solver does not read its replies: more than 1024 are waiting; no "
                           "further messages are read and the run fails"));
  EXPECT_TRUE(containsLine(log, "] TRUVOCommandLine exited with code 0"));
  EXPECT_TRUE(containsLine(log, "] TRUVO execution failed"));
}

// This study has no contacts phase, so the job list goes straight from breps to meshes. The log
// must say that the phase was skipped, so that the gap is explained.
TEST_F(SolverTest, StudyWithoutContactsSkipsTheContactsPhase) {
  useStudy("explicit");
  const Outcome outcome = solve(writeScenario(scenarioText({})), kExplicitId, false);
  EXPECT_TRUE(outcome.result) << outcome.exception;
  EXPECT_THAT(jobs(), ElementsAre("breps", "meshes", "results"));
  EXPECT_TRUE(containsLine(logLines(), "] Contacts phase skipped (not supported for this study)"));
}

TEST_F(SolverTest, RefinementWithZeroStepsRunsNoRefinement) {
  useStudy("linear-stress");
  // With a limit of zero, the study is solved as one without refinement: a single results job, no
  // convergence file and no separate initial solve in the log.
  editStudy("\"MaxNumberOfMeshRefinements\": 2", "\"MaxNumberOfMeshRefinements\": 0");
  const Outcome outcome = solve(kSolveFixtures / "no-convergence.scenario", kLinearStressId, false);
  EXPECT_TRUE(outcome.result);
  EXPECT_THAT(jobs(), ElementsAre("breps", "contacts", "meshes", "results"));
  EXPECT_FALSE(fs::exists(study_ / "convergenceData.xml"));
  const std::vector<std::string> log = logLines();
  EXPECT_FALSE(containsLine(log, "Mesh refinement requested"));
  EXPECT_FALSE(containsLine(log, "Initial solve phase"));
}

TEST_F(SolverTest, RefinementSettingsAreLogged) {
  useStudy("linear-stress");
  solve(kSolveFixtures / "converging.scenario", kLinearStressId, false);
  const std::vector<std::string> log = logLines();
  const auto at = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.find("] Mesh refinement requested") != std::string::npos;
  });
  ASSERT_NE(at, log.end());
  // The heading and its four settings make five lines, so at + 4 is valid only if at least five
  // remain from the heading on.
  ASSERT_GE(log.end() - at, 5);
  EXPECT_THAT(*(at + 1), ::testing::EndsWith("]\tMaximum steps        : 2"));
  EXPECT_THAT(*(at + 2), ::testing::EndsWith("]\tAdaptive threshold   : 1"));
  EXPECT_THAT(*(at + 3), ::testing::EndsWith("]\tRefinement threshold : 0.5"));
  EXPECT_THAT(*(at + 4), ::testing::EndsWith("]\tComponent            : 1"));
}

TEST_F(SolverTest, StudyFolderAsSolveFolderKeepsTheProjectFile) {
  useStudy("linear-stress-plain");
  const std::string before = readFile(study_ / "project.json");
  // The same folder spelled another way must not remove the study's file either.
  for (const fs::path& solveFolder : {study_, study_ / "."}) {
    const Outcome outcome = solve(writeScenario(scenarioText({})), kPlainId, false, {}, solveFolder);
    EXPECT_TRUE(outcome.result) << outcome.exception;
    // Comparing the content, and not just the existence, also catches a project file that was
    // emptied or cut short by being copied onto itself.
    EXPECT_EQ(readFile(study_ / "project.json"), before) << solveFolder;
    EXPECT_TRUE(fs::exists(study_ / "TRUVO-stdoutstderr.out"));
  }
}

TEST_F(SolverTest, LeftoversOfAnEarlierSolveAreRemovedFirst) {
  useStudy("linear-stress-plain");
  // Names that begin with "dbg-" go, whether folder or file, while keep-dbg-x.txt below has the
  // same letters in the middle and must stay.
  writeFile(study_ / "dbg-old" / "trace.txt", "old");
  writeFile(study_ / "dbg-file.txt", "old");
  // The solve fills the volume folder again, so the stale file is looked for by name, both on disk
  // and in the archive. The surface folder is not made again here and must be gone altogether.
  writeFile(study_ / "volume" / "stale.res_light", "old");
  writeFile(study_ / "surface" / "stale.txt", "old");
  writeFile(study_ / "keep-dbg-x.txt", "kept");
  writeFile(study_ / "plindo_adp.json", "{\"an earlier solve's analytics\": 1}");
  writeFile(solve_ / "TRUVO-stdoutstderr.out", "old output\n");
  useJobManager();
  const Outcome outcome = solve(writeScenario(scenarioText({})), kPlainId, true);
  EXPECT_TRUE(outcome.result) << outcome.exception;
  EXPECT_FALSE(fs::exists(study_ / "plindo_adp.json"));
  // The old analytics file must be removed before anything reads it: an empty object here shows
  // that its content did not slip into this solve's summary.
  EXPECT_EQ(analyticsSummary()["solverADPChunk"], Json::Value(Json::objectValue));
  EXPECT_FALSE(fs::exists(study_ / "dbg-old"));
  EXPECT_FALSE(fs::exists(study_ / "dbg-file.txt"));
  EXPECT_FALSE(fs::exists(study_ / "volume" / "stale.res_light"));
  EXPECT_FALSE(fs::exists(study_ / "surface"));
  EXPECT_TRUE(fs::exists(study_ / "keep-dbg-x.txt"));
  EXPECT_THAT(readFile(solve_ / "TRUVO-stdoutstderr.out"), Not(HasSubstr("old output")));
  EXPECT_THAT(zipEntries(solve_ / "volume.zip"), Not(Contains("volume/stale.res_light")));
}

// The names in `folder` that begin with `name.` : what replacing `name` left beside it.
std::vector<std::string> leftoversOf(const fs::path& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string entryName = entry.path().filename().string();
    // The added dot leaves out the file itself: "project.json" does not match, but
    // "project.json.tmp-" with any ending does.
    if (entryName.starts_with(name + ".")) found.push_back(entryName);
  }
  return found;
}

// A writer killed while it replaced the message file left its temporary, and killed writers of the
// solve folder's project copy and of the study folder's copied logs and results left theirs: the next
// solve starts without them, and leaves the temporaries of files it does not write.
TEST_F(SolverTest, TemporariesOfReplacesKilledMidwayAreGoneAfterTheNextSolve) {
  useStudy("linear-stress-plain");
  const fs::path messages = solve_ / "ORVELKASTOSolver-messages.json";
  // The writer needs a process of its own, because it is stopped and killed in the middle of a
  // write.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The write that crosses the bound stops the writer halfway through the temporary, to be killed.
    ::signal(SIGXFSZ, [](int) { ::raise(SIGSTOP); });
    // The limit is 64 bytes and the message text alone is 4096, so the write must cross it. The
    // kernel then sends SIGXFSZ, whose handler above stops the process with the temporary half
    // written.
    const struct rlimit bound { 64, 64 };
    ::setrlimit(RLIMIT_FSIZE, &bound);
    ORVELKASTOSolver::MessageFile file(messages);
    file.muteEcho();
    file.messageStream(ORVELKASTOSolver::MessageFile::kInfo, 1, Json::Value()) << std::string(4096, 'x');
    // Reached only if the write was not stopped. _Exit ends the child without running the test
    // program's exit handlers a second time, and the parent then fails on WIFSTOPPED.
    std::_Exit(0);
  }
  int status = 0;
  // WUNTRACED makes waitpid return when the child stops; without it the parent would wait for an
  // exit that does not come.
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ::kill(child, SIGKILL);
  // The kill comes before this check so that a failed assertion does not leave a stopped child
  // behind. The status tested is still the one from the first wait.
  ASSERT_TRUE(WIFSTOPPED(status));
  // The second wait collects the killed child. SIGKILL cannot be caught, so the child had no
  // chance to remove its temporary.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_FALSE(fs::exists(messages));
  const std::vector<std::string> killed = leftoversOf(solve_, messages.filename().string());
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_TRUE(ORVELKASTOSolver::isTemporaryName(killed[0])) << killed[0];

  for (const char* name : {"Holvrane.log", "Holvrane-TRUVO.log", "convergenceData.xml"}) {
    writeFile(study_ / (std::string(name) + ".tmp-" + ORVELKASTOSolver::generateUuid()), "half");
  }
  writeFile(solve_ / ("project.json.tmp-" + ORVELKASTOSolver::generateUuid()), "half");
  // The solve does not write notes.txt, so this temporary may belong to another writer and has to
  // survive, although its name has the same form as the others.
  const fs::path othersTemporary = solve_ / ("notes.txt.tmp-" + ORVELKASTOSolver::generateUuid());
  writeFile(othersTemporary, "someone else's");

  const Outcome outcome = solve(writeScenario(scenarioText({})), kPlainId, false);
  EXPECT_TRUE(outcome.result) << outcome.exception;
  EXPECT_THAT(leftoversOf(solve_, messages.filename().string()), IsEmpty());
  EXPECT_THAT(leftoversOf(solve_, "project.json"), IsEmpty());
  for (const char* name : {"Holvrane.log", "Holvrane-TRUVO.log", "convergenceData.xml"}) {
    EXPECT_THAT(leftoversOf(study_, name), IsEmpty()) << name;
  }
  EXPECT_TRUE(fs::exists(othersTemporary));
}

TEST_F(SolverTest, ASolveThatThrowsDuringMeshingStillClosesTheRun) {
  useStudy("linear-stress-plain");
  useJobManager();
  ScenarioParts parts;
  // The manifest stops inside its opening tag. The solver run itself leaves the file normally, and
  // the exception comes from reading it afterwards.
  parts.meshes = "file volume/meshManifest.xml \"<MeshModel\"";
  const Outcome outcome = solve(writeScenario(scenarioText(parts)), kPlainId, false);

  EXPECT_EQ(outcome.exception, "Malformed mesh manifest");
  EXPECT_EQ(outcome.errorMessage, "An error occurred during the meshing phase.");
  const std::vector<std::string> calls = manager_.calls();
  ASSERT_GE(calls.size(), 2u);
  // Even when the solve throws, the manager gets the end of its 5 to 95 range and then the final
  // notice, in that order, so that it does not wait on an unfinished job.
  EXPECT_EQ(calls[calls.size() - 2], "setProgress 95");
  EXPECT_EQ(calls.back(), "resultsAvailable false");
  EXPECT_EQ(manager_.offThread, 0);
}

TEST_F(SolverTest, EchoFramesTheSolve) {
  useStudy("linear-stress-plain");
  // This has to be set before solve(), as the echo is what the test captures.
  muteEcho_ = false;
  ScenarioParts parts;
  parts.meshes = "file volume/meshManifest.xml \"<MeshModel\"";
  ::testing::internal::CaptureStdout();
  const Outcome outcome = solve(writeScenario(scenarioText(parts)), kPlainId, false);
  const std::string echoed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(outcome.exception, "Malformed mesh manifest");
  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)";
  // regex_match needs the whole text to fit, so nothing else may reach standard output between the
  // two lines. The solve throws during meshing, and the closing line must appear all the same.
  EXPECT_TRUE(std::regex_match(
      echoed, std::regex("Beginning solve at " + time + "\n\n\nEnded solve at " + time + "\n")))
      << echoed;
}

// A crash during the solve hands the final notices to the solve's thread, after the callback that was
// in force before; that callback is back once the solve ends.
TEST_F(SolverTest, CrashCallbackSendsTheFinalNoticesThroughTheSolveThread) {
  useStudy("linear-stress-plain");
  useJobManager();
  // Atomic because the callback runs on the crasher thread while the test thread owns the counter.
  std::atomic<int> previousCalls{0};
  // Installed before the solve, so that it is the callback the solve finds in force and must both
  // call and put back.
  ORVELKASTOSolver::currentCrashReporter()->setCrashCallback([&](const fs::path&) { ++previousCalls; });
  std::thread crasher([this] {
    // The deadline bounds the wait: if the job never shows up, the thread goes on after 20 seconds
    // and still interrupts the solve.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline &&
           !containsLine(splitLines(readFile(study_ / "transcript.txt")), "job breps")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The callback is called directly, with no real crash. It must come before the interruption,
    // because the hanging solve has to be running to pass the notices on.
    ORVELKASTOSolver::currentCrashReporter()->crashCallbackForCrash()(temp_ / "crash.out");
    ORVELKASTOSolver::InterruptionMonitor::instance().interrupt();
  });
  const Outcome outcome = solve(kSolveFixtures / "hang.scenario", kPlainId, false);
  crasher.join();

  EXPECT_TRUE(outcome.result) << outcome.exception;
  EXPECT_EQ(previousCalls, 1);
  const std::vector<std::string> calls = manager_.calls();
  const auto final = std::find(calls.begin(), calls.end(), "resultsAvailable true");
  ASSERT_NE(final, calls.end()) << ::testing::PrintToString(calls);
  ASSERT_NE(final + 1, calls.end());
  // The two notices must be adjacent and in this order. The callback ran on the crasher thread, so
  // the zero offThread count below shows that they were handed over.
  EXPECT_EQ(*(final + 1), "jobShutdown");
  EXPECT_EQ(manager_.offThread, 0);

  // After the solve the callback in force is the test's own again: the count rises from 1 to 2.
  ORVELKASTOSolver::currentCrashReporter()->crashCallback()(temp_ / "crash.out");
  EXPECT_EQ(previousCalls, 2);
}

// The progress plan is computed from the step index: a huge step limit costs no memory before the first
// run (the limit is only reached by refinement runs that never come here: the solve converges at once).
TEST_F(SolverTest, AHugeRefinementStepLimitIsPlannedInBoundedMemory) {
  // The second value is 2^32 - 1, the largest that 32 unsigned bits can hold, where adding one to
  // the step count would wrap to zero.
  for (const char* steps : {"100000000", "4294967295"}) {
    SCOPED_TRACE(steps);
    // Each case needs a fresh study, because editStudy looks for the original value 2, which the
    // previous case has replaced.
    fs::remove_all(study_);
    useStudy("linear-stress");
    editStudy("\"MaxNumberOfMeshRefinements\": 2", std::string("\"MaxNumberOfMeshRefinements\": ") + steps);
    // The peak resident size never falls during a process, so the reading before the solve is
    // subtracted to leave only the growth, which is held under 256 MiB.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const Outcome outcome = solve(kSolveFixtures / "converging.scenario", kLinearStressId, false);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);

    EXPECT_EQ(outcome.exception, "");
    EXPECT_TRUE(outcome.result);
    EXPECT_THAT(messageTexts(), Contains("Problem converged"));
    // Peak resident size in KiB: a stored plan of 10^8 steps alone would take gigabytes.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024);
  }
  EXPECT_TRUE(containsLine(logLines(), "]\tMaximum steps        : 4294967295"));
}

// Whatever ranges the solver reports, the host's progress and the job manager's stay on 0..100.
TEST_F(SolverTest, SolverRangesOffTheScaleReachTheHostAndJobManagerWithinZeroToHundred) {
  struct Progress : ORVELKASTOSolver::TRUVOProgressReport {
    // Guards values while the solve reports. The reads further down come after solve() has
    // returned and take no lock.
    std::mutex lock;
    std::vector<unsigned> values;
    void progress(unsigned overall, unsigned, unsigned) override {
      const std::lock_guard<std::mutex> hold(lock);
      values.push_back(overall);
    }
  } host;
  progressReport_ = &host;
  useStudy("linear-stress-plain");
  useJobManager();
  const Outcome outcome = solve(kSolveFixtures / "progress-out-of-range.scenario", kPlainId, false);
  EXPECT_TRUE(outcome.result) << outcome.exception;

  ASSERT_FALSE(host.values.empty());
  for (const unsigned value : host.values) EXPECT_LE(value, 100u) << ::testing::PrintToString(host.values);
  // Keeping values within the scale must not stop the progress from reaching its end.
  EXPECT_THAT(host.values, Contains(100u));
  std::vector<unsigned> managerValues;
  for (const std::string& call : manager_.calls()) {
    // "setProgress " is 12 characters long, so "setProgress 95" yields 95. A negative number would
    // wrap to a huge unsigned value and fail the check below.
    if (call.starts_with("setProgress ")) managerValues.push_back(std::stoul(call.substr(12)));
  }
  ASSERT_FALSE(managerValues.empty());
  // The manager's share of the scale ends at 95, so its bound is tighter than the host's 100.
  for (const unsigned value : managerValues) EXPECT_LE(value, 95u) << ::testing::PrintToString(managerValues);
}

// The copy of the study file replaces the solve folder's earlier copy only once it is complete.
TEST_F(SolverTest, AFailedStudyFileCopyKeepsTheEarlierProjectFile) {
  useStudy("linear-stress-plain");
  writeFile(solve_ / "project.json", "the earlier copy");
  // With the source gone the copy is bound to fail, while an earlier copy is already in place.
  fs::remove(study_ / "project.json");
  const Outcome outcome = solve(writeScenario(scenarioText({})), kPlainId, false);

  EXPECT_THAT(outcome.exception, HasSubstr("copy"));
  EXPECT_EQ(outcome.errorMessage, "An error occurred getting ready to solve.");
  EXPECT_EQ(readFile(solve_ / "project.json"), "the earlier copy");
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(solve_))
    left.push_back(entry.path().filename().string());
  // The failed attempt must leave no temporary beside the earlier copy, nor any other output in
  // the solve folder.
  EXPECT_THAT(left, ElementsAre("project.json"));
}

// The analytics file only feeds analytics: a good one is read, a bad one is a warning and changes
// nothing else.
TEST_F(SolverTest, TheSolversAnalyticsFileIsReadAndABadOneIsOnlyAWarning) {
  struct Case {
    const char* content;
    const char* chunk;  // the summary's "solverADPChunk" in one-line JSON
    bool warning;
  };
  const Case cases[] = {
      {R"({"a": [1, 2]})", R"({"a":[1,2]})", false},
      {R"({"a": [1, 2)", "{}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    fs::remove_all(study_);
    // Both folders start afresh, so that an archive or analytics file from the previous case
    // cannot satisfy this one's checks.
    fs::remove_all(solve_);
    fs::create_directories(solve_);
    useStudy("linear-stress-plain");
    useJobManager();
    ScenarioParts parts;
    // The line is appended, so the default outputs stay and the solve succeeds apart from the
    // analytics file.
    parts.outputs += "file plindo_adp.json " + quoted(c.content) + "\n";
    const Outcome outcome = solve(writeScenario(scenarioText(parts)), kPlainId, true);

    EXPECT_EQ(outcome.exception, "");
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.errorMessage, "");
    EXPECT_EQ(outcome.volumeZip, solve_ / "volume.zip");
    EXPECT_EQ(outcome.geometryZip, solve_ / "geometry.zip");
    EXPECT_TRUE(fs::exists(solve_ / "results.trv"));
    const Json::Value summary = analyticsSummary();
    Json::StreamWriterBuilder oneLine;
    oneLine["indentation"] = "";
    EXPECT_EQ(Json::writeString(oneLine, summary["solverADPChunk"]), c.chunk);
    EXPECT_EQ(summary["failurePhase"].asString(), "success");
    // A bad file would fail every later load of the study folder's project.
    EXPECT_EQ(fs::exists(study_ / "plindo_adp.json"), !c.warning);
    manager_.clear();
  }
  EXPECT_TRUE(containsLine(logLines(),
                           "] The solver's analytics file plindo_adp.json could not be read and "
                           "is ignored: "));
}

TEST_F(SolverTest, AMissingStudyFails) {
  useStudy("linear-stress-plain");
  const Outcome outcome =
      solve(writeScenario(scenarioText({})), "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4fff", false);
  EXPECT_EQ(outcome.exception, "The study was not found in the Trevalon project");
  EXPECT_EQ(outcome.errorMessage, "An error occurred getting ready to solve.");
  // No transcript means that the solver program was never started: the missing study is found
  // while the solve is still being prepared.
  EXPECT_FALSE(fs::exists(study_ / "transcript.txt"));
}

}  // namespace
}  // namespace orvtest
