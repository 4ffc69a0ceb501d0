// Tests of the project wrapper: the study folders the solve tests use load, select and save back
// through it; study selection, the settings the solve reads, the results objects it creates on demand,
// the convergence rows, the MappingData annotation and the failure texts.
#include "Solver/TrevalonProject.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Solver/JobSizeLimiter.h"
#include "datamodel/core/TrevalonJson.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/geometry/ConvergenceTable.h"
#include "datamodel/schema/geometry/DesignOutcomeExternalFileNameReference.h"
#include "datamodel/schema/geometry/DesignOutcomeSimulation.h"
#include "datamodel/schema/geometry/MeshFieldType.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/SolveStateType.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"
#include "package/ConvergenceBlock.h"
#include "package/ConvergenceHistory.h"
#include "package/ConvergenceRows.h"
#include "tests/support/TempFolder.h"

namespace {

using ORVELKASTOSolver::TrevalonProject;
namespace fs = std::filesystem;
using orvtest::TempFolder;

// The root of the checked-in study folders, built from a path macro the build supplies. Tests that
// only load and select read from here directly; the one test that saves works on a copy.
const fs::path kStudies = fs::path(ORV_FIXTURES_DIR) / "solve" / "studies";

// The failure text of `action`, or "no exception".
template <typename Action>
std::string failureOf(Action&& action) {
  // The result of the action is dropped; only its failure counts. Any exception other than
  // TrevalonProject::Exception passes through, and GoogleTest then reports the test as failed
  // instead of comparing a text.
  try {
    action();
  } catch (const TrevalonProject::Exception& e) {
    return e.what();
  }
  // This text also serves as the expected value for success: the limiter test compares against it
  // for the study types that select without a failure.
  return "no exception";
}

// Copies a fixture folder into a fresh scratch folder, so that saving never touches the fixture.
void copyFolder(const fs::path& from, const fs::path& to) {
  // With an existing target folder, fs::copy puts the contents of `from` straight into `to`, so
  // "project.json" ends up directly in the copied folder and not one level deeper.
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// The largest element count a limiter accepts with no nodes, found by bisection.
std::uint64_t elementLimit(const ORVELKASTOSolver::JobSizeLimiter& limiter) {
  // The search keeps two rules: `low` is taken as accepted and everything above `high` as refused.
  // It starts at the largest 32-bit value because that is the widest count passed to check(). Zero
  // is assumed to fit and is not tried, so a limiter that refuses everything also gives 0. The
  // answer is right only if a limiter that refuses one count refuses all larger ones.
  std::uint64_t low = 0, high = 0xFFFFFFFFu;
  std::string message;
  while (low < high) {
    // The midpoint is rounded up so that the range shrinks on each pass. With low = 4 and high = 5
    // it gives 5; rounding down would give 4, and an accepted 4 would set low to 4 again without
    // end. The 64-bit type leaves room for the + 1 at the full range.
    const std::uint64_t mid = low + (high - low + 1) / 2;
    // The cast loses nothing, since mid stays at or below high, which starts at 0xFFFFFFFF. The
    // message is needed for the call but is not read here.
    if (limiter.check(0, static_cast<std::uint32_t>(mid), message)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

// One study folder and the answers the wrapper must give for it. The values repeat what the
// folder's project.json holds, so a change to a fixture has to be made in both places.
struct StudyFixture {
  const char* folder;
  const char* studyId;
  const char* name;
  // Whether the study carries refinement settings, which is not the same as whether its type
  // allows refinement: "linear-stress-plain" has none, although linear stress studies allow it.
  bool refinement;
  bool contacts;
  // Empty when the study sets no number of modes, as opposed to a count of zero.
  std::optional<std::uint32_t> modes;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// StudyFixture. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const StudyFixture& fixture, std::ostream* out) { *out << fixture.folder; }

// Holds no state of its own; each case makes its own scratch folder and projects, so the cases can
// run in any order.
class StudyFixturesTest : public ::testing::TestWithParam<StudyFixture> {};

// The solve copies "project.json" out of the study folder, and its results run leaves a copy in
// "trvResults" that the solve loads, selects the same study in and saves again.
TEST_P(StudyFixturesTest, LoadsSelectsSavesAndReloadsTheSameStudy) {
  const StudyFixture& fixture = GetParam();
  TempFolder scratch("study-fixture");
  copyFolder(kStudies / fixture.folder, scratch / "study");

  TrevalonProject project;
  // This load is given the file and the later ones the folder that holds it; both forms have to
  // work.
  project.load(scratch / "study" / "project.json");
  // Asserted, not just expected, because the selection below uses the same id and nothing after it
  // would mean much for another study.
  ASSERT_EQ(project.onlyStudy(), std::optional<std::string>(fixture.studyId));
  project.selectStudy(fixture.studyId);
  EXPECT_EQ(project.studyName(), fixture.name);
  EXPECT_EQ(project.refinementSettings().has_value(), fixture.refinement);
  EXPECT_EQ(project.contactsSupported(), fixture.contacts);
  EXPECT_TRUE(project.meshWithEdges());
  EXPECT_EQ(project.numberOfModes(), fixture.modes);
  ASSERT_NE(project.jobLimiter(), nullptr);

  // copy_file does not create folders, so the results folder has to be there first.
  fs::create_directories(scratch / "study" / "trvResults");
  fs::copy_file(scratch / "study" / "project.json", scratch / "study" / "trvResults" / "project.json");
  TrevalonProject results;
  results.load(scratch / "study" / "trvResults");
  results.selectStudy(fixture.studyId);
  // The columns are set before the row and have the same width, one, so adding the row leaves the
  // column list as it is.
  results.setConvergenceColumns({1});
  results.addConvergenceRow({2.5});
  results.setStatus(3, "");
  // The save goes over the very folder the project was loaded from, as the solve does with its
  // results copy.
  results.save(scratch / "study" / "trvResults");

  // A third object is used so that the checks below read what was written to disk and not what
  // `results` still holds in memory.
  TrevalonProject reloaded;
  reloaded.load(scratch / "study" / "trvResults");
  reloaded.selectStudy(fixture.studyId);
  EXPECT_EQ(reloaded.studyName(), fixture.name);
  EXPECT_EQ(reloaded.solverStudy()->getStatus(), 3);
  ASSERT_NE(reloaded.solverStudy()->getConvergence().get(), nullptr);
  // The table data is one flat list of numbers, so one row of one column gives a size of 1.
  EXPECT_EQ(reloaded.solverStudy()->getConvergence().get()->getData().size(), 1u);
}

// The empty braces at the end of a case stand for no number of modes. The ids have to match those
// in the fixture files, since both onlyStudy() and selectStudy() are checked against them.
INSTANTIATE_TEST_SUITE_P(
    Studies, StudyFixturesTest,
    ::testing::Values(
        StudyFixture{"linear-stress", "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4a01", "Bracket", true, true, {}},
        StudyFixture{"linear-stress-plain", "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4b01", "Plate", false, true, {}},
        StudyFixture{"modal", "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4c01", "Frame", true, true, 8u},
        StudyFixture{"explicit", "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4d01", "Drop", false, false, {}}),
    [](const ::testing::TestParamInfo<StudyFixture>& info) {
      // GoogleTest accepts only letters, digits and underscores in the names of parameterized
      // cases, so "linear-stress-plain" becomes "linear_stress_plain". Two folders that differ
      // only in '-' and '_' would get the same name, which GoogleTest refuses.
      std::string name = info.param.folder;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

TEST(StudyFixtures, TheRefinementStudiesHoldTheSettingsTheSolveTestsExpect) {
  // A value inherited from the shell would scale the limits and break the exact numbers below, so
  // it is removed before any study is selected.
  unsetenv("PELMORA_MESH_LIMIT_SCALING_FACTOR");  // the default scale 8
  TrevalonProject linear;
  linear.load(kStudies / "linear-stress");
  linear.selectStudy("5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4a01");
  auto settings = linear.refinementSettings();
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->maxSteps, 2u);
  EXPECT_EQ(settings->adaptiveThreshold, 1.0);
  EXPECT_EQ(settings->refinementThreshold, 0.5);
  EXPECT_EQ(settings->resultComponent, 1);  // VMStress
  EXPECT_FALSE(settings->globalRefinement);
  EXPECT_EQ(settings->mode, 0u);
  EXPECT_TRUE(linear.refinementAllowed());
  // 950000 x 8 = 7600000 elements, the same figure the limiter table further down gives for
  // LinearStress.
  EXPECT_EQ(elementLimit(*linear.jobLimiter()), 950000u * 8u);

  TrevalonProject modal;
  modal.load(kStudies / "modal");
  modal.selectStudy("5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4c01");
  settings = modal.refinementSettings();
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->maxSteps, 2u);
  // The mode to refine for is 8, which is also the number of modes this study asks for.
  EXPECT_EQ(settings->mode, 8u);
  EXPECT_EQ(settings->resultComponent, 0);
  EXPECT_TRUE(modal.refinementAllowed());
  // 8 modes weigh every node: 50 x 8 x nodes + 7500 x elements <= 7000 x 8 x 10^6.
  std::string message;
  // With 1000000 nodes the nodes take 50 x 8 x 10^6 = 4 x 10^8 of the 5.6 x 10^10 available. The
  // remaining 5.56 x 10^10 divided by 7500 is 7413333.3, so 7413333 elements fit and one more does
  // not.
  EXPECT_TRUE(modal.jobLimiter()->check(1000000, 7413333, message));
  EXPECT_FALSE(modal.jobLimiter()->check(1000000, 7413334, message));

  TrevalonProject exp;
  exp.load(kStudies / "explicit");
  exp.selectStudy("5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4d01");
  EXPECT_FALSE(exp.refinementAllowed());
  // Read the name as "not (explicit with a solid body)". This study is explicit, but no solid body
  // is found in its annotations, so the answer is true.
  EXPECT_TRUE(exp.notExplicitWithSolidBody());
}

TEST(StudyFixtures, TwoStudiesHaveNoOnlyStudyAndEachSelects) {
  TrevalonProject project;
  project.load(kStudies / "two-studies");
  // With two studies the answer is empty and not the first one, so a caller has to name the study
  // it wants.
  EXPECT_EQ(project.onlyStudy(), std::nullopt);
  project.selectStudy("5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4e01");
  EXPECT_EQ(project.studyName(), "Left");
  // A second selection on the same loaded project replaces the current study; no new load is
  // needed.
  project.selectStudy("5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4e02");
  EXPECT_EQ(project.studyName(), "Right");
  EXPECT_NE(project.jobLimiter(), nullptr);
}

TEST(StudyFixtures, TheInjectionMoldingStudyIsSelectedButHasNoJobLimiter) {
  TrevalonProject project;
  project.load(kStudies / "injection-molding");
  const std::string id = "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4f01";
  ASSERT_EQ(project.onlyStudy(), std::optional<std::string>(id));
  // The selection fails but still takes effect: the study is current afterwards and its name can
  // be read. A caller that catches this exception therefore has a selected study with a null
  // limiter, unlike after an unknown id, which leaves no study selected.
  EXPECT_EQ(failureOf([&] { project.selectStudy(id); }),
            "The Trevalon study does not have a valid job limiter");
  EXPECT_EQ(project.studyName(), "Housing");
  EXPECT_EQ(project.jobLimiter(), nullptr);
}

// ----- The wrapper's own cases, over small projects written by the tests -----

const char* const kStudyId = "0a0b0c0d-0000-4000-8000-000000000001";

// The variable parts of a small project with exactly one study, whose id is kStudyId. The defaults
// alone give a project that loads and whose study can be selected, so a test sets only the parts
// it is about.
struct ProjectText {
  std::string studyClass = "ProblemDefinitionStudySimulation";
  std::string studyType = "LinearStress";
  std::string studyRelations;    // inside the study's "relationships"
  std::string projectRelations;  // further members of the project's "relationships"
  std::string entries;           // further objects, each ending in ",\n"
};

// Every part is pasted in as it stands, without escaping, so callers have to pass valid JSON
// fragments. A quote or backslash in a study type or class would break the file.
std::string textOf(const ProjectText& p) {
  std::string text = "{\"data\": [\n";
  // The extra objects come first and the study last. That is why each entry has to end in a comma,
  // while the study closes the list without one. Empty entries leave nothing behind.
  text += p.entries;
  // The comma before the extra project members is written only when there are some, since a comma
  // directly before the closing brace would be invalid JSON.
  text +=
      "{\"type\": \"ProjectSimulation\", \"id\": \"0a0b0c0d-0000-4000-8000-000000000000\", \"attributes\": "
      "{\"Type\": \"Simulation\", \"Version\": \"14.159.1\"}, \"relationships\": {"
      "\"problemdefinitionstudies\": {\"data\": [{\"type\": \"" +
      p.studyClass + "\", \"id\": \"" + kStudyId + "\"}]}" +
      (p.projectRelations.empty() ? "" : ", " + p.projectRelations) + "}},\n";
  text += "{\"type\": \"" + p.studyClass + "\", \"id\": \"" + kStudyId + "\", \"attributes\": {\"Type\": \"" +
          p.studyType +
          "\", \"Name\": \"Study\", \"Description\": \"About the study\", \"Version\": "
          "\"14.159.1\"}, \"relationships\": {" +
          p.studyRelations + "}}\n]}\n";
  return text;
}

// Writes the project into its own folder under `scratch` and loads it.
void loadText(TrevalonProject& project, const TempFolder& scratch, const ProjectText& text,
              const std::string& folder = "project") {
  // A test that loads several projects from one scratch folder gives each its own folder name.
  // With the default name a second call would overwrite the first project's file.
  orvtest::writeFile(scratch / folder / "project.json", textOf(text));
  project.load(scratch / folder);
}

// One attribute of the study, linked under "attributes ".
ProjectText withAttribute(const std::string& studyType, const std::string& attributeClass,
                          const std::string& attributes) {
  ProjectText text;
  text.studyType = studyType;
  // The space at the end of the key is part of it. The tests of modes and refinement settings find
  // their attributes through this spelling, so trimming it would change what they test.
  text.studyRelations =
      "\"attributes \": {\"data\": [{\"type\": \"" + attributeClass + "\", \"id\": \"attr\"}]}";
  // The entry and the link above share the id "attr" and the class name; both have to match for
  // the study to get the attribute.
  text.entries =
      "{\"type\": \"" + attributeClass + "\", \"id\": \"attr\", \"attributes\": {" + attributes + "}},\n";
  return text;
}

TEST(TrevalonProjectTest, EveryOperationNeedsAProjectAndTheStudyOperationsAStudy) {
  TrevalonProject empty;
  // The plain accessors give null when nothing is loaded; the operations below throw instead.
  EXPECT_EQ(empty.project(), nullptr);
  EXPECT_EQ(empty.jobLimiter(), nullptr);
  const std::string notLoaded = "No Trevalon project is loaded";
  TempFolder scratch("wrapper-unloaded");
  // The flag says whether a study is needed as well. With false only the project is checked; with
  // true, as used further down, a loaded project without a selected study fails too.
  EXPECT_EQ(failureOf([&] { empty.checkLoaded(false); }), notLoaded);
  EXPECT_EQ(failureOf([&] { empty.save(scratch.path()); }), notLoaded);
  EXPECT_EQ(failureOf([&] { empty.onlyStudy(); }), notLoaded);
  EXPECT_EQ(failureOf([&] { empty.selectStudy(kStudyId); }), notLoaded);
  EXPECT_EQ(failureOf([&] { empty.hasSolidBodyInMappingData(); }), notLoaded);
  // Without a project a study operation reports the missing project and not the missing study, so
  // the project is checked first.
  EXPECT_EQ(failureOf([&] { empty.studyName(); }), notLoaded);
  EXPECT_EQ(failureOf([&] { empty.solverStudy(); }), notLoaded);
  // The refused save has written nothing, not even an empty project file.
  EXPECT_TRUE(fs::is_empty(scratch.path()));

  TrevalonProject loaded;
  // Loaded but not selected: even a project with a single study does not make that study current
  // on its own.
  loadText(loaded, scratch, ProjectText{});
  const std::string noStudy = "No current study is set";
  EXPECT_EQ(failureOf([&] { loaded.checkLoaded(true); }), noStudy);
  EXPECT_EQ(failureOf([&] { loaded.studyName(); }), noStudy);
  EXPECT_EQ(failureOf([&] { loaded.refinementSettings(); }), noStudy);
  EXPECT_EQ(failureOf([&] { loaded.refinementAllowed(); }), noStudy);
  EXPECT_EQ(failureOf([&] { loaded.contactsSupported(); }), noStudy);
  EXPECT_EQ(failureOf([&] { loaded.meshWithEdges(); }), noStudy);
  EXPECT_EQ(failureOf([&] { loaded.numberOfModes(); }), noStudy);
  EXPECT_EQ(failureOf([&] { loaded.solverStudy(); }), noStudy);
  EXPECT_EQ(failureOf([&] { loaded.resultsObject(); }), noStudy);
  EXPECT_EQ(failureOf([&] { loaded.addConvergenceRow({1.0}); }), noStudy);
  EXPECT_EQ(failureOf([&] { loaded.setStatus(3, ""); }), noStudy);
  // Without a study the project-wide questions still answer.
  EXPECT_FALSE(loaded.hasSolidBodyInMappingData());
  // Finding the only study does not depend on a selection, so a caller can use it to learn which
  // id to select.
  EXPECT_EQ(loaded.onlyStudy(), std::optional<std::string>(kStudyId));
}

TEST(TrevalonProjectTest, AProjectWithoutStudiesHasNoOnlyStudy) {
  TempFolder scratch("wrapper-no-study");
  orvtest::writeFile(
      scratch / "p" / "project.json",
      "{\"data\": [{\"type\": \"ProjectSimulation\", \"id\": \"root\", \"attributes\": {}}]}\n");
  TrevalonProject project;
  project.load(scratch / "p");
  EXPECT_EQ(project.onlyStudy(), std::nullopt);
  // With no studies at all, selecting gives the same text as an id that matches none.
  EXPECT_EQ(failureOf([&] { project.selectStudy(kStudyId); }),
            "The study was not found in the Trevalon project");
}

TEST(TrevalonProjectTest, SelectingFailsForUnknownIdsInvalidIdTextsAndStudiesOfAnotherKind) {
  TempFolder scratch("wrapper-select");
  TrevalonProject project;
  loadText(project, scratch, ProjectText{});
  const std::string notFound = "The study was not found in the Trevalon project";
  // An absent id, an empty text, a text that is no id, the real id with one character too many and
  // the real id in capitals. The last two show that the whole text has to match, including its
  // case.
  for (const std::string& id :
       {std::string("0a0b0c0d-0000-4000-8000-000000000009"), std::string(""), std::string("not an id"),
        std::string(kStudyId) + "0", std::string("0A0B0C0D-0000-4000-8000-000000000001")}) {
    EXPECT_EQ(failureOf([&] { project.selectStudy(id); }), notFound) << id;
    // A failed search leaves the current study as it was, here null. The same object is used for
    // every id, so an earlier failure must not affect a later one either.
    EXPECT_EQ(project.currentStudy(), nullptr);
  }

  // A study of a class that is not the simulation one. onlyStudy() still counts it and returns its
  // id, but selecting it is refused, so an id from onlyStudy() is no promise that the selection
  // will work.
  ProjectText generative;
  generative.studyClass = "ProblemDefinitionStudy";
  generative.studyType = "GenerativeDesign";
  TrevalonProject other;
  loadText(other, scratch, generative, "generative");
  EXPECT_EQ(other.onlyStudy(), std::optional<std::string>(kStudyId));
  EXPECT_EQ(failureOf([&] { other.selectStudy(kStudyId); }),
            "The Trevalon study did not seem to be a simulation study");
  // Unlike a missing limiter, the wrong kind of study does not become current.
  EXPECT_EQ(other.currentStudy(), nullptr);
}

// The answers expected for one study type. maxElements is used only when hasLimiter is true; the
// other rows hold 0 there.
struct LimiterCase {
  const char* studyType;
  bool hasLimiter;
  std::uint64_t maxElements;  // with no nodes, at the default scale 8
  bool refinementAllowed;
  bool contacts;
};

TEST(TrevalonProjectTest, TheSimulationTypeChoosesTheLimiterAndTheRefinementAndContactAnswers) {
  unsetenv("PELMORA_MESH_LIMIT_SCALING_FACTOR");
  // The limits are exact. 7600000 is 950000 x 8, 19200000 is 2400000 x 8, and for Modal and
  // Buckling 5.6 x 10^10 / 7500 = 7466666.7 is rounded down to 7466666. Having a limiter and
  // allowing refinement are separate answers: Buckling and Nonlinear have the first without the
  // second.
  const LimiterCase cases[] = {
      {"LinearStress", true, 7600000, true, true},
      {"Modal", true, 7466666, true, true},  // one mode without ModalFrequencies
      {"Ecooling", false, 0, false, true},
      {"Thermal", true, 19200000, true, true},
      {"ThermalStress", true, 7600000, true, true},
      {"Buckling", true, 7466666, false, true},
      {"Nonlinear", true, 7600000, false, true},
      {"Explicit", true, 7600000, false, false},
      {"ShapeOptimization", true, 7600000, false, true},
      {"InjectionMolding", false, 0, false, true},
      {"ExplicitQuasiStatic", true, 7600000, false, true},
      {"Simulation", false, 0, false, true},
      {"Undefined", false, 0, false, true},
  };
  TempFolder scratch("wrapper-limiters");
  for (const LimiterCase& c : cases) {
    SCOPED_TRACE(c.studyType);
    ProjectText text;
    text.studyType = c.studyType;
    TrevalonProject project;
    loadText(project, scratch, text, c.studyType);
    // The failure is kept and checked later because the study has to be current in both cases; the
    // refinement and contact answers below are asked even where no limiter exists.
    const std::string failure = failureOf([&] { project.selectStudy(kStudyId); });
    ASSERT_NE(project.currentStudy(), nullptr);
    if (c.hasLimiter) {
      EXPECT_EQ(failure, "no exception");
      ASSERT_NE(project.jobLimiter(), nullptr);
      EXPECT_EQ(elementLimit(*project.jobLimiter()), c.maxElements);
    } else {
      EXPECT_EQ(failure, "The Trevalon study does not have a valid job limiter");
      EXPECT_EQ(project.jobLimiter(), nullptr);
    }
    EXPECT_EQ(project.refinementAllowed(), c.refinementAllowed);
    EXPECT_EQ(project.contactsSupported(), c.contacts);
    // True for Explicit as well, because these projects carry no annotations and so no solid body.
    EXPECT_TRUE(project.notExplicitWithSolidBody());
  }
}

TEST(TrevalonProjectTest, AnotherStudyWithoutALimiterDropsThePreviousLimiter) {
  TempFolder scratch("wrapper-limiter-drop");
  // Two studies in one project: a thermal one, which has a limiter, and an electronics cooling
  // type, which has none.
  orvtest::writeFile(scratch / "p" / "project.json", R"({"data": [
  {"type": "ProjectSimulation", "id": "root", "attributes": {}, "relationships": {"problemdefinitionstudies":
    {"data": [{"type": "ProblemDefinitionStudySimulation", "id": "a1"},
              {"type": "ProblemDefinitionStudySimulation", "id": "a2"}]}}},
  {"type": "ProblemDefinitionStudySimulation", "id": "a1", "attributes": {"Type": "Thermal", "Name": "One"}},
  {"type": "ProblemDefinitionStudySimulation", "id": "a2", "attributes": {"Type": "Ecooling", "Name": "Two"}}
]}
)");
  TrevalonProject project;
  project.load(scratch / "p");
  project.selectStudy("a1");
  ASSERT_NE(project.jobLimiter(), nullptr);
  // The failed selection must clear the limiter too. If the thermal one stayed, the mesh of study
  // "Two" would be judged by the limits of study "One".
  EXPECT_EQ(failureOf([&] { project.selectStudy("a2"); }),
            "The Trevalon study does not have a valid job limiter");
  EXPECT_EQ(project.studyName(), "Two");
  EXPECT_EQ(project.jobLimiter(), nullptr);
}

// A study type, the one attribute attached to it and the count that must come out. An attribute
// that belongs to another study type has to be ignored, which several rows check.
struct ModesCase {
  const char* studyType;
  const char* attributeClass;
  const char* attributes;
  std::optional<std::uint32_t> modes;
};

TEST(TrevalonProjectTest, TheNumberOfModesComesFromTheStudyKindsOwnAttribute) {
  unsetenv("PELMORA_MESH_LIMIT_SCALING_FACTOR");
  const ModesCase cases[] = {
      {"Modal", "ModalFrequencies", "\"IsNumberOfModesOn\": true, \"NumberOfModes\": 10", 10u},
      {"Modal", "ModalFrequencies", "\"IsNumberOfModesOn\": false, \"NumberOfModes\": 10", std::nullopt},
      {"Modal", "LinearBuckling", "\"NumberOfModes\": 10", std::nullopt},
      {"Buckling", "LinearBuckling", "\"NumberOfModes\": 4", 4u},
      {"Buckling", "ModalFrequencies", "\"IsNumberOfModesOn\": true, \"NumberOfModes\": 10", std::nullopt},
      {"LinearStress", "ModalFrequencies", "\"IsNumberOfModesOn\": true, \"NumberOfModes\": 10",
       std::nullopt},
      // The low 32 bits of the stored 64-bit count.
      {"Buckling", "LinearBuckling", "\"NumberOfModes\": 4294967299", 3u},
  };
  TempFolder scratch("wrapper-modes");
  int n = 0;
  for (const ModesCase& c : cases) {
    SCOPED_TRACE(std::string(c.studyType) + " " + c.attributes);
    TrevalonProject project;
    // Numbered folders, because study types repeat between the rows and a shared folder would be
    // overwritten.
    loadText(project, scratch, withAttribute(c.studyType, c.attributeClass, c.attributes),
             std::to_string(n++));
    project.selectStudy(kStudyId);
    EXPECT_EQ(project.numberOfModes(), c.modes);
    // Linear stress is left out because its limiter does not follow the formula below: with no
    // nodes it accepts 7600000 elements, while the formula would give 7466666.
    if (std::string(c.studyType) != "LinearStress") {
      // The limiter weighs nodes by the modes, one when none are set.
      const std::uint64_t modes = c.modes.value_or(1);
      std::string message;
      const std::uint64_t nodes = 1000;
      // The largest element count that fits beside 1000 nodes. With 10 modes the nodes take 50 x
      // 10 x 1000 = 500000, and (56000000000 - 500000) / 7500 = 7466600. With one mode the result
      // is 7466660, so a count that was ignored or wrongly used would show up here.
      const std::uint64_t fit = (56000000000ull - 50 * modes * nodes) / 7500;
      EXPECT_TRUE(project.jobLimiter()->check(nodes, static_cast<std::uint32_t>(fit), message));
      EXPECT_FALSE(project.jobLimiter()->check(nodes, static_cast<std::uint32_t>(fit + 1), message));
      // The text comes from the refused check just above and has to name the largest count that
      // would have fitted, not the one that was asked for.
      EXPECT_NE(message.find(std::to_string(fit) + " elements"), std::string::npos) << message;
    }
  }
}

TEST(TrevalonProjectTest, RefinementSettingsComeFromTheFirstRefinementAttribute) {
  TempFolder scratch("wrapper-refinement");
  ProjectText text;
  // The first attribute is of another kind and has to be passed over. Of the two refinement
  // attributes r1 must win; r2 differs in its step count, so taking the last one would be noticed.
  text.studyRelations =
      "\"attributes \": {\"data\": [{\"type\": \"ModalFrequencies\", \"id\": \"m\"}, "
      "{\"type\": \"AdaptiveMeshRefinementSettings\", \"id\": \"r1\"}, "
      "{\"type\": \"AdaptiveMeshRefinementSettings\", \"id\": \"r2\"}]}";
  text.entries =
      "{\"type\": \"ModalFrequencies\", \"id\": \"m\", \"attributes\": {}},\n"
      "{\"type\": \"AdaptiveMeshRefinementSettings\", \"id\": \"r1\", \"attributes\": "
      "{\"MaxNumberOfMeshRefinements\": 5000000000, \"AdaptiveMeshRefinementThreshold\": 0.25, "
      "\"RefinementThreshold\": 0.75, \"TargetResultComponent\": \"HeatFlux\", \"GlobalRefinement\": true, "
      "\"Mode\": 3}},\n"
      "{\"type\": \"AdaptiveMeshRefinementSettings\", \"id\": \"r2\", \"attributes\": "
      "{\"MaxNumberOfMeshRefinements\": 1}},\n";
  TrevalonProject project;
  loadText(project, scratch, text);
  project.selectStudy(kStudyId);
  auto settings = project.refinementSettings();
  ASSERT_TRUE(settings.has_value());
  // 5000000000 does not fit in 32 bits, so the step count has to keep its full width. The number
  // of modes is different: that one is cut to its low 32 bits.
  EXPECT_EQ(settings->maxSteps, 5000000000u);
  EXPECT_EQ(settings->adaptiveThreshold, 0.25);
  EXPECT_EQ(settings->refinementThreshold, 0.75);
  EXPECT_EQ(settings->resultComponent, 16);
  EXPECT_TRUE(settings->globalRefinement);
  EXPECT_EQ(settings->mode, 3u);

  TrevalonProject pressure;
  loadText(pressure, scratch,
           withAttribute("LinearStress", "AdaptiveMeshRefinementSettings",
                         "\"TargetResultComponent\": \"Pressure\""),
           "pressure");
  pressure.selectStudy(kStudyId);
  // The selection itself succeeds. The component is translated only when the settings are read, so
  // that is where an unsupported one fails.
  EXPECT_EQ(failureOf([&] { pressure.refinementSettings(); }), "Unrecognized TDM result component type");

  TrevalonProject temperature;
  loadText(temperature, scratch,
           withAttribute("Thermal", "AdaptiveMeshRefinementSettings",
                         "\"TargetResultComponent\": \"Temperature\""),
           "temperature");
  temperature.selectStudy(kStudyId);
  ASSERT_TRUE(temperature.refinementSettings().has_value());
  EXPECT_EQ(temperature.refinementSettings()->resultComponent, 15);
}

TEST(TrevalonProjectTest, ResultComponentNumbersOfTheTrackedFieldTypes) {
  // Pairs of a field type and the component number it becomes. The mapping has gaps and no
  // formula, so each known type is listed.
  const std::pair<int, int> known[] = {{0, 0},     {20001, 1},  {20000, 2}, {21021, 6},
                                       {21022, 8}, {20008, 15}, {21023, 16}};
  for (auto [type, number] : known) EXPECT_EQ(ORVELKASTOSolver::resultComponentNumber(type), number) << type;
  // Types with no component number, among them 1. That is a valid result of the mapping but not a
  // valid input, so passing an already translated number is caught.
  for (int type : {20002, 1, -1, 10000, 21024}) {
    EXPECT_EQ(failureOf([&] { ORVELKASTOSolver::resultComponentNumber(type); }),
              "Unrecognized TDM result component type")
        << type;
  }
}

struct MeshCase {
  const char* label;
  const char* studyRelations;
  const char* entries;
  bool withEdges;
};

TEST(TrevalonProjectTest, OnlyLinearElementsOfTheSolversMeshSettingsDropTheEdges) {
  // Edges are dropped only if the settings are of the solver's own class and the order is linear.
  // Leaving the order out counts as linear, while leaving out the whole settings object keeps the
  // edges. The last row says "Linear" inside a different class, which is not looked at.
  const MeshCase cases[] = {
      {"linear", R"("meshsettingsvariables": {"data": {"type": "MeshSettingsVariablesTRUVO", "id": "m"}})",
       R"({"type": "MeshSettingsVariablesTRUVO", "id": "m", "attributes": {"MeshElementOrderType": "Linear"}},)",
       false},
      {"default order",
       R"("meshsettingsvariables": {"data": {"type": "MeshSettingsVariablesTRUVO", "id": "m"}})",
       R"({"type": "MeshSettingsVariablesTRUVO", "id": "m", "attributes": {}},)", false},
      {"parabolic", R"("meshsettingsvariables": {"data": {"type": "MeshSettingsVariablesTRUVO", "id": "m"}})",
       R"({"type": "MeshSettingsVariablesTRUVO", "id": "m", "attributes": {"MeshElementOrderType": "Parabolic"}},)",
       true},
      {"no mesh settings", "", "", true},
      {"another kind",
       R"("meshsettingsvariables": {"data": {"type": "MeshSettingsVariablesBase", "id": "m"}})",
       R"({"type": "MeshSettingsVariablesBase", "id": "m", "attributes": {"Data": {"order": "Linear"}}},)",
       true},
  };
  TempFolder scratch("wrapper-mesh");
  for (const MeshCase& c : cases) {
    SCOPED_TRACE(c.label);
    ProjectText text;
    text.studyRelations = c.studyRelations;
    // The rows already carry the trailing comma that textOf() needs; a row without entries just
    // adds a blank line.
    text.entries = std::string(c.entries) + "\n";
    TrevalonProject project;
    loadText(project, scratch, text, c.label);
    project.selectStudy(kStudyId);
    EXPECT_EQ(project.meshWithEdges(), c.withEdges);
  }
}

// A project whose host annotations hold `mappingData` (a JSON value) under "MappingData".
ProjectText withMappingData(const std::string& studyType, const std::string& mappingData,
                            const std::string& applicationName = TrevalonProject::hostApplicationId(),
                            const std::string& key = TrevalonProject::annotationKey(),
                            const std::string& itemName = "MappingData") {
  // The default arguments are evaluated at each call, so they follow the application id and
  // annotation key in force at that moment.
  ProjectText text;
  text.studyType = studyType;
  // The first of the two annotation objects is a decoy from another application. It holds an item
  // that is also named "MappingData", with the value 7, which is no array. A lookup by item name
  // alone would stop there and fail.
  text.projectRelations = R"("applicationdata": {"data": [{"type": "ApplicationData", "id": "other"},
      {"type": "ApplicationData", "id": "host"}]})";
  // Inside the host's object the wanted item comes second, after one with another name, so taking
  // the first item would not work either.
  text.entries =
      R"({"type": "ApplicationData", "id": "other", "attributes": {"Name": "x", "ApplicationName": "y"},
      "relationships": {"data": {"data": [{"type": "ApplicationDataItem", "id": "other-item"}]}}},
    {"type": "ApplicationDataItem", "id": "other-item", "attributes": {"Name": "MappingData", "Value": 7}},
    {"type": "ApplicationData", "id": "host", "attributes": {"Name": ")" +
      key + R"(", "ApplicationName": ")" + applicationName + R"("},
      "relationships": {"data": {"data": [{"type": "ApplicationDataItem", "id": "plain"},
                                          {"type": "ApplicationDataItem", "id": "mapping"}]}}},
    {"type": "ApplicationDataItem", "id": "plain", "attributes": {"Name": "Other", "Value": {"a": 1}}},
    {"type": "ApplicationDataItem", "id": "mapping", "attributes": {"Name": ")" +
      itemName + R"(", "Value": )" + mappingData + "}},\n";
  return text;
}

