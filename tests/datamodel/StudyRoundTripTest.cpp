// A whole study through both project layouts: a project whose simulation problem definition holds
// study attributes, loads with their load case, a constraint, a material with a pointed-to part and
// mesh settings, and a solver study with its convergence table and two design outcomes, loaded from one
// "project.json", saved as one file and as one file per object, and reloaded equal each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/schema/common/PairFloat64.h"
#include "datamodel/schema/geometry/ConvergenceTable.h"
#include "datamodel/schema/geometry/DesignOutcomeSimulation.h"
#include "datamodel/schema/geometry/LoadCase.h"
#include "datamodel/schema/geometry/MeshElementOrderType.h"
#include "datamodel/schema/geometry/MeshFieldType.h"
#include "datamodel/schema/geometry/MeshSettingsVariablesTRUVO.h"
#include "datamodel/schema/loads/Constraint.h"
#include "datamodel/schema/loads/ForceLoad.h"
#include "datamodel/schema/loads/Material.h"
#include "datamodel/schema/loads/MaterialPhysical.h"
#include "datamodel/schema/loads/TransientPressureLoad.h"
#include "datamodel/schema/studies/LinearStaticStress.h"
#include "datamodel/schema/studies/ModalFrequencies.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/SolveStateType.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"
#include "datamodel/schema/studies/SolverStudyStatusType.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace TrevalonDataModel;
namespace fs = std::filesystem;
using orvtest::TempFolder;

// The path names a folder, not a file: openProject finds the project file inside it. The test only
// reads from here and saves into temporary folders, so the fixture stays as it is between runs.
const std::string kFixture = std::string(ORV_FIXTURES_DIR) + "/datamodel/full-study";

// Gives null both when the project holds no study or several and when the single study is of
// another type, so callers can tell a usable study with one null check.
ProblemDefinitionStudySimulation* onlyStudy(ProjectSimulation& project) {
  if (project.getProblemDefinitionStudies().size() != 1) return nullptr;
  return dynamic_cast<ProblemDefinitionStudySimulation*>(project.getProblemDefinitionStudies().at(0));
}

