// h-adaptive refinement in whole solves with the stand-in solver: the step limit, convergence before and
// after a refinement run, failed and unreadable steps, convergence data that do not line up, modes beyond
// the solved ones, and what is published in "convergenceData.xml" and the results project.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Solver/TrevalonProject.h"
#include "datamodel/schema/geometry/ConvergenceTable.h"
#include "tests/Solver/SolverTestSupport.h"

namespace orvtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

using SolverRefinementTest = SolveTest;

// Runs whole solves of adaptive studies and checks jobs, messages and the published convergence
// rows. The initial solve supplies the first rows, a rate compares the tracked column of the last
// two, and a refinement run then adds its own last row, until the rate is within the study's
// threshold or the step limit is reached. Tests that need interruption, a reused folder or a
// closer look at the output have their own bodies. The others are entries of `kRefinementCases`,
// which one parameterized test runs.
const fs::path kGolden = kSolveFixtures / "golden";

std::vector<std::string> rowDataValues(const std::string& xml) {
  std::vector<std::string> out;
  const std::string key = "<rowData values=\"";
  // The search goes on one character past the last hit, so rows come out in document order; text
  // without any row gives an empty list.
  for (auto at = xml.find(key); at != std::string::npos; at = xml.find(key, at + 1)) {
    const auto start = at + key.size();
    // `start` lies just past the opening quote, so the next quote found is the closing one.
    out.push_back(xml.substr(start, xml.find('"', start) - start));
  }
  return out;
}

long countOf(const std::vector<std::string>& items, const std::string& item) {
  // Counts whole-text matches only: "Convergence rate: 50%" does not count "Convergence rate:
  // 50.5%".
  return std::count(items.begin(), items.end(), item);
}

// Builds the scenario line that makes a run write summary.xml. A row string holds one value per
// column, so "50 0.001" puts 50 in the first column and 0.001 in the second; a shorter string
// leaves the later column out, which some cases rely on.
std::string summaryStep(const std::vector<std::string>& rows, const std::string& ids = "1 2") {
  return "file summary.xml " + quoted(summaryXml(0, ids, rows));
}

TEST_F(SolverRefinementTest, LinearStressWithoutConvergenceStopsAtTheStepLimit) {
  useStudy("linear-stress");
  useJobManager();
  const Outcome outcome = solve(kSolveFixtures / "no-convergence.scenario", kLinearStressId, false);

  EXPECT_EQ(outcome.exception, "");
  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(outcome.errorMessage, "");
  EXPECT_THAT(jobs(),
              ElementsAre("breps", "contacts", "meshes", "results", "refineresults", "refineresults"));

  const std::vector<std::string> texts = messageTexts();
  // The tracked stress goes 50, 100, 200, 400, and each step is a change of 50% of the newer
  // value, as (100 - 50) / 100. Only two of these three rates are reported: after the second
  // refinement run the limit message comes instead.
  EXPECT_EQ(countOf(texts, "Convergence rate: 50%"), 2);
  EXPECT_EQ(countOf(texts, "Reached the total number of h refinements"), 1);
  EXPECT_THAT(texts, Not(Contains("Problem converged")));

  EXPECT_EQ(readFile(study_ / "convergenceData.xml"),
            readFile(kGolden / "convergenceData-no-convergence.xml"));

  // The results project that the solver left holds the same table.
  ORVELKASTOSolver::TrevalonProject results;
  // The table is read from the study selected in the loaded project, so both calls come before
  // `convergenceTable`.
  results.load(study_ / "trvResults");
  results.selectStudy(kLinearStressId);
  const TrevalonDataModel::ConvergenceTable* table = results.convergenceTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->getColumns().size(), 2u);
  EXPECT_EQ(table->getColumns().at(0).value(), 20001);  // VMStress
  EXPECT_EQ(table->getColumns().at(1).value(), 20000);  // Displacements
  std::vector<float> data;
  for (std::size_t i = 0; i < table->getData().size(); ++i) data.push_back(table->getData().at(i));
  // The data lies row by row, two values to a row: two rows from the initial solve, then one from
  // each of the two refinement runs.
  EXPECT_THAT(data, ElementsAre(50.0f, 0.001f, 100.0f, 0.002f, 200.0f, 0.004f, 400.0f, 0.008f));

  const std::vector<std::string> log = logLines();
  EXPECT_TRUE(containsLine(log, "] Initial solve phase"));
  EXPECT_TRUE(containsLine(log, "] Refinement solve phase"));
  EXPECT_TRUE(containsLine(log, "] Before refinement solve - free space on "));

  const Json::Value summary = analyticsSummary();
  EXPECT_EQ(summary["hAdaptivityFinalIteration"].asInt(), 2);
  EXPECT_EQ(summary["failurePhase"].asString(), "success");
  EXPECT_EQ(manager_.offThread, 0);
}