// An annotation value and what hasSolidBodyInMappingData() makes of it. Both answers and failures
// are kept as text so that one comparison covers them.
struct MappingCase {
  const char* mappingData;
  const char* outcome;  // "true", "false" or the failure text
};

TEST(TrevalonProjectTest, MappingDataFindsASolidBodyOrNamesTheFault) {
  // The list is read in order and the search ends at the first solid body. A solid followed by 5
  // therefore gives true, while 5 followed by a solid fails. A sheet body is passed over, the body
  // type is compared with its case, and an array written inside a string is not unpacked but
  // counts as corrupt.
  const MappingCase cases[] = {
      {R"([{"body": {"bodyType": "solid"}}, 5])", "true"},
      {R"([5, {"body": {"bodyType": "solid"}}])", "Corrupt MappingData annotation"},
      {R"([{"body": {"bodyType": "sheet"}}, {"body": {"bodyType": "solid", "id": 2}}])", "true"},
      {R"([{"body": {"bodyType": "sheet"}}])", "false"},
      {R"([])", "false"},
      {R"({})", "Corrupt MappingData annotation"},
      {R"("[{\"body\": {\"bodyType\": \"solid\"}}]")", "Corrupt MappingData annotation"},
      {R"([{"body": {"bodyType": 1}}])", "Corrupt MappingData annotation"},
      {R"([{"body": []}])", "Corrupt MappingData annotation"},
      {R"([{"bodyType": "solid"}])", "Corrupt MappingData annotation"},
      {R"([{"body": {"bodyType": "Solid"}}])", "false"},
  };
  TempFolder scratch("wrapper-mapping");
  int n = 0;
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.mappingData);
    TrevalonProject project;
    // No study is selected here: the annotations belong to the project, so the question can be
    // asked right after the load.
    loadText(project, scratch, withMappingData("Explicit", c.mappingData), std::to_string(n++));
    std::string outcome;
    try {
      outcome = project.hasSolidBodyInMappingData() ? "true" : "false";
    } catch (const TrevalonProject::Exception& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.outcome);
  }
}

