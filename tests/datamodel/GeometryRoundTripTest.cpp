// Round trips of geometry, meshes and results through project folders: the attributes a new object of
// each class writes, a solver study with a mesh, binary arrays, external members, references,
// designations and an idealisation that loads and saves back equal, and studies and projects with
// file members saved into another folder with the text copies of their binary files.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/BinaryVariableType.h"
#include "datamodel/persistence/StagedFiles.h"
#include "datamodel/schema/geometry/CylinderIdealization.h"
#include "datamodel/schema/geometry/DesignOutcome.h"
#include "datamodel/schema/geometry/DesignOutcomeBase.h"
#include "datamodel/schema/geometry/DesignOutcomeSimulation.h"
#include "datamodel/schema/geometry/Designation.h"
#include "datamodel/schema/geometry/DesignationAssignment.h"
#include "datamodel/schema/geometry/DesignationSimulationGeometry.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/geometry/GeometryReference.h"
#include "datamodel/schema/geometry/GeometryReferenceEdge.h"
#include "datamodel/schema/geometry/GeometryReferencePoint.h"
#include "datamodel/schema/geometry/GeometryReferenceUV.h"
#include "datamodel/schema/geometry/MeshBase.h"
#include "datamodel/schema/geometry/MeshField.h"
#include "datamodel/schema/geometry/MeshRunLengthEncoding.h"
#include "datamodel/schema/geometry/MeshSettingsVariablesTRUVO.h"
#include "datamodel/schema/geometry/MeshSparseEncoding.h"
#include "datamodel/schema/geometry/MultiBlockMesh.h"
#include "datamodel/schema/geometry/ResultMeshField.h"
#include "datamodel/schema/geometry/SimulationPlot.h"
#include "datamodel/schema/geometry/SimulationPlotSegmented.h"
#include "datamodel/schema/geometry/StructuredMesh.h"
#include "datamodel/schema/geometry/UnstructuredMesh.h"
#include "datamodel/schema/geometry/VolumetricModel.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace TrevalonDataModel;
namespace fs = std::filesystem;
using orvtest::folderContents;
using orvtest::namesIn;
using orvtest::TempFolder;

// Objects are built in code or opened from a copy of a fixture folder, saved into temporary
// folders, and then checked from two sides: the bytes of the saved files, and the values of a new
// object opened from them. buildGeometry and buildStudy repeat in code what the fixture study
// holds, so their ids and values, the fixture files and the texts in expectTextCopies have to
// change together. The last two tests make saves fail through the stage hook of StagedFiles, which
// is static; it must be cleared before a later save is expected to work.
const fs::path kFixtures = fs::path(ORV_FIXTURES_DIR) / "datamodel" / "geometry";

// Gives a null value for text that does not parse. Reading members of that null gives null again,
// so a caller notices through its own checks, such as isArray, and not through an exception here.
Json::Value parse(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return Json::Value();
  return root;
}

// Equal JSON values, numbers by their value (an integral double written as 0.0 equals 0).
bool sameValue(const Json::Value& a, const Json::Value& b) {
  // JsonCpp holds values of different number types unequal, so 0 and 0.0 would differ under the
  // plain comparison. The isBool checks keep true from being equal to 1.
  if (a.isNumeric() && b.isNumeric() && !a.isBool() && !b.isBool()) return a.asDouble() == b.asDouble();
  return a == b;
}

// What a new object of one class writes: its type name and some of its attributes, written out by
// hand from the classes' documented defaults.
struct DefaultCase {
  // Expected as the saved "type", and also used as the name of the folder the case is saved in, so
  // it must differ from case to case.
  std::string typeName;
  // Called when the case runs, so the object has had nothing done to it but its construction.
  std::function<std::shared_ptr<TrevalonUniqueObject>()> make;
  // Only the attributes listed here are checked; others in the saved object do not fail the case.
  std::vector<std::pair<std::string, Json::Value>> attributes;
};

// T must have a default constructor and derive from TrevalonUniqueObject, to which the returned
// pointer is converted. The object still saves as its own class, which the type name check relies
// on.
template <typename T>
std::function<std::shared_ptr<TrevalonUniqueObject>()> maker() {
  return [] { return std::make_shared<T>(); };
}

