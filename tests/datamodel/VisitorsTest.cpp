// The visitors that list, delete and collect the files and mesh fields of a tree, walked over a
// study saved as separate files: a geometry with an external serializer, an external file and a
// mesh whose fields keep their values in binary array files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "datamodel/core/FileCleanupOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonAllObjectIdsVisitor.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/persistence/ExternalFile.h"
#include "datamodel/persistence/JsonWriting.h"
#include "datamodel/persistence/TrevalonAllFileNamesVisitor.h"
#include "datamodel/persistence/TrevalonFileCleanupVisitor.h"
#include "datamodel/persistence/TrevalonFindByGuidVisitor.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/geometry/MeshBase.h"
#include "datamodel/schema/geometry/MeshField.h"
#include "datamodel/schema/geometry/UnstructuredMesh.h"
#include "datamodel/schema/persistence/MeshFieldObjectVisitor.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"
#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

namespace fs = std::filesystem;
using orvtest::TempFolder;

const fs::path kStudy = fs::path(ORV_FIXTURES_DIR) / "datamodel" / "geometry" / "study";

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string messagesOf(const TrevalonMessages& messages) { return messages.toText(true, true, true, true); }

// The fixture study as one file per object in folder (its entries split into per-object files, its
// data files beside them), opened from there.
void openSeparated(const fs::path& folder, SolverStudySimulation& study) {
  ASSERT_EQ(splitSingleFileProject((kStudy / "project.json").string(), folder.string()), MessageCode::Ok);
  for (const auto& entry : fs::directory_iterator(kStudy)) {
    if (entry.path().filename() != "project.json")
      fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  TrevalonMessages messages;
  ASSERT_TRUE(study.openProject(folder.string(), messages, nullptr)) << messagesOf(messages);
  ASSERT_EQ(study.storageMode(), StorageMode::Separated);
}

Geometry& geometryOf(SolverStudySimulation& study) { return *study.getGeometry().at(0); }

// The files of the fixture's geometry and of everything it holds, written out by hand.
const std::set<std::string> kGeometryFiles = {"geo-1.json",          "geo-1.relationships.json",
                                              "geo-component.json",  "geo-component.file.trevalon",
                                              "geo-file.json",       "geo-file.file.step",
                                              "mesh-1.json",         "mesh-1.relationships.json",
                                              "nodes-1.json",        "nodes-1.file.trv",
                                              "elements-1.json",     "elements-1.relationships.json",
                                              "elements-1.file.trv", "enc-1.json",
                                              "enc-1.file.trv"};

TEST(VisitorsTest, AllFileNamesListsEveryExistingFileOfTheTree) {
  TempFolder temp("visit-names");
  const fs::path folder = temp / "separated";
  SolverStudySimulation study;
  openSeparated(folder, study);
  ASSERT_EQ(study.getGeometry().size(), 1u);
  orvtest::writeFile(folder / "stray.json", "{}");

  EXPECT_EQ(allFileNames(geometryOf(study)), kGeometryFiles);
  // Every file of the folder belongs to an object of the study; a file of none is not listed.
  std::set<std::string> saved = namesIn(folder);
  saved.erase("stray.json");
  EXPECT_EQ(allFileNames(study), saved);

  // Only files that exist: a data file gone is no longer listed.
  fs::remove(folder / "nodes-1.file.trv");
  fs::remove(folder / "geo-file.file.step");
  std::set<std::string> remaining = kGeometryFiles;
  remaining.erase("nodes-1.file.trv");
  remaining.erase("geo-file.file.step");
  EXPECT_EQ(allFileNames(geometryOf(study)), remaining);
}

// What one clean-up of the geometry leaves of its files, by the options given.
TEST(VisitorsTest, FileCleanupDeletesTheTreesFilesExceptWhatItsOptionsSpare) {
  struct Case {
    const char* name;
    FileCleanupOptions options;
    std::set<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"everything", {true, {}}, {}},
      {"disabled", {false, {}}, kGeometryFiles},
      // The geometry's own files, and its serialized component whose holder it is; not its external
      // file, nor what it holds.
      {"geometry kept",
       {true, {&typeid(Geometry)}},
       {"geo-1.json", "geo-1.relationships.json", "geo-component.json", "geo-component.file.trevalon"}},
      {"external file kept", {true, {&typeid(ExternalFile)}}, {"geo-file.json", "geo-file.file.step"}},
      {"mesh kept", {true, {&typeid(UnstructuredMesh)}}, {"mesh-1.json", "mesh-1.relationships.json"}},
      // A subclass of a listed class is not spared.
      {"mesh base listed", {true, {&typeid(MeshBase)}}, {}},
  };
  TempFolder temp("visit-cleanup");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path folder = temp / ("case-" + std::to_string(i));
    SolverStudySimulation study;
    openSeparated(folder, study);
    ASSERT_EQ(study.getGeometry().size(), 1u);
    const std::set<std::string> before = namesIn(folder);
    cleanUpFiles(geometryOf(study), c.options);
    std::set<std::string> expected;
    for (const std::string& name : before) {
      if (kGeometryFiles.count(name) == 0 || c.kept.count(name) != 0) expected.insert(name);
    }
    EXPECT_EQ(namesIn(folder), expected);
  }
}