TEST(TrevalonProjectTest, MappingDataThatIsNoJsonTextFailsToParse) {
  // A value that writes as no JSON text: an infinity comes out as a number too large to read back.
  TempFolder scratch("wrapper-mapping-parse");
  TrevalonProject project;
  loadText(project, scratch, withMappingData("Explicit", "[]"));
  // Index 1 is the host's object; index 0 is the decoy that withMappingData() puts before it.
  auto host = project.project()->getApplicationData().at(1);
  ASSERT_EQ(host->getData().size(), 2u);
  Json::Value value(Json::arrayValue);
  value.append(std::numeric_limits<double>::infinity());
  // The value is set on the loaded model because a JSON file has no way to write an infinity. The
  // failure text differs from the "Corrupt" one: here the text could not be read back at all,
  // there it was read but had the wrong shape.
  host->getData().at(1)->setValue(TrevalonDataModel::TrevalonJson(value));
  EXPECT_EQ(failureOf([&] { project.hasSolidBodyInMappingData(); }),
            "Failed to parse the MappingData annotation");
}

TEST(TrevalonProjectTest, MappingDataIsOnlyReadFromTheHostsAnnotationsUnderItsOwnName) {
  const std::string solid = R"([{"body": {"bodyType": "solid"}}])";
  TempFolder scratch("wrapper-mapping-keys");
  // The first row matches in all three names. Each other row changes exactly one of them, so a
  // failing row shows which comparison is missing.
  struct {
    const char* label;
    ProjectText text;
    bool found;
  } cases[] = {
      {"host", withMappingData("Explicit", solid), true},
      {"other application", withMappingData("Explicit", solid, "com.example.other"), false},
      {"other key",
       withMappingData("Explicit", solid, TrevalonProject::hostApplicationId(), "com.example.key"), false},
      {"item name case",
       withMappingData("Explicit", solid, TrevalonProject::hostApplicationId(),
                       TrevalonProject::annotationKey(), "mappingdata"),
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    TrevalonProject project;
    loadText(project, scratch, c.text, c.label);
    project.selectStudy(kStudyId);
    EXPECT_EQ(project.hasSolidBodyInMappingData(), c.found);
    // An explicit study with a solid body meshes without edges; no other answer changes.
    EXPECT_EQ(project.meshWithEdges(), !c.found);
    EXPECT_EQ(project.notExplicitWithSolidBody(), !c.found);
  }

  // Any other study type ignores the annotation for its mesh and body answers.
  TrevalonProject linear;
  loadText(linear, scratch, withMappingData("LinearStress", solid), "linear");
  linear.selectStudy(kStudyId);
  // The body is still found for a linear study. What changes is that the two answers after this
  // one do not take it into account.
  EXPECT_TRUE(linear.hasSolidBodyInMappingData());
  EXPECT_TRUE(linear.meshWithEdges());
  EXPECT_TRUE(linear.notExplicitWithSolidBody());
}

TEST(TrevalonProjectTest, TheAnnotationSettingsHaveDefaultsThatTestsReplace) {
  EXPECT_EQ(TrevalonProject::hostApplicationId(), "com.trevalon.orvelkasto.host");
  EXPECT_EQ(TrevalonProject::annotationKey(), "com.trevalon.orvelkasto.study-annotations");
  const std::string solid = R"([{"body": {"bodyType": "solid"}}])";
  TempFolder scratch("wrapper-settings");
  TrevalonProject project;
  // The annotations are written under the test's own names while the defaults are still in force,
  // so the first question must not find them.
  loadText(project, scratch, withMappingData("Explicit", solid, "org.test.app", "org.test.key"));
  EXPECT_FALSE(project.hasSolidBodyInMappingData());
  TrevalonProject::setHostApplicationId("org.test.app");
  TrevalonProject::setAnnotationKey("org.test.key");
  // The same loaded project now gives the other answer, so both names are read at each question
  // and not stored at load time.
  EXPECT_TRUE(project.hasSolidBodyInMappingData());
  // The two settings are static and shared by every test in this process, so they are put back
  // before the test ends. Otherwise later tests that expect the defaults would fail.
  TrevalonProject::setHostApplicationId("");
  TrevalonProject::setAnnotationKey("");
  EXPECT_EQ(TrevalonProject::hostApplicationId(), "com.trevalon.orvelkasto.host");
  EXPECT_EQ(TrevalonProject::annotationKey(), "com.trevalon.orvelkasto.study-annotations");
  EXPECT_FALSE(project.hasSolidBodyInMappingData());
}

TEST(TrevalonProjectTest, AFailedLoadListsTheErrorsAndKeepsTheProjectItHad) {
  TempFolder scratch("wrapper-load-failure");
  TrevalonProject project;
  loadText(project, scratch, ProjectText{});
  project.selectStudy(kStudyId);
  // Kept to check below that a failed load leaves the very same project object in place, so
  // pointers taken from it earlier can still be used.
  TrevalonDataModel::ProjectSimulation* before = project.project();

  // A link to an object that is not there: the load files the missing object and the array that holds it
  // as errors; the newer minor version and the unknown member only as information, which is not listed.
  orvtest::writeFile(scratch / "broken" / "project.json", R"({"data": [
  {"type": "ProjectSimulation", "id": "r", "attributes": {"Version": "14.160.0", "Unknown": 1},
   "relationships": {"problemdefinitionstudies":
    {"data": [{"type": "ProblemDefinitionStudySimulation", "id": "missing"}]}}}
]}
)");
  // The failure text has a fixed heading, then one line per error with a tab, its index from 0,
  // the text and the error code in brackets.
  EXPECT_EQ(failureOf([&] { project.load(scratch / "broken"); }),
            "Failed to load the Trevalon project:\n"
            "\t[0]: Cannot get object: \"missing.json\" (-9972)\n"
            "\t[1]: r: ProblemDefinitionStudies (-9972)\n");
  EXPECT_EQ(project.project(), before);
  // The selected study survives a failed load as well, unlike a successful load, which clears it.
  EXPECT_EQ(project.studyName(), "Study");

  const fs::path absent = scratch / "absent";
  EXPECT_EQ(failureOf([&] { project.load(absent); }), "Failed to load the Trevalon project:\n\t[0]: Path \"" +
                                                          absent.string() + "\" not found. (-9994)\n");
  // The path exists but is neither a folder nor a supported kind of file, which gives a different
  // error from a missing path.
  const fs::path text = scratch / "notes.txt";
  orvtest::writeFile(text, "x");
  EXPECT_EQ(failureOf([&] { project.load(text); }),
            "Failed to load the Trevalon project:\n\t[0]: Unsupported file type in " + text.string() +
                " (-9996)\n");
  EXPECT_EQ(project.project(), before);
}