TEST(GeometryRoundTripTest, NewObjectsSaveTheirTypeCodesAndDefaults) {
  // Enumerations are saved as words and not as numbers. A derived class can start from another
  // value than its base: GeometryReference writes "Undefined" as Type, GeometryReferenceUV writes
  // "Surface".
  const std::vector<DefaultCase> cases = {
      {"GeometryReference", maker<GeometryReference>(), {{"Type", "Undefined"}}},
      {"GeometryReferenceEdge", maker<GeometryReferenceEdge>(), {{"Type", "Undefined"}}},
      {"GeometryReferencePoint", maker<GeometryReferencePoint>(), {{"Type", "Undefined"}}},
      {"GeometryReferenceUV", maker<GeometryReferenceUV>(), {{"Type", "Surface"}, {"U", 0}, {"V", 0}}},
      {"MeshField",
       maker<MeshField>(),
       {{"DataLocation", -1}, {"DataType", "Int32"}, {"TopologyType", "Node"}, {"FieldType", "Undefined"}}},
      {"ResultMeshField", maker<ResultMeshField>(), {{"Layers", 1}, {"DataLocation", -1}}},
      {"MeshRunLengthEncoding", maker<MeshRunLengthEncoding>(), {{"EncodingType", "Band"}}},
      {"MeshBase", maker<MeshBase>(), {{"MeshType", "Unstructured"}}},
      {"UnstructuredMesh", maker<UnstructuredMesh>(), {{"MeshType", "Unstructured"}}},
      {"StructuredMesh", maker<StructuredMesh>(), {{"MeshType", "Structured"}, {"NodesPerElement", 0}}},
      {"MultiBlockMesh", maker<MultiBlockMesh>(), {{"MeshType", "MultiBlock"}}},
      {"Designation", maker<Designation>(), {{"DesignationType", "Undefined"}}},
      {"DesignationSimulationGeometry",
       maker<DesignationSimulationGeometry>(),
       {{"DesignationType", "SimulationGeometry"}, {"Type", "Undefined"}}},
      {"VolumetricModel",
       maker<VolumetricModel>(),
       {{"Type", "VolumetricModel"},
        {"ModelType", "Generic"},
        {"FileEncodingType", "JsonWithCachedReferences"}}},
      {"DesignOutcomeBase", maker<DesignOutcomeBase>(), {{"Type", "Undefined"}}},
      {"DesignOutcome", maker<DesignOutcome>(), {{"Type", "GenerativeDesign"}, {"IsVisible", true}}},
      {"DesignOutcomeSimulation",
       maker<DesignOutcomeSimulation>(),
       {{"Type", "Simulation"}, {"SequenceNumber", 0}}},
      {"SimulationPlot", maker<SimulationPlot>(), {{"TimeSeries", true}}},
      {"SimulationPlotSegmented", maker<SimulationPlotSegmented>(), {{"TimeSeries", true}}},
      {"MeshSettingsVariablesTRUVO",
       maker<MeshSettingsVariablesTRUVO>(),
       {{"MeshElementOrderType", "Linear"}, {"Type", "Undefined"}}},
  };
  TempFolder temp("geometry-defaults");
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.typeName);
    std::shared_ptr<TrevalonUniqueObject> object = c.make();
    // The id gives the saved file its name, here obj-1.json.
    ASSERT_TRUE(object->setId("obj-1"));
    TrevalonMessages messages;
    const fs::path folder = temp / c.typeName;
    ASSERT_TRUE(object->saveProject(folder.string(), messages, StorageMode::Separated, nullptr))
        << messages.toText(true, true, true, true);
    const Json::Value saved = parse(orvtest::readFile(folder / "obj-1.json"));
    // Also catches a file that did not parse, because parse then returned null.
    ASSERT_TRUE(saved["data"].isArray());
    // The saved object is the first element of the data array.
    const Json::Value& entry = saved["data"][0];
    EXPECT_EQ(entry["type"].asString(), c.typeName);
    EXPECT_EQ(entry["id"].asString(), "obj-1");
    for (const auto& [key, value] : c.attributes) {
      // Asked before the value is read, so that a missing attribute is reported as missing and not
      // as a null that differs.
      ASSERT_TRUE(entry["attributes"].isMember(key)) << key;
      EXPECT_TRUE(sameValue(entry["attributes"][key], value)) << key << ": " << entry["attributes"][key];
    }
  }
}

// A float that is no number is written as null and read back as no number.
TEST(GeometryRoundTripTest, NaNIsWrittenAsNullAndReadBack) {
  TempFolder temp("geometry-nan");
  GeometryReferenceUV uv;
  ASSERT_TRUE(uv.setId("uv-1"));
  uv.setU(std::nanf(""));
  uv.setV(0.5f);
  TrevalonMessages messages;
  ASSERT_TRUE(uv.saveProject(temp.path().string(), messages, StorageMode::Separated, nullptr))
      << messages.toText(true, true, true, true);
  const Json::Value saved = parse(orvtest::readFile(temp / "uv-1.json"));
  // A null is also what reading a member of unparsed text gives. The check of V on the next line
  // shows that the attributes were really found.
  EXPECT_TRUE(saved["data"][0]["attributes"]["U"].isNull());
  EXPECT_TRUE(sameValue(saved["data"][0]["attributes"]["V"], 0.5));

  GeometryReferenceUV reloaded;
  ASSERT_TRUE(reloaded.openProject(temp.path().string(), messages, nullptr))
      << messages.toText(true, true, true, true);
  // NaN is unequal to itself, so an equality check could not be used here.
  EXPECT_TRUE(std::isnan(reloaded.getU()));
  EXPECT_EQ(reloaded.getV(), 0.5f);
  // For the same reason equals has to treat two NaN values as the same; a plain comparison of U
  // would make the objects differ.
  EXPECT_TRUE(reloaded.equals(uv, false, false));
}

