// Round trips of a whole simulation study through a project folder: the study's attributes, mesh
// settings and solvers load from one "project.json", a solver study with its outcome is added, and the
// project saves and reloads unchanged; and the removal of geometries that no study holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/schema/geometry/ConvergenceTable.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/geometry/MeshFieldType.h"
#include "datamodel/schema/geometry/MeshSettingsVariablesTRUVO.h"
#include "datamodel/schema/studies/AdaptiveMeshRefinementSettings.h"
#include "datamodel/schema/studies/InjectionLocation.h"
#include "datamodel/schema/studies/LinearBuckling.h"
#include "datamodel/schema/studies/ModalFrequencies.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/ResolutionType.h"
#include "datamodel/schema/studies/Solver.h"
#include "datamodel/schema/studies/SolverParameterNumberOfIterations.h"
#include "datamodel/schema/studies/SolverParameterResolution.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"
#include "datamodel/schema/studies/SolverStudyStatusType.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace TrevalonDataModel;
namespace fs = std::filesystem;
using orvtest::TempFolder;

const std::string kFixtures = std::string(ORV_FIXTURES_DIR) + "/datamodel/studies/";

ProblemDefinitionStudySimulation* onlyStudy(ProjectSimulation& project) {
  if (project.getProblemDefinitionStudies().size() != 1) return nullptr;
  return dynamic_cast<ProblemDefinitionStudySimulation*>(project.getProblemDefinitionStudies().at(0));
}

TEST(StudiesRoundTripTest, AStudyLoadsTakesASolverStudyAndSavesAsOneFileThatReloadsEqual) {
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_TRUE(project.openProject(kFixtures + "study", messages, nullptr))
      << messages.toText(true, true, true, true);
  ProblemDefinitionStudySimulation* study = onlyStudy(project);
  ASSERT_NE(study, nullptr);

  // The study attributes sit under the key with the trailing blank.
  const TrevalonObjectsArray<Attribute>& attributes = study->getAttributes();
  ASSERT_EQ(attributes.size(), 4u);
  auto refinement = attributes.firstOfType<AdaptiveMeshRefinementSettings>();
  ASSERT_NE(refinement, nullptr);
  EXPECT_EQ(refinement->getMaxNumberOfMeshRefinements(), 4u);
  EXPECT_EQ(refinement->getAdaptiveMeshRefinementThreshold(), 0.02);
  EXPECT_TRUE(refinement->getGlobalRefinement());
  auto modal = attributes.firstOfType<ModalFrequencies>();
  ASSERT_NE(modal, nullptr);
  EXPECT_TRUE(modal->getIsNumberOfModesOn());
  EXPECT_EQ(modal->getNumberOfModes(), 8u);
  EXPECT_EQ(modal->getFrequencyRangeLower(), 1.5);
  auto buckling = attributes.firstOfType<LinearBuckling>();
  ASSERT_NE(buckling, nullptr);
  EXPECT_EQ(buckling->getNumberOfModes(), 3u);
  auto gate = attributes.firstOfType<InjectionLocation>();
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->getMaterialId().str(), "mat-1");
  EXPECT_EQ(gate->getMaterialTsetId().str(), "tset-7");

  auto* mesh = dynamic_cast<MeshSettingsVariablesTRUVO*>(study->getMeshSettingsVariables().get());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->getAbsoluteSize(), 2.5);
  EXPECT_TRUE(mesh->getGenerateHexMesh());

  auto solver = study->getSolutionParameters().firstOfType<Solver>();
  ASSERT_NE(solver, nullptr);
  EXPECT_EQ(solver->getName(), "generic");
  auto resolution = solver->getSolverParameters().firstOfType<SolverParameterResolution>();
  ASSERT_NE(resolution, nullptr);
  EXPECT_EQ(resolution->getResolution(), 0.5);
  EXPECT_EQ(resolution->getResolutionType(), ResolutionType::Specified);
  auto iterations = solver->getSolverParameters().firstOfType<SolverParameterNumberOfIterations>();
  ASSERT_NE(iterations, nullptr);
  EXPECT_EQ(iterations->getNumberOfIterations(), 40);

  // The solve's outcome: a new solver study with its status and convergence rows.
  auto solved = std::make_shared<SolverStudySimulation>();
  solved->setName("Modes");
  solved->setStatus(SolverStudyStatusType::Done);
  auto convergence = std::make_shared<ConvergenceTable>();
  ASSERT_TRUE(convergence->addRow({1.0, 0.5}));
  ASSERT_TRUE(convergence->addRow({2.0, 0.25}));
  EXPECT_FALSE(convergence->addRow({3.0, 0.125, 9.0}));  // another width
  ASSERT_TRUE(solved->getConvergence().set(convergence));
  ASSERT_EQ(study->getSolverStudies().add(solved), 0);

  TempFolder target("studies-roundtrip");
  ASSERT_TRUE(project.saveProject(target.path().string(), messages, StorageMode::SingleFile, nullptr))
      << messages.toText(true, true, true, true);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(target.path())) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"project.json"});
  // A parameter set other than the undefined id reaches the file.
  EXPECT_NE(orvtest::readFile(target / "project.json").find("\"tset-7\""), std::string::npos);

  ProjectSimulation reloaded;
  ASSERT_TRUE(reloaded.openProject(target.path().string(), messages, nullptr))
      << messages.toText(true, true, true, true);
  EXPECT_TRUE(reloaded.equals(project, false, false));
  ProblemDefinitionStudySimulation* reloadedStudy = onlyStudy(reloaded);
  ASSERT_NE(reloadedStudy, nullptr);
  auto reloadedSolved = reloadedStudy->getSolverStudies().firstOfType<SolverStudySimulation>();
  ASSERT_NE(reloadedSolved, nullptr);
  EXPECT_EQ(reloadedSolved->id(), solved->id());
  EXPECT_EQ(reloadedSolved->getStatus(), SolverStudyStatusType::Done);
  ConvergenceTable* table = reloadedSolved->getConvergence().get();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getColumns().size(), 2u);
  std::vector<float> rows(table->getData().values().begin(), table->getData().values().end());
  EXPECT_EQ(rows, (std::vector<float>{1.0f, 0.5f, 2.0f, 0.25f}));

  // The comparison is not blind: a changed row makes the projects differ.
  ASSERT_TRUE(table->addRow({4.0, 0.0625}));
  EXPECT_FALSE(reloaded.equals(project, false, false));
}