TEST(TrevalonProjectTest, AnotherLoadForgetsTheStudyAndItsResults) {
  TempFolder scratch("wrapper-reload");
  TrevalonProject project;
  loadText(project, scratch, ProjectText{});
  project.selectStudy(kStudyId);
  // Creates a solver study and a results object, so that there is something for the next load to
  // forget.
  project.resultsObject();
  // The same file is loaded again, and nothing was saved in between. The id is still valid, but
  // the study has to be selected once more.
  project.load(scratch / "project" / "project.json");
  EXPECT_EQ(project.currentStudy(), nullptr);
  EXPECT_EQ(failureOf([&] { project.resultsObject(); }), "No current study is set");
  project.selectStudy(kStudyId);
  // The project loaded again has no solver study: a new one is made, not the one of the old project.
  EXPECT_EQ(project.currentStudy()->getSolverStudies().size(), 0u);
  project.solverStudy();
  EXPECT_EQ(project.currentStudy()->getSolverStudies().size(), 1u);
}

TEST(TrevalonProjectTest, ASaveWritesOneProjectFileAndAFailedSaveListsTheErrors) {
  TempFolder scratch("wrapper-save");
  TrevalonProject project;
  loadText(project, scratch, ProjectText{});
  project.selectStudy(kStudyId);
  project.setStatus(3, "");
  // The target folder does not exist yet; the save makes it.
  project.save(scratch / "saved");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(scratch / "saved"))
    files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"project.json"});

  orvtest::writeFile(scratch / "file", "not a folder");
  const std::string failure = failureOf([&] { project.save(scratch / "file"); });
  // rfind with position 0 tests only whether the text starts this way. The rest of the message is
  // left open on purpose of the check: only the heading and the first index are pinned.
  EXPECT_EQ(failure.rfind("Failed to save the Trevalon project:\n\t[0]: ", 0), 0u) << failure;
  EXPECT_EQ(failure.back(), '\n');
  // The failed save must leave the plain file in its way as it was.
  EXPECT_EQ(orvtest::readFile(scratch / "file"), "not a folder");
}