TEST_F(SolverRefinementTest, ModalStudyAskingMoreModesThanSolvedUsesTheLastMode) {
  useStudy("modal");
  const Outcome outcome = solve(kSolveFixtures / "modal-fewer-modes.scenario", kModalId, false);

  EXPECT_TRUE(outcome.result) << outcome.exception;
  // The two rows of the initial solve already satisfy the threshold, so no refinement run is
  // started.
  EXPECT_THAT(jobs(), Not(Contains("refineresults")));
  const std::vector<std::string> texts = messageTexts();
  EXPECT_THAT(texts,
              Contains("The mode selected for h-adaptive meshing (mode 8) is unavailable due to the "
                       "study's frequency range or mode limits. Continuing h-adaptive meshing using the "
                       "last valid mode (mode 5)."));
  // Mode 5 changes from 890.3 to 890.9.
  EXPECT_THAT(texts, Contains(::testing::StartsWith("Convergence rate: 0.0673")));
  EXPECT_THAT(texts, Contains("Problem converged"));

  const std::string file = readFile(study_ / "convergenceData.xml");
  EXPECT_THAT(file, HasSubstr("ResultType=\"1\""));
  // The file keeps the mode that the study asked for, 8, and not the mode 5 that was used in its
  // place.
  EXPECT_THAT(file, HasSubstr("targetResultComponent=\"8\""));
  // Modes keep the initial rows as they are.
  EXPECT_THAT(rowDataValues(file), ElementsAre("112.400000 230.800000 401.200000 655.000000 890.300000",
                                               "112.500000 231.000000 401.500000 655.400000 890.900000"));
}

TEST_F(SolverRefinementTest, ModeZeroTracksTheLastMode) {
  useStudy("modal");
  // The edit changes the study that `useStudy` set up, so it has to come between that call and the
  // solve.
  editStudy("\"Mode\": 8", "\"Mode\": 0");
  const Outcome outcome = solve(kSolveFixtures / "modal-fewer-modes.scenario", kModalId, false);

  EXPECT_TRUE(outcome.result) << outcome.exception;
  const std::vector<std::string> texts = messageTexts();
  EXPECT_THAT(texts, Contains(::testing::StartsWith("Convergence rate: 0.0673")));
  // Mode 0 selects the last mode by itself, so falling back is no surprise and must not be
  // reported, although the rate is the same as for mode 8.
  EXPECT_THAT(texts, Not(Contains(HasSubstr("The mode selected for h-adaptive meshing"))));
  EXPECT_THAT(readFile(study_ / "convergenceData.xml"), HasSubstr("targetResultComponent=\"0\""));
}