// A tree that was never loaded or saved has no folder: its visitors read and delete nothing, even
// when the current folder holds files named after its objects.
TEST(VisitorsTest, ATreeNeverStoredReadsAndDeletesNothing) {
  TempFolder temp("visit-unsaved");
  SolverStudySimulation study;
  auto geometry = std::make_shared<Geometry>();
  ASSERT_GE(study.getGeometry().add(geometry), 0);
  const std::string studyFile = study.id().str() + ".json";
  const std::string geometryFile = geometry->id().str() + ".json";
  const std::string entry = R"({"data": [{"type": "Geometry", "id": ")" + geometry->id().str() + R"("}]})";
  orvtest::writeFile(temp / studyFile, entry);
  orvtest::writeFile(temp / geometryFile, entry);

  const fs::path previous = fs::current_path();
  fs::current_path(temp.path());
  TrevalonFindByGuidVisitor find(geometry->id().str());
  visitObjectTree(study, find);
  const std::set<std::string> names = allFileNames(study);
  cleanUpFiles(study, FileCleanupOptions{true, {}});
  fs::current_path(previous);

  EXPECT_EQ(find.found(), nullptr);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(namesIn(temp.path()), (std::set<std::string>{geometryFile, studyFile}));
}

// Clones of the mesh fields in walk order; a field met again (the same one, or another with its
// Id) adds nothing.
TEST(VisitorsTest, MeshFieldsAreCollectedOncePerIdAsClones) {
  TempFolder temp("visit-fields");
  SolverStudySimulation study;
  openSeparated(temp / "separated", study);
  ASSERT_EQ(study.getGeometry().size(), 1u);
  auto* mesh = dynamic_cast<UnstructuredMesh*>(geometryOf(study).getMesh().get());
  ASSERT_NE(mesh, nullptr);

  MeshFieldObjectVisitor visitor;
  visitObjectTree(study, visitor);
  visitObjectTree(*mesh, visitor);
  // Another mesh holding copies of the same fields.
  UnstructuredMesh copy(*mesh);
  visitObjectTree(copy, visitor);

  const auto& fields = visitor.fields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->id().str(), "nodes-1");
  EXPECT_EQ(fields[1]->id().str(), "elements-1");
  EXPECT_NE(&*fields[0], &mesh->getNodes());
  EXPECT_NE(&*fields[1], &mesh->getElements());
  EXPECT_EQ(fields[0]->getComponents(), 3);
  EXPECT_TRUE(fields[1]->hasEncoding());
}

// The id of every unique object and file member as the walk meets it, repeats included.
class RecordingVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) override {
    met.push_back(object.id().str());
  }
  void visitExternalSerializer(TrevalonObject& member, ObjectPath&) override { record(member); }
  void visitExternalFile(TrevalonObject& member, ObjectPath&) override { record(member); }
  std::vector<std::string> met;

 private:
  void record(TrevalonObject& member) {
    auto* unique = dynamic_cast<TrevalonUniqueObject*>(&member);
    met.push_back(unique != nullptr ? unique->id().str() : std::string());
  }
};

// Every id once, in order of first visit, however many ids the walk meets: geometries held by the
// project and again by a study, and the whole tree walked twice.
TEST(VisitorsTest, AllObjectIdsListsEachIdOnceInOrderOfFirstVisit) {
  for (const int geometries : {0, 1, 40, 3000}) {
    ProjectSimulation project;
    auto study = std::make_shared<ProblemDefinitionStudySimulation>();
    auto solverStudy = std::make_shared<SolverStudySimulation>();
    for (int g = 0; g < geometries; ++g) {
      auto geometry = std::make_shared<Geometry>();
      project.getGeometry().add(geometry);
      if (g % 3 == 0) solverStudy->getGeometry().add(geometry);
    }
    study->getSolverStudies().add(solverStudy);
    project.getProblemDefinitionStudies().add(study);

    RecordingVisitor recording;
    visitObjectTree(project, recording);
    visitObjectTree(project, recording);
    std::vector<std::string> expected;
    std::set<std::string> seen;
    for (const std::string& id : recording.met) {
      if (seen.insert(id).second) expected.push_back(id);
    }
    ASSERT_LT(expected.size(), recording.met.size()) << geometries;
    ASSERT_GE(expected.size(), static_cast<size_t>(geometries) + 3) << geometries;

    TrevalonAllObjectIdsVisitor visitor;
    visitObjectTree(project, visitor);
    visitObjectTree(project, visitor);
    EXPECT_EQ(visitor.ids(), expected) << geometries;
  }
}

}  // namespace
}  // namespace TrevalonDataModel