TEST(TrevalonProjectTest, TheSolverStudyIsTheStudysFirstOrANewOneNamedAfterTheStudy) {
  TempFolder scratch("wrapper-solver-study");
  TrevalonProject fresh;
  loadText(fresh, scratch, ProjectText{});
  fresh.selectStudy(kStudyId);
  TrevalonDataModel::SolverStudySimulation* created = fresh.solverStudy();
  ASSERT_NE(created, nullptr);
  // The second call returns the object made by the first and does not add another.
  EXPECT_EQ(fresh.solverStudy(), created);
  EXPECT_EQ(created->getName(), "Study");
  EXPECT_EQ(created->getDescription(), "About the study");
  ASSERT_EQ(fresh.currentStudy()->getSolverStudies().size(), 1u);
  EXPECT_EQ(fresh.currentStudy()->getSolverStudies().at(0), created);

  ProjectText held;
  // A solver study of the base class stands first in the list. It has to be skipped, because the
  // wrapper needs the first one of the simulation class.
  held.studyRelations = R"("solverstudies": {"data": [{"type": "SolverStudyBase", "id": "base"},
      {"type": "SolverStudySimulation", "id": "ss"}]})";
  held.entries = R"({"type": "SolverStudyBase", "id": "base", "attributes": {"Name": "Base"}},
    {"type": "SolverStudySimulation", "id": "ss", "attributes": {"Name": "Earlier"},
      "relationships": {"designoutcomes": {"data": [{"type": "DesignOutcomeSimulation", "id": "o1"},
                                                    {"type": "DesignOutcomeSimulation", "id": "o2"}]}}},
    {"type": "DesignOutcomeSimulation", "id": "o1", "attributes": {"SequenceNumber": 0}},
    {"type": "DesignOutcomeSimulation", "id": "o2", "attributes": {"SequenceNumber": 1}},
)";
  TrevalonProject existing;
  loadText(existing, scratch, held, "held");
  existing.selectStudy(kStudyId);
  ASSERT_NE(existing.solverStudy(), nullptr);
  EXPECT_EQ(existing.solverStudy()->getName(), "Earlier");
  // Still two: an existing solver study is used, so nothing is added.
  EXPECT_EQ(existing.currentStudy()->getSolverStudies().size(), 2u);

  // The results object comes after the two outcomes the solver study holds, and is kept.
  TrevalonDataModel::DesignOutcomeSimulation* results = existing.resultsObject();
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(existing.resultsObject(), results);
  // The outcomes already there are numbered 0 and 1, so the new one gets 2. It is appended and the
  // older results stay untouched.
  EXPECT_EQ(results->getSequenceNumber(), 2u);
  EXPECT_EQ(results->getName(), "Results");
  EXPECT_EQ(results->getDescription(), "Results for the simulation solve");
  EXPECT_FALSE(results->getCreationTime().isUnset());
  // A new results object already has one solve state, Undefined, until setStatus() gives it
  // another.
  ASSERT_EQ(results->getSolveStates().size(), 1u);
  EXPECT_EQ(results->getSolveStates().at(0).value(), TrevalonDataModel::SolveStateType::Undefined);
  ASSERT_EQ(existing.solverStudy()->getDesignOutcomes().size(), 3u);
  EXPECT_EQ(existing.solverStudy()->getDesignOutcomes().at(2), results);
}