// What the fixture holds, checked on every copy of the project so that an equal comparison of two
// projects that both lost a part cannot pass.
void expectFullStudy(ProjectSimulation& project) {
  EXPECT_EQ(project.getName(), "Bracket");
  ProblemDefinitionStudySimulation* study = onlyStudy(project);
  // A failing ASSERT leaves only this function, which therefore has to return void; the calling
  // test goes on. Within this function the asserts stand before each dereference or indexed access
  // that depends on them.
  ASSERT_NE(study, nullptr);
  EXPECT_EQ(study->id().str(), "pd");

  const auto& attributes = study->getAttributes();
  ASSERT_EQ(attributes.size(), 2u);
  // Finding attributes by type leaves their order in the container open. Together with the size
  // check of 2, the two lookups prove that exactly one of each kind is there.
  auto statics = attributes.firstOfType<LinearStaticStress>();
  ASSERT_NE(statics, nullptr);
  EXPECT_TRUE(statics->getIsRigidBody());
  auto modal = attributes.firstOfType<ModalFrequencies>();
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->getNumberOfModes(), 6u);
  // NaN compares unequal to everything, itself included, so EXPECT_EQ could never pass here.
  EXPECT_TRUE(std::isnan(modal->getFrequencyRangeUpper()));

  ASSERT_EQ(study->getLoads().size(), 2u);
  auto force = study->getLoads().firstOfType<ForceLoad>();
  ASSERT_NE(force, nullptr);
  EXPECT_EQ(force->id().str(), "force");
  // Exact comparison is fine for 1250.5 and -1.0, since both have an exact binary form.
  EXPECT_EQ(force->getMagnitude(), 1250.5);
  EXPECT_EQ(force->getDirectionUnitVector().getY(), -1.0);
  EXPECT_EQ(force->getLoadCaseId().str(), "case-1");
  auto pulse = study->getLoads().firstOfType<TransientPressureLoad>();
  ASSERT_NE(pulse, nullptr);
  ASSERT_EQ(pulse->getMultiplierCurveData().size(), 2u);
  // 0.1 has no exact binary form, so this equality also requires that saving writes enough digits
  // for the reload to reach the very same double as the literal.
  EXPECT_EQ(pulse->getMultiplierCurveData().at(1)->getFirst(), 0.1);
  ASSERT_EQ(study->getLoadCases().size(), 1u);
  EXPECT_EQ(study->getLoadCases().at(0)->getName(), "Service");
  ASSERT_EQ(study->getConstraints().size(), 1u);
  EXPECT_NE(study->getConstraints().firstOfType<Constraint>(), nullptr);
  ASSERT_EQ(study->getMaterials().size(), 1u);
  Material* steel = study->getMaterials().at(0);
  EXPECT_EQ(steel->getName(), "Steel");
  // The physical part is reached through a holder, and its get() is null when nothing is linked.
  // Testing it first lets the asset id show that the link leads to the right object.
  ASSERT_NE(steel->getPhysical().get(), nullptr);
  EXPECT_EQ(steel->getPhysical().get()->getAssetId(), "a-1");

  // A dynamic_cast of null gives null, so one assertion covers both missing mesh settings and
  // settings of another type.
  auto* mesh = dynamic_cast<MeshSettingsVariablesTRUVO*>(study->getMeshSettingsVariables().get());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->getAbsoluteSize(), 2.5);
  EXPECT_EQ(mesh->getMeshElementOrderType(), MeshElementOrderType::Parabolic);

  auto solved = study->getSolverStudies().firstOfType<SolverStudySimulation>();
  ASSERT_NE(solved, nullptr);
  EXPECT_EQ(solved->getStatus(), SolverStudyStatusType::Done);
  ConvergenceTable* table = solved->getConvergence().get();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->getColumns().size(), 2u);
  EXPECT_EQ(table->getColumns().at(1).value(), MeshFieldType::VMStress);
  // Six values over two columns make three rows, one flat array for the whole table.
  ASSERT_EQ(table->getData().size(), 6u);
  EXPECT_EQ(table->getData().at(2), 2.0f);
  // JSON has no NaN literal, so this value checks that the saved form carries a missing number in
  // some other way and that it comes back as NaN rather than 0.
  EXPECT_TRUE(std::isnan(table->getData().at(5)));

  const auto& outcomes = solved->getDesignOutcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  // Outcomes are taken by position, unlike the attributes and loads above, so a reload that swaps
  // the two fails on the name or on the sequence number.
  auto* first = dynamic_cast<DesignOutcomeSimulation*>(outcomes.at(0));
  auto* second = dynamic_cast<DesignOutcomeSimulation*>(outcomes.at(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->getName(), "First");
  EXPECT_EQ(second->getSequenceNumber(), 1u);
  ASSERT_EQ(first->getSolveStates().size(), 2u);
  EXPECT_EQ(first->getSolveStates().at(1).value(), SolveStateType::Complete);
  EXPECT_EQ(first->getCreationTime().year, 2026);
}