// The geometry of the fixture folder with its mesh and file members, built in code.
std::shared_ptr<Geometry> buildGeometry(const fs::path& sources) {
  // The sources folder must hold bracket.step by the time the object is saved, because the
  // external file is taken from there. The ids are fixed because they name the data files: nodes-1
  // is saved as nodes-1.file.trv.
  auto geometry = std::make_shared<Geometry>();
  geometry->setId("geo-1");
  geometry->setName("Bracket body");
  geometry->setFilename("bracket.step");
  geometry->getExternalGeometry().setId("geo-file");
  geometry->getExternalGeometry().setSource((sources / "bracket.step").c_str());
  geometry->getComponent().setId("geo-component");
  // This member has no source file. The save calls the writer with the path to write to, and the
  // writer returns 0 when it has succeeded.
  geometry->getComponent().setWriter([](const char* path) {
    orvtest::writeFile(path, "component data\n");
    return 0;
  });
  auto mesh = std::make_shared<UnstructuredMesh>();
  mesh->setId("mesh-1");
  mesh->getNodes().setId("nodes-1");
  mesh->getNodes().setComponents(3);
  // Two tuples of three components make the six values set below. The component count is given
  // twice, once for the field and once for its binary array, and the two must agree.
  mesh->getNodes().setNumberOfTuples(2);
  mesh->getNodes().setDataType(BinaryVariableType::Float64);
  mesh->getNodes().getData().setData(std::vector<double>{0.0, 0.0, 0.0, 1.0, 0.5, -2.0});
  mesh->getNodes().getData().setComponents(3);
  mesh->getElements().setId("elements-1");
  mesh->getElements().setComponents(2);
  mesh->getElements().setTopologyType(1);
  // One tuple of two components, the node numbers 0 and 1, which index the two nodes above.
  mesh->getElements().getData().setData(std::vector<int32_t>{0, 1});
  mesh->getElements().getData().setComponents(2);
  auto encoding = std::make_shared<MeshSparseEncoding>();
  encoding->setId("enc-1");
  encoding->setEncodingType(1);
  encoding->setDefaultValue(7.5);
  encoding->setDataType(BinaryVariableType::UInt64);
  // Set as uint64_t to match the data type above. With one component these are two tuples, which
  // the text copy writes on two lines.
  encoding->getData().setData(std::vector<uint64_t>{3, 9});
  encoding->getData().setComponents(1);
  mesh->getElements().getEncoding().set(encoding);
  geometry->getMesh().set(mesh);
  return geometry;
}

// The study of the fixture folder, built in code.
std::shared_ptr<SolverStudySimulation> buildStudy(const fs::path& sources) {
  // The result equals the fixture's study but for the fourth geometry reference, whose type has no
  // class here and so cannot be built in code.
  auto study = std::make_shared<SolverStudySimulation>();
  study->setId("study-1");
  study->setName("Bracket");
  // Kept in a variable because the assignment further down needs the geometry's id.
  std::shared_ptr<Geometry> geometry = buildGeometry(sources);
  study->getGeometry().add(geometry);

  auto designation = std::make_shared<DesignationSimulationGeometry>();
  designation->setId("des-1");
  designation->setType(1);
  auto edge = std::make_shared<GeometryReferenceEdge>();
  edge->setId("ref-edge");
  // The references are numbered 11, 12 and 13 in the order they are added; the one that only the
  // fixture has is 14.
  edge->setGeometryComponentId(11);
  auto p1 = std::make_shared<Point3d>(0.0, 0.0, 0.0);
  p1->setId("edge-p1");
  auto p2 = std::make_shared<Point3d>(1.0, 2.0, 3.0);
  p2->setId("edge-p2");
  edge->getEdgePoints().add(p1);
  edge->getEdgePoints().add(p2);
  designation->getGeometryReferences().add(edge);
  auto point = std::make_shared<GeometryReferencePoint>();
  point->setId("ref-point");
  point->setGeometryComponentId(12);
  point->getPoint().setId("point-p");
  point->getPoint().setXYZ({4.0, 5.0, 6.0});
  designation->getGeometryReferences().add(point);
  auto uv = std::make_shared<GeometryReferenceUV>();
  uv->setId("ref-uv");
  uv->setGeometryComponentId(13);
  uv->setU(0.25f);
  uv->setV(0.75f);
  auto cylinder = std::make_shared<CylinderIdealization>();
  cylinder->setId("cyl-1");
  cylinder->setRadius(2.5);
  // Only the id is set and the position stays at its default, while the end of the axis gets both.
  cylinder->getAxisStart().setId("axis-a");
  cylinder->getAxisEnd().setId("axis-b");
  cylinder->getAxisEnd().setXYZ({0.0, 0.0, 10.0});
  uv->getIdealization().set(cylinder);
  designation->getGeometryReferences().add(uv);
  auto assignment = std::make_shared<DesignationAssignment>();
  assignment->setId("da-1");
  // The assignment names its geometry by id and holds no pointer to it, so the id must be set
  // first; buildGeometry has done that.
  assignment->setGeometryId(geometry->id());
  assignment->getDesignations().add(designation);
  study->getDesignationsAssignment().add(assignment);
  return study;
}