TEST(TrevalonProjectTest, SelectingAnotherStudyKeepsTheResultsAlreadyFound) {
  TempFolder scratch("wrapper-keep-results");
  orvtest::writeFile(scratch / "p" / "project.json", R"({"data": [
  {"type": "ProjectSimulation", "id": "root", "attributes": {}, "relationships": {"problemdefinitionstudies":
    {"data": [{"type": "ProblemDefinitionStudySimulation", "id": "a1"},
              {"type": "ProblemDefinitionStudySimulation", "id": "a2"}]}}},
  {"type": "ProblemDefinitionStudySimulation", "id": "a1", "attributes": {"Type": "Thermal", "Name": "One"}},
  {"type": "ProblemDefinitionStudySimulation", "id": "a2", "attributes": {"Type": "Thermal", "Name": "Two"}}
]}
)");
  TrevalonProject project;
  project.load(scratch / "p");
  project.selectStudy("a1");
  auto* solverStudy = project.solverStudy();
  auto* results = project.resultsObject();
  // The solver study and results found for "One" stay in use although "Two" is now current. Code
  // that wants results for another study has to load the project again first. The limiter behaves
  // differently: it changes with each selection.
  project.selectStudy("a2");
  EXPECT_EQ(project.solverStudy(), solverStudy);
  EXPECT_EQ(project.resultsObject(), results);
  EXPECT_EQ(solverStudy->getName(), "One");
}