TEST(StudiesRoundTripTest, GeometriesNoStudyHoldsAreRemovedAndTheirFilesGoAtTheNextSave) {
  // Three project geometries; only the middle one is also held by the study's solver study. The search
  // goes by the ids in the objects' own files, so the project is saved one file per object first.
  ProjectSimulation project;
  auto study = std::make_shared<ProblemDefinitionStudySimulation>();
  auto solverStudy = std::make_shared<SolverStudySimulation>();
  std::vector<std::shared_ptr<Geometry>> geometries;
  for (int i = 0; i < 3; ++i) {
    geometries.push_back(std::make_shared<Geometry>());
    ASSERT_EQ(project.getGeometry().add(geometries.back()), i);
  }
  ASSERT_EQ(solverStudy->getGeometry().add(geometries[1]), 0);
  ASSERT_EQ(study->getSolverStudies().add(solverStudy), 0);
  ASSERT_EQ(project.getProblemDefinitionStudies().add(study), 0);

  TempFolder folder("studies-geometries");
  TrevalonMessages messages;
  ASSERT_TRUE(project.saveProject(folder.path().string(), messages, StorageMode::Separated, nullptr))
      << messages.toText(true, true, true, true);
  auto entryFile = [&folder](const std::shared_ptr<Geometry>& geometry) {
    return folder / (geometry->id().str() + ".json");
  };
  for (const auto& geometry : geometries) ASSERT_TRUE(fs::exists(entryFile(geometry)));

  EXPECT_TRUE(project.removeUnreferencedGeometries());
  ASSERT_EQ(project.getGeometry().size(), 1u);
  EXPECT_EQ(project.getGeometry().at(0), geometries[1].get());
  EXPECT_FALSE(project.removeUnreferencedGeometries());
  EXPECT_TRUE(fs::exists(entryFile(geometries[0])));  // not before the next save

  ASSERT_TRUE(project.saveProject(folder.path().string(), messages, StorageMode::Separated, nullptr))
      << messages.toText(true, true, true, true);
  EXPECT_FALSE(fs::exists(entryFile(geometries[0])));
  EXPECT_TRUE(fs::exists(entryFile(geometries[1])));
  EXPECT_FALSE(fs::exists(entryFile(geometries[2])));
}

