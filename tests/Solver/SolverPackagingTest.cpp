// Results packaging in whole solves with the stand-in solver: the archives' entries after success and
// after a failed solve, the moved result files, the known-name spelling in the archive and the outcome
// paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/Solver/SolverTestSupport.h"

namespace orvtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

using SolverPackagingTest = SolveTest;

// Runs whole solves and checks what packaging leaves behind. A test picks a study with `useStudy`,
// takes a ready scenario or builds one from `ScenarioParts`, and then calls `solve`, whose last
// argument turns the archives on or off. Afterwards it compares the archive entries, the files
// left in `solve_` and `study_`, and the paths in the `Outcome`. This class only adds the on/off
// flag, so that one converging solve is checked both ways.
class ZipOutputTest : public SolveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ZipOutputTest, ConvergingSolve) {
  const bool zipOutput = GetParam();
  useStudy("linear-stress");
  useJobManager();
  // The planted text is not an archive, so the entry list below can match only if the new solve
  // replaces the file. It is planted only in the On case, since the Off case expects no volume.zip
  // at all.
  if (zipOutput) writeFile(solve_ / "volume.zip", "an archive of an earlier solve");
  const Outcome outcome = solve(kSolveFixtures / "converging.scenario", kLinearStressId, zipOutput);

  EXPECT_EQ(outcome.exception, "");
  EXPECT_TRUE(outcome.result);
  EXPECT_THAT(jobs(), ElementsAre("breps", "contacts", "meshes", "results"));
  EXPECT_THAT(messageTexts(), Contains("Problem converged"));
  EXPECT_TRUE(fs::exists(study_ / "convergenceData.xml"));
  EXPECT_EQ(outcome.messageFile, solve_ / "ORVELKASTOSolver-messages.json");
  EXPECT_EQ(outcome.truvoOutput, solve_ / "TRUVO-stdoutstderr.out");

  const Json::Value summary = analyticsSummary();
  // The value is 1 although the job list above has no refinement run, so it is not a count of
  // refinement jobs.
  EXPECT_EQ(summary["hAdaptivityFinalIteration"].asInt(), 1);
  if (zipOutput) {
    EXPECT_EQ(outcome.volumeZip, solve_ / "volume.zip");
    // ElementsAre fixes both the set and the order, so a missing, extra or moved entry fails the
    // test.
    EXPECT_THAT(zipEntries(solve_ / "volume.zip"),
                ElementsAre("Solver.log", "convergenceData.xml", "summary.xml", "volume/meshManifest.xml",
                            "volume/result1.res_light", "volume/resultManifest.xml"));
    EXPECT_EQ(outcome.geometryZip, solve_ / "geometry.zip");
    EXPECT_THAT(zipEntries(solve_ / "geometry.zip"), ElementsAre("results.trv"));
    // The result files moved: the results project replaces the copy of the study's project.json.
    EXPECT_TRUE(fs::exists(solve_ / "results.trv"));
    // `is_empty` throws for a missing path, so the emptied folder itself has to remain.
    EXPECT_TRUE(fs::is_empty(study_ / "trvResults"));
    EXPECT_NE(readFile(solve_ / "project.json"),
              readFile(kSolveFixtures / "studies/linear-stress/project.json"));
    // The reported size is that of the finished archive on disk, not the sum of the files packed
    // into it.
    EXPECT_EQ(summary["uploadedResultSize"].asUInt64(), fs::file_size(solve_ / "volume.zip"));
    // Counts the two loose files in the solve folder and not geometry.zip: files of 1000 and 200
    // bytes would give 1200.
    EXPECT_EQ(summary["trevalonUploadedResultSize"].asUInt64(),
              fs::file_size(solve_ / "results.trv") + fs::file_size(solve_ / "project.json"));
  } else {
    EXPECT_TRUE(outcome.volumeZip.empty());
    EXPECT_TRUE(outcome.geometryZip.empty());
    EXPECT_FALSE(fs::exists(solve_ / "volume.zip"));
    EXPECT_FALSE(fs::exists(solve_ / "results.trv"));
    EXPECT_TRUE(fs::exists(study_ / "trvResults" / "results.trv"));
    // With nothing moved, the copy of the study's project.json has to stay as it was, byte for
    // byte.
    EXPECT_EQ(readFile(solve_ / "project.json"),
              readFile(kSolveFixtures / "studies/linear-stress/project.json"));
    EXPECT_EQ(summary["uploadedResultSize"].asUInt64(), 0u);
    EXPECT_EQ(summary["trevalonUploadedResultSize"].asUInt64(), 0u);
  }
}

// Bool() yields false and true; the generator turns them into the readable test name endings Off
// and On.
INSTANTIATE_TEST_SUITE_P(ZipOutput, ZipOutputTest, ::testing::Bool(), [](const auto& info) {
  return info.param ? std::string("On") : std::string("Off");
});

TEST_F(SolverPackagingTest, RefinedSolvePacksTheLastRefinementOutputs) {
  useStudy("linear-stress");
  const Outcome outcome = solve(kSolveFixtures / "no-convergence.scenario", kLinearStressId, true);
  EXPECT_TRUE(outcome.result) << outcome.exception;
  EXPECT_THAT(zipEntries(solve_ / "volume.zip"),
              ElementsAre("Solver.log", "convergenceData.xml", "summary.xml", "volume/meshManifest.xml",
                          "volume/result1.res_light", "volume/resultManifest.xml"));
  // The archive holds the mesh of the second refinement.
  ORVELKASTOSolver::ZipFile zip;
  zip.open(solve_ / "volume.zip", ORVELKASTOSolver::ZipFile::ReadOnly);
  ASSERT_TRUE(zip.find(L"volume/meshManifest.xml"));
  // The number is looked for in the text of the packed manifest, so an archive with an earlier
  // mesh's manifest would fail here even though its entry names are the same.
  EXPECT_NE(zip.readAll(std::uint64_t{1} << 30).find("25216"), std::string::npos);
}