// The columns as plain numbers, so that whole lists can be compared at once.
std::vector<int> columnsOf(const TrevalonDataModel::ConvergenceTable& table) {
  std::vector<int> columns;
  for (const auto& column : table.getColumns().values()) columns.push_back(column.value());
  return columns;
}

// The flat data of the table, row after row: the value at row r and column c is at r x width + c.
std::vector<float> dataOf(const TrevalonDataModel::ConvergenceTable& table) {
  return std::vector<float>(table.getData().values().begin(), table.getData().values().end());
}

TEST(TrevalonProjectTest, ConvergenceColumnsAndRowsKeepEveryRowAsWideAsTheColumns) {
  using TrevalonDataModel::MeshFieldType;
  TempFolder scratch("wrapper-convergence");
  TrevalonProject project;
  loadText(project, scratch, ProjectText{});
  project.selectStudy(kStudyId);
  TrevalonDataModel::ConvergenceTable* table = project.convergenceTable();
  ASSERT_NE(table, nullptr);
  // The table is made on the first request and attached to the solver study; later requests return
  // the same one.
  EXPECT_EQ(project.convergenceTable(), table);
  EXPECT_EQ(project.solverStudy()->getConvergence().get(), table);
  EXPECT_TRUE(table->getColumns().empty());
  EXPECT_TRUE(table->getData().empty());

  // Callers pass component numbers, and the table stores the matching field types: 1 becomes
  // VMStress and 2 Displacements.
  project.setConvergenceColumns({1, 2});
  EXPECT_EQ(columnsOf(*table), (std::vector<int>{MeshFieldType::VMStress, MeshFieldType::Displacements}));
  // The row is wider than the two columns, so a third column of type Undefined is added to keep
  // the row whole.
  project.addConvergenceRow({0.1, 2.0, 3.0});
  EXPECT_EQ(columnsOf(*table), (std::vector<int>{MeshFieldType::VMStress, MeshFieldType::Displacements,
                                                 MeshFieldType::Undefined}));
  EXPECT_EQ(dataOf(*table), (std::vector<float>{0.1f, 2.0f, 3.0f}));
  // The table stores floats, and 0.1 rounds differently there than in a double. Comparisons
  // therefore have to use 0.1f.
  EXPECT_NE(static_cast<double>(dataOf(*table)[0]), 0.1);

  project.addConvergenceRow({4.0, 5.0, 6.0});
  EXPECT_EQ(dataOf(*table), (std::vector<float>{0.1f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}));

  // With rows stored, a narrower row is padded and a wider one widens the table; nothing shifts.
  project.addConvergenceRow({7.0});
  // The row before this one was filled up to three values. This row has four, so every stored row
  // gets one more value at its end; simply appending would move all later rows out of their
  // columns.
  project.addConvergenceRow({8.0, 9.0, 10.0, 11.0});
  EXPECT_EQ(table->getColumns().size(), 4u);
  std::vector<float> data = dataOf(*table);
  // Four rows of four columns.
  ASSERT_EQ(data.size(), 16u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> expected{0.1f, 2, 3, nan, 4, 5, 6, nan, 7, nan, nan, nan, 8, 9, 10, 11};
  for (std::size_t i = 0; i < data.size(); ++i) {
    // NaN is not equal to itself, so the padded places need their own check; EXPECT_EQ would fail
    // on them even when they are right.
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(data[i])) << i;
    } else {
      EXPECT_EQ(data[i], expected[i]) << i;
    }
  }

  // The padding survives a save.
  project.save(scratch / "project");
  TrevalonProject reloaded;
  reloaded.load(scratch / "project");
  reloaded.selectStudy(kStudyId);
  std::vector<float> reloadedData = dataOf(*reloaded.convergenceTable());
  ASSERT_EQ(reloadedData.size(), 16u);
  for (std::size_t i = 0; i < reloadedData.size(); ++i) {
    EXPECT_EQ(std::isnan(reloadedData[i]), std::isnan(expected[i])) << i;
  }

  project.resizeConvergenceColumns(2);
  EXPECT_EQ(columnsOf(*table), (std::vector<int>{MeshFieldType::VMStress, MeshFieldType::Displacements}));
  // Growing again does not bring back an earlier type; the added column is Undefined.
  project.resizeConvergenceColumns(3);
  EXPECT_EQ(columnsOf(*table), (std::vector<int>{MeshFieldType::VMStress, MeshFieldType::Displacements,
                                                 MeshFieldType::Undefined}));
}

TEST(TrevalonProjectTest, AnEmptyTableTakesTheWidthOfItsFirstRow) {
  using TrevalonDataModel::MeshFieldType;
  TempFolder scratch("wrapper-convergence-first");
  TrevalonProject project;
  loadText(project, scratch, ProjectText{});
  project.selectStudy(kStudyId);
  project.setConvergenceColumns({1, 2, 15});
  // No row is stored yet, so the first row sets the width and the third column is dropped. Once
  // there are rows, a narrower one is padded instead, as the test above shows.
  project.addConvergenceRow({1.5, 2.5});
  EXPECT_EQ(columnsOf(*project.convergenceTable()),
            (std::vector<int>{MeshFieldType::VMStress, MeshFieldType::Displacements}));
  EXPECT_EQ(dataOf(*project.convergenceTable()), (std::vector<float>{1.5f, 2.5f}));
}