std::string errorsOf(const TrevalonMessages& messages) { return messages.toText(true, true, true, true); }

// Copies the fixture study into a folder of its own and opens it from there.
fs::path openFixture(const TempFolder& temp, SolverStudySimulation& study, TrevalonMessages& messages) {
  // Works on a copy so that no test can write into the fixtures. It can be used once for each
  // temporary folder, as a second copy would meet files that exist. The check is an EXPECT because
  // ASSERT macros cannot be used in a function that returns a value.
  const fs::path folder = temp / "study";
  fs::copy(kFixtures / "study", folder, fs::copy_options::recursive);
  EXPECT_TRUE(study.openProject(folder.string(), messages, nullptr)) << errorsOf(messages);
  return folder;
}

// Gives null for no geometry and for more than one, so a caller's null check covers the count as
// well. The object still belongs to the study.
Geometry* onlyGeometry(SolverStudySimulation& study) {
  return study.getGeometry().size() == 1 ? study.getGeometry().at(0) : nullptr;
}

TEST(GeometryRoundTripTest, FixtureStudyLoadsAndSavesBackEqualKeepingAnUnknownReferenceType) {
  TempFolder temp("geometry-fixture");
  SolverStudySimulation study;
  TrevalonMessages messages;
  openFixture(temp, study, messages);

  Geometry* geometry = onlyGeometry(study);
  ASSERT_NE(geometry, nullptr);
  // The members are declared by base class. The cast succeeds only if the load chose the class
  // named in the file.
  auto* mesh = dynamic_cast<UnstructuredMesh*>(geometry->getMesh().get());
  ASSERT_NE(mesh, nullptr);
  const std::vector<double>* nodes = nullptr;
  // The pointer is set to the array's values; the type of the vector has to fit the stored data
  // type, here double for Float64.
  ASSERT_TRUE(mesh->getNodes().getData().getData(nodes));
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(*nodes, (std::vector<double>{0.0, 0.0, 0.0, 1.0, 0.5, -2.0}));
  EXPECT_EQ(mesh->getNodes().getComponents(), 3);
  auto* encoding = dynamic_cast<MeshSparseEncoding*>(mesh->getElements().getEncoding().get());
  ASSERT_NE(encoding, nullptr);
  EXPECT_EQ(encoding->getDefaultValue(), 7.5);

  ASSERT_EQ(study.getDesignationsAssignment().size(), 1u);
  DesignationAssignment* assignment = study.getDesignationsAssignment().at(0);
  EXPECT_EQ(assignment->getGeometryId().str(), "geo-1");
  ASSERT_EQ(assignment->getDesignations().size(), 1u);
  auto* designation = dynamic_cast<DesignationSimulationGeometry*>(assignment->getDesignations().at(0));
  ASSERT_NE(designation, nullptr);
  const TrevalonObjectsArray<GeometryReference>& references = designation->getGeometryReferences();
  // The three references known from buildStudy and the one of an unknown type, which must not be
  // dropped.
  ASSERT_EQ(references.size(), 4u);
  auto* edge = dynamic_cast<GeometryReferenceEdge*>(references.at(0));
  ASSERT_NE(edge, nullptr);
  ASSERT_EQ(edge->getEdgePoints().size(), 2u);
  EXPECT_EQ(edge->getEdgePoints().at(1)->getZ(), 3.0);
  auto* point = dynamic_cast<GeometryReferencePoint*>(references.at(1));
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->getPoint().getY(), 5.0);
  auto* uv = dynamic_cast<GeometryReferenceUV*>(references.at(2));
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->getU(), 0.25f);
  auto* cylinder = dynamic_cast<CylinderIdealization*>(uv->getIdealization().get());
  ASSERT_NE(cylinder, nullptr);
  EXPECT_EQ(cylinder->getRadius(), 2.5);
  EXPECT_EQ(cylinder->getAxisEnd().getZ(), 10.0);
  // The reference of a type this version does not know loads as the array's base class.
  const GeometryReference* unknown = references.at(3);
  // What the base class knows is read as usual.
  EXPECT_EQ(unknown->getGeometryComponentId(), 14u);
  // The original type name is remembered beside the base object. Without it the reference would be
  // saved back under another type and the byte comparison below would fail.
  EXPECT_EQ(unknown->derivedTypeName(), "GeometryReferenceFace");

  const fs::path copy = temp / "copy";
  ASSERT_TRUE(study.saveProject(copy.string(), messages, StorageMode::SingleFile, nullptr))
      << errorsOf(messages);
  // Names are compared first, so a file too many in the copy fails as well; the loop below looks
  // only at the fixture's names.
  EXPECT_EQ(namesIn(copy), namesIn(kFixtures / "study"));
  for (const std::string& name : namesIn(kFixtures / "study")) {
    // The comparison is byte for byte, JSON included, so a change in key order or number format
    // shows here even if the values stay equal.
    EXPECT_EQ(orvtest::readFile(copy / name), orvtest::readFile(kFixtures / "study" / name)) << name;
  }

  SolverStudySimulation reloaded;
  ASSERT_TRUE(reloaded.openProject(copy.string(), messages, nullptr)) << errorsOf(messages);
  EXPECT_TRUE(reloaded.equals(study, false, false));
}