TEST_F(SolverPackagingTest, FailedInitialSolvePacksWithoutTheSolveFiles) {
  useStudy("linear-stress-plain");
  ScenarioParts parts;
  // The initial solve ends with a failure code, after the outputs added below have been written.
  parts.results = "exit 2";
  // These files exist when packing starts, so their absence from the archive is a choice by name:
  // of the four only output.xml is packed after a failed solve.
  parts.outputs +=
      "file convergenceData.xml \"<ConvergenceData/>\"\nfile reactionForce.xml \"<r/>\"\n"
      "file centersOfMasses.xml \"<c/>\"\nfile output.xml \"<o/>\"\n";
  const Outcome outcome = solve(writeScenario(scenarioText(parts)), kPlainId, true);

  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.errorMessage, "An error occurred during the solving phase.");
  EXPECT_THAT(zipEntries(solve_ / "volume.zip"), ElementsAre("output.xml", "volume/meshManifest.xml"));
  EXPECT_THAT(zipEntries(solve_ / "geometry.zip"), ElementsAre("results.trv"));
  // After a failure the result file is packed into geometry.zip but not moved: it stays in the
  // study folder and the solve folder gets no loose copy.
  EXPECT_TRUE(fs::exists(study_ / "trvResults" / "results.trv"));
  EXPECT_FALSE(fs::exists(solve_ / "results.trv"));
}

TEST_F(SolverPackagingTest, ASummaryInCapitalsIsStoredUnderItsKnownName) {
  useStudy("linear-stress-plain");
  ScenarioParts parts;
  // The scenario text itself needs a backslash before an inner quote, hence the three backslashes
  // here; the file then holds nDisconnectedBodyGroups="1".
  parts.results = "file SUMMARY.XML \"<resultSummary nDisconnectedBodyGroups=\\\"1\\\"/>\"";
  const Outcome outcome = solve(writeScenario(scenarioText(parts)), kPlainId, true);
  EXPECT_TRUE(outcome.result) << outcome.exception;
  EXPECT_THAT(zipEntries(solve_ / "volume.zip"), Contains("summary.xml"));
  EXPECT_THAT(zipEntries(solve_ / "volume.zip"), Not(Contains("SUMMARY.XML")));
}

// On this file system names that differ only in case are two files: both are packed, and a known name
// takes its own spelling.
TEST_F(SolverPackagingTest, OutputNamesDifferingOnlyInCaseArePackedBoth) {
  useStudy("linear-stress-plain");
  ScenarioParts parts;
  // The first two names differ only in case and match no known name; the third is the known
  // "Solver.log" in another spelling.
  parts.outputs += "file dbg-Notes.txt \"upper\"\nfile dbg-notes.txt \"lower\"\nfile solver.log \"other\"\n";
  const Outcome outcome = solve(writeScenario(scenarioText(parts)), kPlainId, true);

  EXPECT_EQ(outcome.exception, "");
  EXPECT_TRUE(outcome.result);
  const std::vector<std::string> entries = zipEntries(solve_ / "volume.zip");
  EXPECT_THAT(entries, Contains("dbg-Notes.txt"));
  EXPECT_THAT(entries, Contains("dbg-notes.txt"));
  EXPECT_THAT(entries, Contains("Solver.log"));
  EXPECT_THAT(entries, Not(Contains("solver.log")));
  ORVELKASTOSolver::ZipFile zip;
  zip.open(solve_ / "volume.zip", ORVELKASTOSolver::ZipFile::ReadOnly);
  ASSERT_TRUE(zip.find(L"Solver.log"));
  // The planted solver.log holds "other", so this text shows that the entry found under the known
  // name is the real Solver.log and not the planted file.
  EXPECT_EQ(zip.readAll(std::uint64_t{1} << 30), "solve log\n");
  ASSERT_TRUE(zip.find(L"dbg-notes.txt"));
  EXPECT_EQ(zip.readAll(std::uint64_t{1} << 30), "lower");
}

TEST_F(SolverPackagingTest, GeometryArchiveHoldsOnlyTrvFilesAtItsTop) {
  useStudy("linear-stress-plain");
  ScenarioParts parts;
  // mesh.file.trv has two dots, so the choice has to go by the last extension; notes.txt is a
  // result file that must stay out of the archive.
  parts.outputs += "file trvResults/notes.txt \"n\"\nfile trvResults/mesh.file.trv \"m\"\n";
  const Outcome outcome = solve(writeScenario(scenarioText(parts)), kPlainId, true);
  EXPECT_TRUE(outcome.result) << outcome.exception;
  // The names stand without "trvResults/", because the files sit at the top of this archive.
  EXPECT_THAT(zipEntries(solve_ / "geometry.zip"), ElementsAre("mesh.file.trv", "results.trv"));
  // Every result file moves, packed or not.
  EXPECT_TRUE(fs::exists(solve_ / "notes.txt"));
  EXPECT_THAT(zipEntries(solve_ / "volume.zip"), Not(Contains("trvResults/results.trv")));
}

}  // namespace
}  // namespace orvtest