// Regression: a project kept in memory (or in one project file) lost every geometry, since the search
// only read ids from the objects' own files.
TEST(StudiesRoundTripTest, GeometriesHeldByAStudyStayInAProjectNeverSaved) {
  ProjectSimulation project;
  auto study = std::make_shared<ProblemDefinitionStudySimulation>();
  auto solverStudy = std::make_shared<SolverStudySimulation>();
  auto held = std::make_shared<Geometry>();
  ASSERT_EQ(project.getGeometry().add(std::make_shared<Geometry>()), 0);
  ASSERT_EQ(project.getGeometry().add(held), 1);
  ASSERT_EQ(solverStudy->getGeometry().add(held), 0);
  ASSERT_EQ(study->getSolverStudies().add(solverStudy), 0);
  ASSERT_EQ(project.getProblemDefinitionStudies().add(study), 0);

  EXPECT_TRUE(project.removeUnreferencedGeometries());
  ASSERT_EQ(project.getGeometry().size(), 1u);
  EXPECT_EQ(project.getGeometry().at(0)->id().str(), held->id().str());
}

TEST(StudiesRoundTripTest, NoGeometriesNothingRemoved) {
  ProjectSimulation project;
  EXPECT_FALSE(project.removeUnreferencedGeometries());
  EXPECT_EQ(project.state(), New);
}

}  // namespace

namespace {

// A geometry no study holds in memory is still kept when the stored file of an object of the studies
// has that id (the file's id counts, not the one in memory). In one project file every object's file
// is "project.json", whose first entry is the project: only the project's id is found there.
TEST(StudiesRoundTripTest, GeometriesFoundInTheStudiesFilesAreKeptInEitherLayout) {
  for (const int32_t mode : {StorageMode::Separated, StorageMode::SingleFile}) {
    SCOPED_TRACE(mode == StorageMode::Separated ? "one file per object" : "one project file");
    TempFolder temp("geometries-by-file");
    ProjectSimulation saved;
    auto study = std::make_shared<ProblemDefinitionStudySimulation>();
    auto solverStudy = std::make_shared<SolverStudySimulation>();
    auto held = std::make_shared<Geometry>();
    ASSERT_EQ(saved.getGeometry().add(held), 0);
    for (int i = 0; i < 4; ++i) ASSERT_GE(saved.getGeometry().add(std::make_shared<Geometry>()), 0);
    ASSERT_EQ(solverStudy->getGeometry().add(held), 0);
    ASSERT_EQ(study->getSolverStudies().add(solverStudy), 0);
    ASSERT_EQ(saved.getProblemDefinitionStudies().add(study), 0);
    TrevalonMessages messages;
    ASSERT_TRUE(saved.saveProject(temp.path().string(), messages, mode, nullptr))
        << messages.toText(true, true, true, true);

    ProjectSimulation project;
    ASSERT_TRUE(project.openProject(temp.path().string(), messages, nullptr))
        << messages.toText(true, true, true, true);
    ASSERT_EQ(project.getGeometry().size(), 5u);
    if (mode == StorageMode::Separated) {
      // The solver study's file comes to name another id, which the geometry at index 2 bears.
      const fs::path file = temp / (solverStudy->id().str() + ".json");
      std::string text = orvtest::readFile(file);
      const size_t at = text.find(solverStudy->id().str());
      ASSERT_NE(at, std::string::npos);
      text.replace(at, solverStudy->id().str().size(), "named-in-the-file");
      orvtest::writeFile(file, text);
      ASSERT_TRUE(project.getGeometry().at(2)->id().assign("named-in-the-file"));
    } else {
      ASSERT_TRUE(project.getGeometry().at(2)->id().assign(project.id().str()));
    }

    EXPECT_TRUE(project.removeUnreferencedGeometries());
    std::vector<std::string> kept;
    for (const auto& geometry : project.getGeometry()) kept.push_back(geometry->id().str());
    const std::vector<std::string> expected = {
        held->id().str(), mode == StorageMode::Separated ? "named-in-the-file" : project.id().str()};
    EXPECT_EQ(kept, expected);
  }
}

}  // namespace