// Saved into another folder, the binary arrays and the external members are copied (not written
// afresh from memory), and the copy reloads with the same values.
TEST(GeometryRoundTripTest, SavedIntoAnotherFolderCopiesFileMembersAndReloadsEqual) {
  TempFolder temp("geometry-files");
  SolverStudySimulation study;
  TrevalonMessages messages;
  openFixture(temp, study, messages);
  const fs::path other = temp / "other";
  SaveOptions options;
  options.writeTextCopies = true;
  ASSERT_TRUE(study.saveProject(other.string(), messages, StorageMode::Separated, &options))
      << errorsOf(messages);

  // One file from each kind of member: three binary arrays, one external file and one file from an
  // external serializer. A file's name is the member's id, ".file" and an extension.
  for (const char* name : {"nodes-1.file.trv", "elements-1.file.trv", "enc-1.file.trv", "geo-file.file.step",
                           "geo-component.file.trevalon"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(other / name));
    EXPECT_EQ(orvtest::readFile(other / name), orvtest::readFile(kFixtures / "study" / name));
  }
  // The source folder is left as it was.
  EXPECT_EQ(namesIn(temp / "study"), namesIn(kFixtures / "study"));

  SolverStudySimulation reloaded;
  ASSERT_TRUE(reloaded.openProject(other.string(), messages, nullptr)) << errorsOf(messages);
  // The values are also read one by one below, from the new folder, so the test does not rest on
  // equals alone.
  EXPECT_TRUE(reloaded.equals(study, false, false));
  Geometry* geometry = onlyGeometry(reloaded);
  ASSERT_NE(geometry, nullptr);
  auto* mesh = dynamic_cast<UnstructuredMesh*>(geometry->getMesh().get());
  ASSERT_NE(mesh, nullptr);
  const std::vector<double>* nodes = nullptr;
  ASSERT_TRUE(mesh->getNodes().getData().getData(nodes));
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(*nodes, (std::vector<double>{0.0, 0.0, 0.0, 1.0, 0.5, -2.0}));
  const std::vector<int32_t>* elements = nullptr;
  // Read as int32_t, the type the indices were stored with.
  ASSERT_TRUE(mesh->getElements().getData().getData(elements));
  ASSERT_NE(elements, nullptr);
  EXPECT_EQ(*elements, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(orvtest::readFile(other / "geo-file.file.step"), "ISO-10303-21;\n");
}

// The text copies of the three binary files, and no other.
void expectTextCopies(const fs::path& folder) {
  // One line for each tuple, with commas between lines but none after the last. The six values
  // with three components give two lines in brackets.
  EXPECT_EQ(orvtest::readFile(folder / "nodes-1.file.trv.txt"), "(0.0, 0.0, 0.0),\n(1.0, 0.5, -2.0)\n");
  EXPECT_EQ(orvtest::readFile(folder / "elements-1.file.trv.txt"), "(0, 1)\n");
  // Tuples of a single component are written without brackets.
  EXPECT_EQ(orvtest::readFile(folder / "enc-1.file.trv.txt"), "3,\n9\n");
  std::vector<std::string> copies;
  for (const std::string& name : namesIn(folder)) {
    // The length check comes first: for a name shorter than four characters the subtraction would
    // wrap around, and compare would throw for a position past the end.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) copies.push_back(name);
  }
  // Compared as a list in name order, so an additional text copy, for instance of the STEP file,
  // fails as well as a missing one.
  EXPECT_EQ(copies, (std::vector<std::string>{"elements-1.file.trv.txt", "enc-1.file.trv.txt",
                                              "nodes-1.file.trv.txt"}));
}

// The study built in memory (the fixture's, less its unknown reference) writes its arrays, their text
// copies and its external members.
TEST(GeometryRoundTripTest, StudyBuiltInMemoryWritesItsFilesAndTextCopies) {
  TempFolder temp("geometry-memory");
  // The same bytes as the fixture's geo-file.file.step, which the saved file is compared with
  // below.
  orvtest::writeFile(temp / "bracket.step", "ISO-10303-21;\n");
  std::shared_ptr<SolverStudySimulation> study = buildStudy(temp.path());
  const fs::path folder = temp / "saved";
  SaveOptions options;
  options.writeTextCopies = true;
  TrevalonMessages messages;
  ASSERT_TRUE(study->saveProject(folder.string(), messages, StorageMode::SingleFile, &options))
      << errorsOf(messages);
  // Only the data files are compared with the fixture. The JSON must differ, since the built study
  // lacks the unknown reference.
  for (const char* name : {"nodes-1.file.trv", "elements-1.file.trv", "enc-1.file.trv", "geo-file.file.step",
                           "geo-component.file.trevalon"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(orvtest::readFile(folder / name), orvtest::readFile(kFixtures / "study" / name));
  }
  expectTextCopies(folder);
}

// A save that copies binary files (members not read into memory) still writes their text copies:
// they are made from the saved folder after the save.
TEST(GeometryRoundTripTest, CopyingSaveWritesTextCopies) {
  TempFolder temp("geometry-copies");
  SolverStudySimulation study;
  TrevalonMessages messages;
  openFixture(temp, study, messages);
  const fs::path other = temp / "other";
  SaveOptions options;
  options.writeTextCopies = true;
  ASSERT_TRUE(study.saveProject(other.string(), messages, StorageMode::Separated, &options))
      << errorsOf(messages);
  // A text copy that could not be written has a message code of its own, so it is looked for apart
  // from the result of the save.
  EXPECT_FALSE(messages.contains(MessageCode::TrvTextFileNotSaved)) << errorsOf(messages);
  expectTextCopies(other);
}

// A project whose binary members and external files were never read into memory, saved into another
// folder in each layout: every file is copied byte for byte, the copy reloads with the same values,
// and the text copies, written from the saved folder, have their layout.
TEST(GeometryRoundTripTest, ProjectSavedIntoAnotherFolderCopiesItsFilesAndWritesTextCopies) {
  TempFolder temp("geometry-project");
  orvtest::writeFile(temp / "bracket.step", "ISO-10303-21;\n");
  orvtest::writeFile(temp / "thumb.png", "PNG thumbnail");
  ProjectSimulation built;
  ASSERT_TRUE(built.setId("project-1"));
  // The project reuses the geometry of the study tests, which lets expectTextCopies serve here
  // too.
  built.getGeometry().add(buildGeometry(temp.path()));
  built.getThumbnail().setId("thumb-1");
  built.getThumbnail().setSource((temp / "thumb.png").c_str());
  const fs::path first = temp / "first";
  TrevalonMessages messages;
  // This first save writes from memory. Its folder is the source for the copies below, and its
  // files are what they are compared with.
  ASSERT_TRUE(built.saveProject(first.string(), messages, StorageMode::SingleFile, nullptr))
      << errorsOf(messages);
  // The extension comes from the source where there is one: thumb.png under the id thumb-1 becomes
  // thumb-1.file.png.
  const std::vector<std::string> dataFiles = {
      "nodes-1.file.trv",   "elements-1.file.trv",         "enc-1.file.trv",
      "geo-file.file.step", "geo-component.file.trevalon", "thumb-1.file.png"};

  for (int32_t mode : {StorageMode::Separated, StorageMode::SingleFile}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    // A new project is opened for each mode, so its members are unread again and still point at
    // the first folder.
    ProjectSimulation project;
    ASSERT_TRUE(project.openProject(first.string(), messages, nullptr)) << errorsOf(messages);
    const fs::path out = temp / ("out" + std::to_string(mode));
    SaveOptions options;
    options.writeTextCopies = true;
    ASSERT_TRUE(project.saveProject(out.string(), messages, mode, &options)) << errorsOf(messages);
    EXPECT_FALSE(messages.contains(MessageCode::TrvTextFileNotSaved)) << errorsOf(messages);
    for (const std::string& name : dataFiles) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(fs::exists(out / name));
      EXPECT_EQ(orvtest::readFile(out / name), orvtest::readFile(first / name));
    }
    expectTextCopies(out);

    ProjectSimulation reloaded;
    ASSERT_TRUE(reloaded.openProject(out.string(), messages, nullptr)) << errorsOf(messages);
    // This comparison comes after the files have been checked, so the byte checks above see them
    // as the save left them.
    EXPECT_TRUE(reloaded.equals(project, false, false));
    ASSERT_EQ(reloaded.getGeometry().size(), 1u);
    auto* mesh = dynamic_cast<UnstructuredMesh*>(reloaded.getGeometry().at(0)->getMesh().get());
    ASSERT_NE(mesh, nullptr);
    const std::vector<double>* nodes = nullptr;
    // The values are fetched from the copy's own file, so they prove that the copied bytes can be
    // decoded and not just that they match.
    ASSERT_TRUE(mesh->getNodes().getData().getData(nodes));
    ASSERT_NE(nodes, nullptr);
    EXPECT_EQ(*nodes, (std::vector<double>{0.0, 0.0, 0.0, 1.0, 0.5, -2.0}));
    auto* encoding = dynamic_cast<MeshSparseEncoding*>(mesh->getElements().getEncoding().get());
    ASSERT_NE(encoding, nullptr);
    const std::vector<uint64_t>* encoded = nullptr;
    ASSERT_TRUE(encoding->getData().getData(encoded));
    ASSERT_NE(encoded, nullptr);
    EXPECT_EQ(*encoded, (std::vector<uint64_t>{3, 9}));
    // After opening, the external file's source is the copy in the opened folder, no longer
    // thumb.png or the first folder.
    EXPECT_EQ(reloaded.getThumbnail().sourceFile(), (out / "thumb-1.file.png").string());
    EXPECT_EQ(orvtest::readFile(reloaded.getThumbnail().sourceFile()), "PNG thumbnail");
  }
}

// Gives null unless there is exactly one geometry with an unstructured mesh; a geometry without a
// mesh ends there too, since casting a null pointer gives null. The mesh still belongs to the
// project.
UnstructuredMesh* onlyMesh(ProjectSimulation& project) {
  if (project.getGeometry().size() != 1) return nullptr;
  return dynamic_cast<UnstructuredMesh*>(project.getGeometry().at(0)->getMesh().get());
}

// The stage hook outlives the test that sets it, and a hook may refer to local variables of that
// test. TearDown also runs after a failed ASSERT has left the test early, so no later save calls a
// hook whose variables are gone.
class FailingFileSaveTest : public ::testing::Test {
 protected:
  void TearDown() override { StagedFiles::setStageHook(nullptr); }
};

// A save that fails at any one of its files, data files included, leaves the project folder byte for
// byte as it was and the file members as they were before the save; once the disk works again the
// same objects save completely.
// A project with binary members, external files and an external serializer, saved one file per object
// into temp/project from sources in temp.
void saveFileProject(const TempFolder& temp, const fs::path& folder) {
  orvtest::writeFile(temp / "bracket.step", "ISO-10303-21;\n");
  orvtest::writeFile(temp / "thumb.png", "PNG thumbnail");
  // The project lives only in this function. The tests must open the folder themselves, and so
  // start with members that are loaded from files and not changed.
  ProjectSimulation built;
  ASSERT_TRUE(built.setId("project-1"));
  built.getGeometry().add(buildGeometry(temp.path()));
  built.getThumbnail().setId("thumb-1");
  built.getThumbnail().setSource((temp / "thumb.png").c_str());
  TrevalonMessages messages;
  ASSERT_TRUE(built.saveProject(folder.string(), messages, StorageMode::Separated, nullptr))
      << errorsOf(messages);
}

TEST_F(FailingFileSaveTest, FailureAtAnyFileLeavesFolderAndMembersAsTheyWere) {
  TempFolder temp("geometry-failing");
  const fs::path folder = temp / "project";
  saveFileProject(temp, folder);
  // Kept outside the project folder, as are the other sources, so it does not show in the snapshot
  // taken next.
  orvtest::writeFile(temp / "thumb2.png", "PNG other thumbnail");
  // File names and their bytes; each failed save is measured against this one snapshot.
  const std::map<std::string, std::string> before = folderContents(folder);
  const std::string thumbnailFile = (folder / "thumb-1.file.png").string();
  const std::string nodesFile = (folder / "nodes-1.file.trv").string();
  const std::string componentFile = (folder / "geo-component.file.trevalon").string();

  // Members written from memory (values, a writer), one copied from a new source, and their holders.
  auto changeAndSave = [&](ProjectSimulation& project, TrevalonMessages& messages) {
    project.setName("Changed");
    UnstructuredMesh* mesh = onlyMesh(project);
    // Counts as a failed save, so a project without its mesh cannot pass for a saved one.
    if (mesh == nullptr) return false;
    // Three values with three components are one tuple where there were two, so both the binary
    // file and its text copy change.
    mesh->getNodes().getData().setData(std::vector<double>{9.0, 8.0, 7.0});
    mesh->getNodes().getData().setComponents(3);
    mesh->getNodes().setNumberOfTuples(1);
    project.getGeometry().at(0)->getComponent().setWriter([](const char* path) {
      orvtest::writeFile(path, "new component\n");
      return 0;
    });
    project.getThumbnail().setSource((temp / "thumb2.png").c_str());
    SaveOptions options;
    options.writeTextCopies = true;
    return project.saveProject(folder.string(), messages, StorageMode::Separated, &options);
  };

  std::vector<std::string> names;
  // Each round fails one file later than the round before, until a save needs fewer files than
  // that. The limit of 100 only keeps the loop from running on without end.
  for (int failAt = 1; failAt < 100; ++failAt) {
    SCOPED_TRACE("failing at file " + std::to_string(failAt));
    // Opened again in each round. This works because the failed round before has left the folder
    // unchanged, so every round starts from the same project.
    ProjectSimulation project;
    TrevalonMessages messages;
    ASSERT_TRUE(project.openProject(folder.string(), messages, nullptr)) << errorsOf(messages);
    int staged = 0;
    // Emptied for each round, so after the loop it lists the files of the one save that went
    // through.
    names.clear();
    // The hook is asked for each file with its target path, and false makes that file fail. With
    // failAt 3 the first two calls return true and the third returns false.
    StagedFiles::setStageHook([&](const std::string& target) {
      names.push_back(fs::path(target).filename().string());
      return ++staged != failAt;
    });
    const bool saved = changeAndSave(project, messages);
    // Removed before the checks, so that the hook cannot touch what comes after the save under
    // test.
    StagedFiles::setStageHook(nullptr);
    // If a save stages 9 files, round 10 counts only 9 and no call has failed. Such a save must
    // succeed, and it is the one that changes the folder.
    if (staged < failAt) {
      // Every file of the save was staged before the hook's turn came: the save is whole.
      ASSERT_TRUE(saved) << errorsOf(messages);
      break;
    }
    EXPECT_FALSE(saved);
    ASSERT_EQ(folderContents(folder), before);
    // A project marked as saved after a failure could lose its changes, because nothing would show
    // that they still have to be written.
    EXPECT_NE(project.state(), Saved);
    const BinarySerializer& nodes = onlyMesh(project)->getNodes().getData();
    // Still marked as changed, while the path on the next line is the old file and not a temporary
    // one.
    EXPECT_EQ(nodes.state(), Modified);
    EXPECT_EQ(nodes.filePath(), nodesFile);
    const ExternalFile& thumbnail = project.getThumbnail();
    EXPECT_EQ(thumbnail.state(), Modified);
    EXPECT_EQ(thumbnail.filePath(), thumbnailFile);
    // The new source must survive the failure, or a second try would copy the old picture.
    EXPECT_EQ(thumbnail.sourceFile(), (temp / "thumb2.png").string());
    const ExternalSerializer& component = project.getGeometry().at(0)->getComponent();
    EXPECT_EQ(component.state(), Modified);
    EXPECT_EQ(component.filePath(), componentFile);
  }
  // Failures were tried at each data file and text copy, and at the JSON files after them.
  for (const char* name :
       {"nodes-1.file.trv.txt", "nodes-1.file.trv", "geo-component.file.trevalon", "thumb-1.file.png"}) {
    // Guards the loop itself: had the save never passed one of these files to the hook, no failure
    // would have been tried there.
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "project-1.json"), names.end());

  // Opened from disk, so the checks below see what the last round wrote and not what its project
  // still had in memory.
  ProjectSimulation reloaded;
  TrevalonMessages messages;
  ASSERT_TRUE(reloaded.openProject(folder.string(), messages, nullptr)) << errorsOf(messages);
  EXPECT_EQ(reloaded.getName(), "Changed");
  UnstructuredMesh* mesh = onlyMesh(reloaded);
  ASSERT_NE(mesh, nullptr);
  const std::vector<double>* nodes = nullptr;
  ASSERT_TRUE(mesh->getNodes().getData().getData(nodes));
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(*nodes, (std::vector<double>{9.0, 8.0, 7.0}));
  // The single tuple is on one line, and nothing of the former two lines is left behind it.
  EXPECT_EQ(orvtest::readFile(folder / "nodes-1.file.trv.txt"), "(9.0, 8.0, 7.0)\n");
  EXPECT_EQ(orvtest::readFile(thumbnailFile), "PNG other thumbnail");
  EXPECT_EQ(orvtest::readFile(componentFile), "new component\n");
  // No file with ".tmp" in its name may remain, neither from the failed rounds nor from the last
  // one.
  for (const auto& [name, bytes] : folderContents(folder))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// Into another folder the members are copied, not written: a failure at the last JSON file leaves
// no data file there and the members pointing at their files in the source folder.
TEST_F(FailingFileSaveTest, FailedCopyIntoAnotherFolderLeavesNoFileThere) {
  TempFolder temp("geometry-failing-copy");
  const fs::path folder = temp / "project";
  saveFileProject(temp, folder);
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_TRUE(project.openProject(folder.string(), messages, nullptr)) << errorsOf(messages);
  const fs::path other = temp / "other";
  // Fails by name and not by count, so the data files have been staged by the time project-1.json
  // is refused. That makes it a test of taking them back.
  StagedFiles::setStageHook(
      [](const std::string& target) { return fs::path(target).filename() != "project-1.json"; });
  EXPECT_FALSE(project.saveProject(other.string(), messages, StorageMode::Separated, nullptr));
  StagedFiles::setStageHook(nullptr);
  // The folder itself may remain, but nothing in it. The message is built only when the check
  // fails, so front is not called on an empty list.
  EXPECT_TRUE(fs::is_empty(other)) << namesIn(other).front();
  UnstructuredMesh* mesh = onlyMesh(project);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->getNodes().getData().filePath(), (folder / "nodes-1.file.trv").string());
  // Nothing was changed in this project, so the members must be back at Loaded, where the test
  // before this one expects Modified.
  EXPECT_EQ(mesh->getNodes().getData().state(), Loaded);
  EXPECT_EQ(project.getThumbnail().sourceFile(), (folder / "thumb-1.file.png").string());
  EXPECT_EQ(project.getThumbnail().state(), Loaded);
  // Both kinds of member must agree on the folder; one left pointing at the other folder would
  // look for a file that is not there.
  EXPECT_EQ(project.getThumbnail().folder(), mesh->getNodes().getData().folder());

  // The same objects are saved again without being reopened, which works only if the failure has
  // left them with valid source files.
  ASSERT_TRUE(project.saveProject(other.string(), messages, StorageMode::Separated, nullptr))
      << errorsOf(messages);
  EXPECT_EQ(orvtest::readFile(other / "nodes-1.file.trv"), orvtest::readFile(folder / "nodes-1.file.trv"));
  EXPECT_EQ(orvtest::readFile(other / "thumb-1.file.png"), "PNG thumbnail");
  // Only a save that succeeds moves the member over to the new folder.
  EXPECT_EQ(project.getThumbnail().sourceFile(), (other / "thumb-1.file.png").string());
}

}  // namespace