TEST(TrevalonProjectTest, ThePublishedConvergenceRowsReachTheTableInOrderAndSurviveASave) {
  // Two blocks with one column and two rows each, added to the history in order.
  ORVELKASTOSolver::ConvergenceBlock first;
  first.columnIds() = {1};
  first.addRow({10.0});
  first.addRow({12.0});
  ORVELKASTOSolver::ConvergenceBlock second;
  second.columnIds() = {1};
  second.addRow({13.0});
  second.addRow({13.5});
  ORVELKASTOSolver::ConvergenceHistory history;
  history.addBlock(first);
  history.addBlock(second);
  ORVELKASTOSolver::ConvergenceRows rows;
  // The rows refer to the history by pointer, so it has to outlive them.
  rows.history = &history;

  TempFolder scratch("wrapper-rows");
  TrevalonProject project;
  loadText(project, scratch, ProjectText{});
  project.selectStudy(kStudyId);
  project.setConvergenceColumns({1});
  rows.addToProject(project);
  // Four block rows become three table rows. The last value of each block, 12.0 and 13.5, ends up
  // second and third; 10.0 and 13.0 do not appear, and the leading 6.0 is worked out by
  // addToProject().
  EXPECT_EQ(dataOf(*project.convergenceTable()), (std::vector<float>{6.0f, 12.0f, 13.5f}));
  project.save(scratch / "project");

  TrevalonProject reloaded;
  reloaded.load(scratch / "project");
  reloaded.selectStudy(kStudyId);
  EXPECT_EQ(columnsOf(*reloaded.convergenceTable()),
            (std::vector<int>{TrevalonDataModel::MeshFieldType::VMStress}));
  EXPECT_EQ(dataOf(*reloaded.convergenceTable()), (std::vector<float>{6.0f, 12.0f, 13.5f}));
}

TEST(TrevalonProjectTest, TheStatusSetsTheSolverStudyAndExactlyOneSolveState) {
  using TrevalonDataModel::SolveStateType;
  // Only 3, 4 and 5 have a solve state of their own; the other numbers tried become Undefined.
  const std::pair<int, int> cases[] = {{3, SolveStateType::Complete},  {4, SolveStateType::Cancelled},
                                       {5, SolveStateType::Failed},    {0, SolveStateType::Undefined},
                                       {2, SolveStateType::Undefined}, {6, SolveStateType::Undefined}};
  TempFolder scratch("wrapper-status");
  TrevalonProject project;
  loadText(project, scratch, ProjectText{});
  project.selectStudy(kStudyId);
  // One project is used for all statuses so that each has to replace the state of the one before.
  // A state that was added instead would make the size check below fail on the second pass.
  for (auto [status, state] : cases) {
    SCOPED_TRACE(status);
    project.setStatus(status, "message " + std::to_string(status));
    // The solver study keeps the number as given, even where the solve state can only say
    // Undefined, as for 2 or 6.
    EXPECT_EQ(project.solverStudy()->getStatus(), status);
    EXPECT_EQ(project.solverStudy()->getErrorMessage(), "message " + std::to_string(status));
    const auto& states = project.resultsObject()->getSolveStates();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.at(0).value(), state);
  }
}

TEST(TrevalonProjectTest, FileReferencesAreAppendedToTheResultsObjectAndSaved) {
  TempFolder scratch("wrapper-references");
  TrevalonProject project;
  loadText(project, scratch, ProjectText{});
  project.selectStudy(kStudyId);
  project.addExternalFileReference(2, "volume.zip");
  project.addExternalFileReference(3, "TRUVO-stdoutstderr.out");
  project.setStatus(3, "");
  project.save(scratch / "project");

  TrevalonProject reloaded;
  reloaded.load(scratch / "project");
  reloaded.selectStudy(kStudyId);
  // The saved results are read through the model and not with resultsObject(), which on a freshly
  // loaded project adds a new outcome after those already there. The checks would then look at an
  // empty object.
  auto* results = reloaded.currentStudy()
                      ->getSolverStudies()
                      .firstOfType<TrevalonDataModel::SolverStudySimulation>()
                      ->getDesignOutcomes()
                      .firstOfType<TrevalonDataModel::DesignOutcomeSimulation>()
                      .get();
  ASSERT_NE(results, nullptr);
  const auto& references = results->getExternalReferences();
  ASSERT_EQ(references.size(), 2u);
  // The list holds references through a base class; the cast gives null for any other kind, which
  // the assertions catch before the pointers are used.
  auto* first = dynamic_cast<TrevalonDataModel::DesignOutcomeExternalFileNameReference*>(references.at(0));
  auto* second = dynamic_cast<TrevalonDataModel::DesignOutcomeExternalFileNameReference*>(references.at(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->getFileType(), 2);
  EXPECT_EQ(first->getFileName(), "volume.zip");
  EXPECT_EQ(second->getFileType(), 3);
  EXPECT_EQ(second->getFileName(), "TRUVO-stdoutstderr.out");
  ASSERT_EQ(results->getSolveStates().size(), 1u);
  EXPECT_EQ(results->getSolveStates().at(0).value(), TrevalonDataModel::SolveStateType::Complete);
}

TEST(TrevalonProjectTest, TextsBecomeStatusAndFileTypeValues) {
  using ORVELKASTOSolver::parseExternalFileNameReferenceType;
  using ORVELKASTOSolver::parseSolverStudyStatus;
  // Texts are matched without regard to case. "canceled" is known only with one l: "Cancelled"
  // counts as unknown and gives 6, the same as an empty text.
  EXPECT_EQ(parseSolverStudyStatus("Done"), 3);
  EXPECT_EQ(parseSolverStudyStatus("canceled"), 4);
  EXPECT_EQ(parseSolverStudyStatus("FAILED"), 5);
  EXPECT_EQ(parseSolverStudyStatus("Created"), 0);
  EXPECT_EQ(parseSolverStudyStatus("Cancelled"), 6);
  EXPECT_EQ(parseSolverStudyStatus(""), 6);
  EXPECT_EQ(parseExternalFileNameReferenceType("TRUVOBulkResults"), 2);
  EXPECT_EQ(parseExternalFileNameReferenceType("truvostructuredmessagejson"), 4);
  // An unknown file type gives 0, unlike an unknown status, which gives 6.
  EXPECT_EQ(parseExternalFileNameReferenceType("volume.zip"), 0);
}

TEST(TrevalonProjectTest, FindingItemsAndObjectsGivesTheFirstMatchOrTheEnd) {
  TempFolder scratch("wrapper-find");
  TrevalonProject project;
  loadText(project, scratch, withMappingData("Explicit", "[]"));
  // Held by reference because the iterators returned by the search are compared with the end of
  // this same list.
  const auto& applications = project.project()->getApplicationData();
  TrevalonDataModel::TrevalonUniqueId host;
  ASSERT_TRUE(host.assign("host"));
  auto found = ORVELKASTOSolver::findObjectById(applications, host);
  ASSERT_NE(found, applications.end());
  // The host's object comes second, after the decoy, so the index is 1.
  EXPECT_EQ(found - applications.begin(), 1);
  TrevalonDataModel::TrevalonUniqueId absent;
  ASSERT_TRUE(absent.assign("absent"));
  EXPECT_EQ(ORVELKASTOSolver::findObjectById(applications, absent), applications.end());

  const auto& items = (*found)->getData();
  auto item = ORVELKASTOSolver::findApplicationDataItem(items, "MappingData");
  ASSERT_NE(item, items.end());
  EXPECT_EQ(item - items.begin(), 1);
  // Item names are compared with their case, so this finds nothing and returns the end, which must
  // not be dereferenced.
  EXPECT_EQ(ORVELKASTOSolver::findApplicationDataItem(items, "mappingdata"), items.end());
}

}  // namespace