// A cancelled refinement run ends the loop as a success, whether it wrote its summary before it ended
// (its block then counts) or was ended first (no block; never an earlier run's summary in its place).
TEST_F(SolverRefinementTest, InterruptedRefinementRunEndsTheLoopAsSuccess) {
  struct Case {
    const char* name;
    std::string refine;
    std::string interruptAt;
    std::size_t rows;
  };
  // The first case writes its summary and only then polls for the cancel, so its last row joins
  // the two initial ones and makes three. The second hangs from the start and is ended as soon as
  // its job shows, which leaves the two initial rows.
  const Case cases[] = {
      {"summary written before the cancel",
       "file summary.xml " + quoted(summaryXml(0, "1 2", {"100 0.002", "200 0.004"})) +
           "\nnote \"summary written\"\npoll-cancel 50 400",
       "summary written", 3},
      {"ended before any summary", "hang", "job refineresults", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(study_);
    fs::remove_all(solve_);
    fs::create_directories(solve_);
    // The monitor is one object for the whole process, so the interruption of the previous case
    // would otherwise still stand when this one starts.
    ORVELKASTOSolver::InterruptionMonitor::instance().reset();
    useStudy("linear-stress");
    ScenarioParts parts;
    parts.results = "file summary.xml " + quoted(summaryXml(0, "1 2", {"50 0.001", "100 0.002"}));
    parts.refine = c.refine;
    // The solve blocks this thread until it is over, so a second thread, started beforehand, has
    // to wait for the mark and interrupt.
    std::thread interrupter = interruptWhenTranscriptShows(c.interruptAt);
    const Outcome outcome = solve(writeScenario(scenarioText(parts)), kLinearStressId, true);
    // A std::thread that is destroyed while still joinable ends the program, so it is joined here,
    // before the checks.
    interrupter.join();

    EXPECT_TRUE(outcome.result) << outcome.exception;
    EXPECT_EQ(outcome.exception, "");
    EXPECT_THAT(jobs(), ElementsAre("breps", "contacts", "meshes", "results", "refineresults"));
    const std::vector<std::string> texts = messageTexts();
    EXPECT_THAT(texts, Not(Contains("Problem converged")));
    EXPECT_THAT(texts, Not(Contains("Reached the total number of h refinements")));
    EXPECT_EQ(rowDataValues(readFile(study_ / "convergenceData.xml")).size(), c.rows);
    // Archives were asked for, but an interrupted solve makes none even though it counts as a
    // success.
    EXPECT_TRUE(outcome.volumeZip.empty());
    EXPECT_TRUE(outcome.geometryZip.empty());
  }
  EXPECT_TRUE(containsLine(logLines(), "] TRUVO execution was cancelled; will deem it successful"));
}

TEST_F(SolverRefinementTest, UnreadableSummaryOfARefinementStepLeavesTheSolve) {
  useStudy("linear-stress");
  ScenarioParts parts;
  parts.results = summaryStep({"50 0.001", "100 0.002"});
  // The element is cut off, so the summary exists but is not well-formed XML.
  parts.refine = "file summary.xml \"<resultSummary\"";
  const Outcome outcome = solve(writeScenario(scenarioText(parts)), kLinearStressId, true);

  // An unreadable summary leaves the solve as an exception, unlike a step that exits with a
  // failure code, which the case table expects to be reported without one.
  EXPECT_FALSE(outcome.exception.empty());
  EXPECT_EQ(outcome.errorMessage, "An error occurred during refinement phase 0.");
  // The good rows of the initial solve are not published either, whereas after a step with a
  // failure code they are.
  EXPECT_FALSE(fs::exists(study_ / "convergenceData.xml"));
  EXPECT_TRUE(outcome.volumeZip.empty());
}

// A solve in a folder that an earlier refining solve used reads and packs only what its own runs wrote:
// a refinement run without a summary fails the solve with the summary error (never an earlier summary
// read as its own), and a solve without convergence data publishes no convergence file.
TEST_F(SolverRefinementTest, ASecondSolveInTheFolderReadsAndPacksOnlyItsOwnRunResults) {
  struct Case {
    const char* name;
    std::string results;  // the second solve's initial solve
    std::string exception;
    std::string logLine;
  };
  const Case cases[] = {
      {"a refinement run that writes no summary", summaryStep({"40 0.001", "100 0.002"}),
       "Couldn't read the TRUVO summary XML", ""},
      {"an initial solve without convergence data",
       "file summary.xml \"<resultSummary nDisconnectedBodyGroups=\\\"1\\\"/>\"", "",
       "] No convergence data found for initial solve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(study_);
    // Both folders are cleared between cases but not between the two solves of one case, since the
    // leftovers of the first solve are what the second must not use.
    fs::remove_all(solve_);
    fs::create_directories(solve_);
    useStudy("linear-stress");
    ScenarioParts first;
    first.results = summaryStep({"50 0.001", "100 0.002"});
    // The first solve refines once and converges, from 100 to 100.5, so it leaves both a
    // refinement summary and a convergence file behind.
    first.refine = summaryStep({"100 0.002", "100.5 0.00201"});
    const Outcome earlier = solve(writeScenario(scenarioText(first)), kLinearStressId, true);
    ASSERT_TRUE(earlier.result) << earlier.exception;
    ASSERT_THAT(messageTexts(), Contains("Problem converged"));
    ASSERT_TRUE(fs::exists(study_ / "convergenceData.xml"));

    ScenarioParts second;
    // Only the initial step is set; the refinement step keeps its default, which writes no
    // summary.
    second.results = c.results;
    const Outcome outcome = solve(writeScenario(scenarioText(second)), kLinearStressId, true);

    EXPECT_EQ(outcome.exception, c.exception);
    EXPECT_FALSE(fs::exists(study_ / "convergenceData.xml"));
    const std::vector<std::string> texts = messageTexts();
    // Each absent text would betray a stale summary. Reading the first solve's refinement summary
    // would give 100 to 100.5 and "Problem converged", its initial rows would give 50%, and taking
    // the second solve's own initial summary for the refinement's would compare 100 with 100 and
    // give 0%.
    EXPECT_THAT(texts, Not(Contains("Problem converged")));
    EXPECT_THAT(texts, Not(Contains("Convergence rate: 50%")));
    EXPECT_THAT(texts, Not(Contains("Convergence rate: 0%")));
    if (c.exception.empty()) {
      EXPECT_TRUE(outcome.result);
      EXPECT_THAT(zipEntries(solve_ / "volume.zip"), Not(Contains("convergenceData.xml")));
    } else {
      EXPECT_EQ(outcome.errorMessage, "An error occurred during refinement phase 0.");
      // The initial rows start at 40 so that the rate, (100 - 40) / 100 = 60%, differs from the
      // 50% of the first solve.
      EXPECT_THAT(texts, Contains("Convergence rate: 60%"));
    }
    if (!c.logLine.empty()) {
      EXPECT_TRUE(containsLine(logLines(), c.logLine));
      ORVELKASTOSolver::openLogFile(temp_ / "log", false);
    }
  }
}

struct RefinementCase {
  const char* name;
  // Pairs of text to find in the study and text to put in its place, applied in order before the
  // solve.
  std::vector<std::pair<std::string, std::string>> studyEdits;
  std::string results;  // steps of the initial solve
  std::string refine;   // steps of every refinement run
  bool result;
  long refinementRuns;
  std::string errorMessage;
  std::vector<std::string> events;               // message texts that must be there
  std::vector<std::string> absentEvents;         // message texts that must not
  // A missing value and an empty list differ: the first demands that no file exists, the second
  // would demand a file without rows.
  std::optional<std::vector<std::string>> rows;  // rows of convergenceData.xml; none: no file
  std::string logLine;                           // a line the log must hold
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failure would show the parameter as raw bytes.
void PrintTo(const RefinementCase& c, std::ostream* out) { *out << c.name; }

// Moves the tracked column from 0 to 1, which is the one missing from the short rows. It stands
// above the table because the table copies it during initialization, which runs from top to bottom
// within a file.
const std::pair<std::string, std::string> kDisplacementTarget = {
    "\"TargetResultComponent\": \"VMStress\"", "\"TargetResultComponent\": \"Displacements\""};

// Rates are relative to the newer value: 100 to 100.5 gives 0.5 / 100.5 = 0.497512%, below the
// threshold of 1. A lone row rates 50%, and with the threshold edited to 50 this converges, so
// equality is enough. In the last case neither initial row has column 1, yet 50% is expected and
// one run follows; its row "200 0.004" has the column while the row before it does not, so no rate
// can be formed and the solve fails in phase 1.
const RefinementCase kRefinementCases[] = {
    {"SingleInitialRowRatesFiftyPercent",
     {{"\"AdaptiveMeshRefinementThreshold\": 1.0", "\"AdaptiveMeshRefinementThreshold\": 50"}},
     summaryStep({"8 0.1"}),
     "",
     true,
     0,
     "",
     {"Convergence rate: 50%", "Problem converged"},
     {"Reached the total number of h refinements"},
     std::vector<std::string>{"8.000000 0.100000"},
     ""},
    {"ConvergesAfterOneRefinement",
     {},
     summaryStep({"50 0.001", "100 0.002"}),
     summaryStep({"100 0.002", "100.5 0.00201"}),
     true,
     1,
     "",
     {"Convergence rate: 50%", "Convergence rate: 0.497512%", "Problem converged"},
     {"Reached the total number of h refinements"},
     std::vector<std::string>{"50.000000 0.001000", "100.000000 0.002000", "100.500000 0.002010"},
     ""},
    // A mode named by the summary wins over the settings; modes keep the initial rows as they are.
    {"SummaryNamesTheTrackedMode",
     {},
     "file summary.xml " + quoted(summaryXml(1, "1 2", {"50 0.001", "100 0.00101"}, 2)),
     "",
     true,
     0,
     "",
     {"Convergence rate: 0.990099%", "Problem converged"},
     {"Convergence rate: 50%"},
     std::vector<std::string>{"50.000000 0.001000", "100.000000 0.001010"},
     ""},
    {"FailedFirstRefinementStep",
     {},
     summaryStep({"50 0.001", "100 0.002"}),
     "exit 1",
     false,
     1,
     "An error occurred during refinement phase 0.",
     {"Convergence rate: 50%"},
     {"Problem converged", "Reached the total number of h refinements"},
     std::vector<std::string>{"50.000000 0.001000", "100.000000 0.002000"},
     "] TRUVO execution failed"},
    {"RefinementStepWithoutConvergenceData",
     {},
     summaryStep({"50 0.001", "100 0.002"}),
     "file summary.xml \"<resultSummary nDisconnectedBodyGroups=\\\"1\\\"/>\"",
     false,
     1,
     "An error occurred during refinement phase 0.",
     {},
     {"Problem converged", "Reached the total number of h refinements"},
     std::vector<std::string>{"50.000000 0.001000", "100.000000 0.002000"},
     ""},
    {"InitialSolveWithoutConvergenceData",
     {},
     "file summary.xml \"<resultSummary nDisconnectedBodyGroups=\\\"1\\\"/>\"",
     "",
     true,
     0,
     "",
     {},
     {"Problem converged"},
     std::nullopt,
     "] No convergence data found for initial solve"},
    {"TargetComponentWithoutAColumn",
     {{"\"TargetResultComponent\": \"VMStress\"", "\"TargetResultComponent\": \"FirstPrincipalStress\""}},
     summaryStep({"50 0.001", "100 0.002"}),
     "",
     true,
     0,
     "",
     {},
     {"Problem converged"},
     std::nullopt,
     "] No convergence data found for initial solve's selected result component"},
    // An earlier row without the tracked column gives no rate: refinement stops as without data.
    {"InitialRowsOfDifferentLengths",
     {kDisplacementTarget},
     summaryStep({"50", "100 0.002"}),
     "",
     true,
     0,
     "",
     {},
     {"Problem converged"},
     std::nullopt,
     "] No convergence rate for result column 1"},
    {"EarlierBlockWithoutTheTrackedColumn",
     {kDisplacementTarget},
     summaryStep({"50", "100"}),
     summaryStep({"100 0.002", "200 0.004"}),
     false,
     1,
     "An error occurred during refinement phase 1.",
     {"Convergence rate: 50%"},
     {"Problem converged", "Reached the total number of h refinements"},
     std::vector<std::string>{"50.000000", "100.000000", "200.000000 0.004000"},
     "] No convergence rate for result column 1"},
};

class RefinementCaseTest : public SolveTest, public ::testing::WithParamInterface<RefinementCase> {};

TEST_P(RefinementCaseTest, Runs) {
  const RefinementCase& c = GetParam();
  useStudy("linear-stress");
  for (const auto& [from, to] : c.studyEdits) editStudy(from, to);
  ScenarioParts parts;
  parts.results = c.results;
  // An empty string also replaces the default step; the entries that use it expect no refinement
  // run.
  parts.refine = c.refine;
  const Outcome outcome = solve(writeScenario(scenarioText(parts)), kLinearStressId, false);

  // Holds for the failing cases too: they are reported through the result and the error message
  // and never thrown.
  EXPECT_EQ(outcome.exception, "");
  EXPECT_EQ(outcome.result, c.result);
  EXPECT_EQ(outcome.errorMessage, c.errorMessage);
  EXPECT_EQ(countOf(jobs(), "refineresults"), c.refinementRuns);
  const std::vector<std::string> texts = messageTexts();
  for (const std::string& event : c.events) EXPECT_THAT(texts, Contains(event));
  for (const std::string& event : c.absentEvents) EXPECT_THAT(texts, Not(Contains(event)));
  if (c.rows) {
    // Compares the published text exactly, with six decimals and in order, so an additional,
    // missing or reordered row fails.
    EXPECT_THAT(rowDataValues(readFile(study_ / "convergenceData.xml")), ElementsAreArray(*c.rows));
  } else {
    EXPECT_FALSE(fs::exists(study_ / "convergenceData.xml"));
  }
  if (!c.logLine.empty()) {
    EXPECT_TRUE(containsLine(logLines(), c.logLine)) << c.logLine;
  }
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, RefinementCaseTest, ::testing::ValuesIn(kRefinementCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvtest
