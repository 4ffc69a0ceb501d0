// Round trips of a simulation study's materials, loads and constraints through a project folder: each
// project loads from one "project.json", saves, and reloads equal, keeping every object's class and id,
// a material part of a class this library does not know included.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/schema/loads/ConstraintBase.h"
#include "datamodel/schema/loads/LoadBase.h"
#include "datamodel/schema/loads/Material.h"
#include "datamodel/schema/loads/MaterialPhysical.h"
#include "datamodel/schema/loads/MaterialPhysicalPlastic.h"
#include "datamodel/schema/loads/MaterialSpecificBase.h"
#include "datamodel/schema/loads/MaterialSpecificMetal.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace TrevalonDataModel;
using orvtest::TempFolder;

// The build supplies the folder as a string literal. The trailing slash lets a test append the
// name of its project folder directly.
const std::string kFixtures = std::string(ORV_FIXTURES_DIR) + "/datamodel/loads/";

// Gives null both when the number of studies is not one and when the single study is of another
// class, so callers check the result before using it. The pointer refers to an object held by the
// project and must not be used after the project is gone.
ProblemDefinitionStudySimulation* onlyStudy(ProjectSimulation& project) {
  if (project.getProblemDefinitionStudies().size() != 1) return nullptr;
  return dynamic_cast<ProblemDefinitionStudySimulation*>(project.getProblemDefinitionStudies().at(0));
}

// Saves the project as one file into the folder and loads it back into the reloaded project.
void saveAndReload(ProjectSimulation& project, const TempFolder& folder, ProjectSimulation& reloaded) {
  // The helper returns void because gtest's ASSERT macros leave the function with a plain return.
  // Such a failure ends this helper but not the test that called it.
  TrevalonMessages messages;
  // Single-file mode puts the project into project.json, the file whose text the materials test
  // searches afterwards.
  ASSERT_TRUE(project.saveProject(folder.path().string(), messages, StorageMode::SingleFile, nullptr))
      << messages.toText(true, true, true, true);
  TrevalonMessages reloadMessages;
  ASSERT_TRUE(reloaded.openProject(folder.path().string(), reloadMessages, nullptr))
      << reloadMessages.toText(true, true, true, true);
  // Recorded errors are checked apart from the returned flag, so a load that succeeds while
  // reporting an error still fails the test.
  EXPECT_TRUE(reloadMessages.errors().empty()) << reloadMessages.toText(true, true, true, true);
}

// Runs on the project read from the fixture and again on the reloaded one. It compares with fixed
// values, so it also catches a part that both projects lost alike, which comparing them with each
// other could not show.
void expectMaterials(ProblemDefinitionStudySimulation& study) {
  ASSERT_EQ(study.getMaterials().size(), 2u);
  Material* plasticMaterial = study.getMaterials().at(0);
  EXPECT_EQ(plasticMaterial->getName(), "PA6");
  MaterialSpecificBase* specific = plasticMaterial->getSpecific().get();
  ASSERT_NE(specific, nullptr);
  // typeid on the dereferenced pointer gives the exact class of the object. The unknown part must
  // be a plain MaterialSpecificBase; a dynamic_cast to that base would accept a derived class as
  // well.
  EXPECT_EQ(typeid(*specific), typeid(MaterialSpecificBase));
  // Although the object is of the base class, it still reports the class name stored in the file,
  // which is the name it must be saved under.
  EXPECT_EQ(specific->typeName(), "MaterialSpecificCeramicFromTheFuture");
  EXPECT_EQ(specific->id().str(), "spec-1");
  MaterialPhysical* physical = plasticMaterial->getPhysical().get();
  ASSERT_NE(physical, nullptr);
  EXPECT_EQ(physical->getAssetId(), "asset-7");
  // A dynamic_cast of null gives null, so the check below covers a missing plastic model as well
  // as one of the wrong class.
  auto* plastic = dynamic_cast<MaterialPhysicalPlastic*>(physical->getAdvanced().get());
  ASSERT_NE(plastic, nullptr);
  EXPECT_EQ(plastic->getHardeningRule(), MaterialHardeningRuleType::Kinematic);
  EXPECT_EQ(plastic->getYieldCriterion(), MaterialYieldCriterionType::DruckerPrager);
  EXPECT_EQ(plastic->getInitialYieldStress(), 4e7);
  ASSERT_EQ(plastic->getStrainStressData().size(), 1u);
  // The comparison is exact. 0.01 has no exact binary form, but the same decimal text always reads
  // as the same double, so after the reload this also requires that saving wrote enough digits.
  EXPECT_EQ(plastic->getStrainStressData().at(0)->getFirst(), 0.01);
  EXPECT_EQ(plastic->getStrainStressData().at(0)->getSecond(), 2e7);
  // A part that was not given stays null and is not filled with a default object.
  EXPECT_EQ(plasticMaterial->getAppearance().get(), nullptr);

  // The second material has a specific part of a known class, so here the cast to the derived
  // class must succeed, unlike for the first one.
  Material* metalMaterial = study.getMaterials().at(1);
  EXPECT_EQ(metalMaterial->getName(), "Steel");
  auto* metal = dynamic_cast<MaterialSpecificMetal*>(metalMaterial->getSpecific().get());
  ASSERT_NE(metal, nullptr);
  EXPECT_EQ(metal->getYieldStrength(), 2.5e8);
  EXPECT_TRUE(metal->getThermallyTreated());  // a flag that starts true and is not in the file
}

TEST(LoadsRoundTripTest, MaterialsWithAKnownAnUnknownSpecificPartAndAPhysicalModelSaveAndReloadEqual) {
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_TRUE(project.openProject(kFixtures + "material-project", messages, nullptr))
      << messages.toText(true, true, true, true);
  ProblemDefinitionStudySimulation* study = onlyStudy(project);
  ASSERT_NE(study, nullptr);
  expectMaterials(*study);

  // Declared before the reloaded project, so the folder is destroyed after it.
  TempFolder folder("loads-materials");
  ProjectSimulation reloaded;
  saveAndReload(project, folder, reloaded);
  // The unknown part goes back under its stored class name, with its own attributes.
  const std::string saved = orvtest::readFile(folder / "project.json");
  // The raw text is searched because the base class object offers no typed access to the unknown
  // attributes. The quotes in the search text make it match a whole JSON string and not a piece of
  // a longer one.
  EXPECT_NE(saved.find("\"MaterialSpecificCeramicFromTheFuture\""), std::string::npos);
  EXPECT_NE(saved.find("\"Hardness\""), std::string::npos);
  EXPECT_TRUE(reloaded.equals(project, false, false));
  ProblemDefinitionStudySimulation* reloadedStudy = onlyStudy(reloaded);
  ASSERT_NE(reloadedStudy, nullptr);
  expectMaterials(*reloadedStudy);

  // The comparison is not blind: a changed yield stress makes the projects differ.
  auto* plastic = dynamic_cast<MaterialPhysicalPlastic*>(
      reloadedStudy->getMaterials().at(0)->getPhysical().get()->getAdvanced().get());
  // Only the reloaded project is changed, from 4e7 to 5e7; the first one keeps its value, so the
  // next comparison must find the difference.
  ASSERT_NE(plastic, nullptr);
  plastic->setInitialYieldStress(5e7);
  EXPECT_FALSE(reloaded.equals(project, false, false));
}

// The class and id of every load and constraint in the fixture, in its order.
const std::vector<std::pair<std::string, std::string>> kLoads = {{"AngularAcceleration", "load-01"},
                                                                 {"AngularVelocity", "load-02"},
                                                                 {"BearingLoad", "load-03"},
                                                                 {"ConvectionLoad", "load-04"},
                                                                 {"FlowVelocityLoad", "load-05"},
                                                                 {"ForceLoad", "load-06"},
                                                                 {"GravityLoad", "load-07"},
                                                                 {"HeatSink", "load-08"},
                                                                 {"HeatSourceLoad", "load-09"},
                                                                 {"HydrostaticPressureLoad", "load-10"},
                                                                 {"InternalHeatLoad", "load-11"},
                                                                 {"LinearAcceleration", "load-12"},
                                                                 {"MomentLoad", "load-13"},
                                                                 {"PressureLoad", "load-14"},
                                                                 {"RadiationLoad", "load-15"},
                                                                 {"RemoteForceLoad", "load-16"},
                                                                 {"TemperatureLoad", "load-17"},
                                                                 {"TotalHeatGenerationLoad", "load-18"},
                                                                 {"VolumetricFlowSource", "load-19"},
                                                                 {"RemoteMomentLoad", "load-20"},
                                                                 {"LinearVelocity", "load-21"},
                                                                 {"HeatPowerLoad", "load-22"},
                                                                 {"TransientForceLoad", "load-23"},
                                                                 {"TransientPressureLoad", "load-24"},
                                                                 {"LoadBase", "load-25"}};
// The position matters: the checks compare by index, and the last test changes the entry at index
// 5, the rotation constraint. The expected object name is derived from the class, as in
// "RemoteConstraint 1".
const std::vector<std::pair<std::string, std::string>> kConstraints = {
    {"ConstraintBase", "constraint-01"},
    {"Constraint", "constraint-02"},
    {"RemoteConstraint", "constraint-03"},
    {"PrescribedDisplacementConstraint", "constraint-04"},
    {"PrescribedTranslationConstraint", "constraint-05"},
    {"PrescribedRotationConstraint", "constraint-06"}};

// The sizes are asserted before each loop, since a missing object would otherwise put an index out
// of range, and an extra one would go unnoticed.
void expectLoadsAndConstraints(ProblemDefinitionStudySimulation& study) {
  ASSERT_EQ(study.getLoads().size(), kLoads.size());
  // Index i belongs to the id numbered i + 1: index 5 must be a ForceLoad with id "load-06" and
  // name "ForceLoad 1". A load that moved in the list therefore fails even if it kept its
  // contents.
  for (size_t i = 0; i < kLoads.size(); ++i) {
    LoadBase* load = study.getLoads().at(i);
    EXPECT_EQ(load->typeName(), kLoads[i].first);
    EXPECT_EQ(load->id().str(), kLoads[i].second);
    EXPECT_EQ(load->getName(), kLoads[i].first + " 1");
    EXPECT_EQ(load->getLoadCaseId().str(), "case-1");
    EXPECT_TRUE(load->getIsVariant());
  }
  ASSERT_EQ(study.getConstraints().size(), kConstraints.size());
  for (size_t i = 0; i < kConstraints.size(); ++i) {
    ConstraintBase* constraint = study.getConstraints().at(i);
    EXPECT_EQ(constraint->typeName(), kConstraints[i].first);
    EXPECT_EQ(constraint->id().str(), kConstraints[i].second);
    EXPECT_EQ(constraint->getName(), kConstraints[i].first + " 1");
    EXPECT_EQ(constraint->getLoadCaseId().str(), "case-1");
  }
}

TEST(LoadsRoundTripTest, OneLoadAndConstraintOfEachKindSaveAndReloadEqual) {
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_TRUE(project.openProject(kFixtures + "attributes-project", messages, nullptr))
      << messages.toText(true, true, true, true);
  // The fixture itself must load without a recorded error, so that later differences can be put
  // down to the save or the reload.
  EXPECT_TRUE(messages.errors().empty()) << messages.toText(true, true, true, true);
  ProblemDefinitionStudySimulation* study = onlyStudy(project);
  ASSERT_NE(study, nullptr);
  expectLoadsAndConstraints(*study);

  TempFolder folder("loads-attributes");
  ProjectSimulation reloaded;
  saveAndReload(project, folder, reloaded);
  EXPECT_TRUE(reloaded.equals(project, false, false));
  ProblemDefinitionStudySimulation* reloadedStudy = onlyStudy(reloaded);
  ASSERT_NE(reloadedStudy, nullptr);
  // Checks the reloaded objects against the two lists, so class, id and order are confirmed
  // independently of what equals compares.
  expectLoadsAndConstraints(*reloadedStudy);

  // Changes one flag in the last constraint of the list, so the comparison has to reach the end of
  // the constraints and look at their variant flag to see the difference.
  reloadedStudy->getConstraints().at(5)->setIsVariant(false);
  EXPECT_FALSE(reloaded.equals(project, false, false));
}

}  // namespace