// Directory iteration has no defined order, so the names are sorted to make the result comparable
// with a fixed list. Subfolders are listed by name but not entered, and a folder that doesn't
// exist throws.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StudyRoundTripTest, AFullStudySavesAsOneFileAndAsSeparatedFilesAndReloadsEqual) {
  // One message object collects from every open and save in this test, so the check for errors
  // after the last reload covers all the steps before it.
  TrevalonMessages messages;
  ProjectSimulation project;
  ASSERT_TRUE(project.openProject(kFixture, messages, nullptr)) << messages.toText(true, true, true, true);
  EXPECT_TRUE(messages.errors().empty()) << messages.toText(true, true, true, true);
  // The loaded original is checked before it is saved; otherwise a part lost in this first load
  // would be missing from every later copy too.
  expectFullStudy(project);

  TempFolder single("full-study-single");
  ASSERT_TRUE(project.saveProject(single.path().string(), messages, StorageMode::SingleFile, nullptr))
      << messages.toText(true, true, true, true);
  // Comparing the whole list, not just looking for the name, also fails on any extra file left
  // beside it.
  EXPECT_EQ(filesIn(single.path()), std::vector<std::string>{"project.json"});
  // A fresh object is opened for each reload, so nothing from the original in memory can fill in
  // for data that the save left out.
  ProjectSimulation fromSingle;
  ASSERT_TRUE(fromSingle.openProject(single.path().string(), messages, nullptr))
      << messages.toText(true, true, true, true);
  expectFullStudy(fromSingle);
  // Both sides hold NaN, in the modal frequency range and in the convergence table. A plain == on
  // those values would make even a perfect copy differ.
  EXPECT_TRUE(fromSingle.equals(project, false, false));

  TempFolder separated("full-study-separated");
  ASSERT_TRUE(project.saveProject(separated.path().string(), messages, StorageMode::Separated, nullptr))
      << messages.toText(true, true, true, true);
  const std::vector<std::string> files = filesIn(separated.path());
  EXPECT_EQ(std::count(files.begin(), files.end(), "project.json"), 0);
  // Every object has its own entry; the holders' links lie in their relationships files.
  for (const char* id :
       {"root", "pd", "static", "modal", "force", "pull-dir", "pulse", "p0", "p1", "case-1", "fixed", "steel",
        "steel-physical", "mesh", "ss", "conv", "outcome-1", "outcome-2"}) {
    // In this layout the file name is the object's id plus ".json", so the list repeats the ids of
    // the fixture. An object added there needs its id here to be covered.
    EXPECT_TRUE(fs::exists(separated / (std::string(id) + ".json"))) << id;
  }
  // Only these six are required to have a relationships file; the test says nothing about whether
  // the other objects have one.
  for (const char* id : {"root", "pd", "ss", "force", "pulse", "steel"}) {
    EXPECT_TRUE(fs::exists(separated / (std::string(id) + ".relationships.json"))) << id;
  }
  ProjectSimulation fromSeparated;
  // No storage mode is passed when opening: the loader has to recognise the separated layout from
  // the folder itself.
  ASSERT_TRUE(fromSeparated.openProject(separated.path().string(), messages, nullptr))
      << messages.toText(true, true, true, true);
  expectFullStudy(fromSeparated);
  EXPECT_TRUE(fromSeparated.equals(project, false, false));
  // Compares the two reloads directly, so the layouts are shown to agree with each other as well
  // as with the original.
  EXPECT_TRUE(fromSeparated.equals(fromSingle, false, false));
  EXPECT_TRUE(messages.errors().empty()) << messages.toText(true, true, true, true);

  // The comparison sees the containers: a dropped outcome or a changed convergence row differs.
  auto solved = onlyStudy(fromSeparated)->getSolverStudies().firstOfType<SolverStudySimulation>();
  // The pointer leads into fromSeparated, so the removal changes that project in place. It must
  // come after all checks that expect equality. One of two outcomes is left, which equals has to
  // notice.
  ASSERT_TRUE(solved->getDesignOutcomes().removeAt(1, FileCleanupOptions{}));
  EXPECT_FALSE(fromSeparated.equals(project, false, false));
  auto singleSolved = onlyStudy(fromSingle)->getSolverStudies().firstOfType<SolverStudySimulation>();
  // The new row has two numbers to match the two columns, so it is accepted and the table differs
  // from the original only by its length.
  ASSERT_TRUE(singleSolved->getConvergence().get()->addRow({4.0, 0.125}));
  EXPECT_FALSE(fromSingle.equals(project, false, false));
}

}  // namespace
