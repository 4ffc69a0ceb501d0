// The generated classes and enumerations of mesh fields and encodings, meshes, idealisations, load
// cases and variations, geometry and its references, designations, transformations, volumetric
// models, design outcomes, plots, component messages and mesh settings: their defaults, type codes,
// names, the result-component mapping, and reading from JSON entries.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <typeinfo>
#include <utility>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonVersion.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/schema/common/AttributeType.h"
#include "datamodel/schema/geometry/ComponentMessageSeverityType.h"
#include "datamodel/schema/geometry/ComponentMessageSourceType.h"
#include "datamodel/schema/geometry/ComponentMessageType.h"
#include "datamodel/schema/geometry/ConstraintVariation.h"
#include "datamodel/schema/geometry/ConvergenceTable.h"
#include "datamodel/schema/geometry/DesignOutcomeBase.h"
#include "datamodel/schema/geometry/DesignOutcomeExternalFileNameReferenceType.h"
#include "datamodel/schema/geometry/DesignOutcomeExternalReferenceBase.h"
#include "datamodel/schema/geometry/DesignOutcomeExternalReferenceType.h"
#include "datamodel/schema/geometry/DesignOutcomeSimulation.h"
#include "datamodel/schema/geometry/Designation.h"
#include "datamodel/schema/geometry/DesignationAssignment.h"
#include "datamodel/schema/geometry/DesignationGDGeometryFluid.h"
#include "datamodel/schema/geometry/DesignationGDGeometryFluidType.h"
#include "datamodel/schema/geometry/DesignationGenerativeDesignGeometry.h"
#include "datamodel/schema/geometry/DesignationGenerativeDesignGeometryType.h"
#include "datamodel/schema/geometry/DesignationSimulationGeometryType.h"
#include "datamodel/schema/geometry/DesignationType.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/geometry/GeometryAssignment.h"
#include "datamodel/schema/geometry/GeometryParent.h"
#include "datamodel/schema/geometry/GeometryParentThickenData.h"
#include "datamodel/schema/geometry/GeometryReference.h"
#include "datamodel/schema/geometry/GeometryReferenceEdge.h"
#include "datamodel/schema/geometry/GeometryReferencePoint.h"
#include "datamodel/schema/geometry/GeometryReferenceType.h"
#include "datamodel/schema/geometry/GeometryReferenceUV.h"
#include "datamodel/schema/geometry/LocalMeshRefinement.h"
#include "datamodel/schema/geometry/MeshBase.h"
#include "datamodel/schema/geometry/MeshElementOrderType.h"
#include "datamodel/schema/geometry/MeshEncodingType.h"
#include "datamodel/schema/geometry/MeshField.h"
#include "datamodel/schema/geometry/MeshFieldTopologyType.h"
#include "datamodel/schema/geometry/MeshFieldType.h"
#include "datamodel/schema/geometry/MeshFieldTypeFromResultComponent.h"
#include "datamodel/schema/geometry/MeshSettingsVariablesTRUVO.h"
#include "datamodel/schema/geometry/MeshType.h"
#include "datamodel/schema/geometry/ResultDisplayType.h"
#include "datamodel/schema/geometry/ResultMeshField.h"
#include "datamodel/schema/geometry/SimulationPlotSegmented.h"
#include "datamodel/schema/geometry/Sphere.h"
#include "datamodel/schema/geometry/UnstructuredMesh.h"
#include "datamodel/schema/geometry/VolumetricModel.h"
#include "datamodel/schema/geometry/VolumetricModelBase.h"
#include "datamodel/schema/geometry/VolumetricModelFileEncodingType.h"
#include "datamodel/schema/geometry/VolumetricModelType.h"
#include "datamodel/schema/studies/SimulationType.h"
#include "datamodel/schema/studies/SolveStateType.h"
#include "tests/datamodel/JsonTestSupport.h"

namespace TrevalonDataModel {
namespace {

using orvtest::parseJson;

// NaN is caught before formatting, so the text is the same "null" on each platform. The 17
// significant digits tell apart two doubles that differ in the last bit, while whole values stay
// short: 0 gives "0" and -1 gives "-1", the forms used in the expected tables. A float is widened
// first, so 0.1f would read 0.10000000149011612. The longest result, with sign, point and a
// three-digit exponent, is far below 64 characters.
std::string number(double value) {
  if (std::isnan(value)) return "null";
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// One member as a short text: texts quoted, the nil id "nil", enumerations by name ("#n" for a value
// without one), NaN "null", objects by what they are.
std::string render(TrevalonObject& base, const PropertyDescriptor& r) {
  // The member type picks the C++ type that memberOf is asked for, so the two have to agree in
  // each case. The texts are compared with the hand-written tables below, and changing a form here
  // means changing the rows that use it.
  switch (r.memberType) {
    case MemberType::Text:
      return "\"" + r.memberOf<std::string>(base) + "\"";
    case MemberType::UniqueId: {
      // A nil id gets a word of its own, so that a reference that is not set yet stands out from a
      // real id in the expected rows.
      const TrevalonUniqueId& id = r.memberOf<TrevalonUniqueId>(base);
      return id.isUndefined() ? "nil" : id.str();
    }
    case MemberType::Enum: {
      const TrevalonEnum& e = r.memberOf<TrevalonEnum>(base);
      // Passing true also gives names kept from newer versions, which toName(false) reports as an
      // empty text. An empty result here therefore means the number has no name at all, and it is
      // shown as a number: 25000 in a MeshFieldType would read "#25000".
      const std::string name = e.toName(true);
      return name.empty() ? "#" + std::to_string(e.value()) : name;
    }
    case MemberType::Bool:
      return r.memberOf<bool>(base) ? "true" : "false";
    case MemberType::Int8:
      // std::to_string has no overload for the 8-bit types. The value is promoted to int and
      // printed as a number, not as a character.
      return std::to_string(r.memberOf<int8_t>(base));
    case MemberType::UInt8:
      return std::to_string(r.memberOf<uint8_t>(base));
    case MemberType::Int16:
      return std::to_string(r.memberOf<int16_t>(base));
    case MemberType::UInt16:
      return std::to_string(r.memberOf<uint16_t>(base));
    case MemberType::Int32:
      return std::to_string(r.memberOf<int32_t>(base));
    case MemberType::UInt32:
      return std::to_string(r.memberOf<uint32_t>(base));
    case MemberType::Int64:
      return std::to_string(r.memberOf<int64_t>(base));
    case MemberType::UInt64:
      return std::to_string(r.memberOf<uint64_t>(base));
    case MemberType::Float:
      return number(r.memberOf<float>(base));
    case MemberType::Double:
      return number(r.memberOf<double>(base));
    case MemberType::Json:
      return r.memberOf<TrevalonJson>(base).isNull() ? "json null" : "json";
    case MemberType::Version:
      return "version " + r.memberOf<TrevalonVersion>(base).getText();
    case MemberType::DateTime:
      return r.memberOf<TrevalonDateTime>(base).isUnset() ? "unset" : "set";
    case MemberType::Object: {
      TrevalonObject& member = r.memberOf<TrevalonObject>(base);
      // The member type Object covers several kinds of property, and the kind decides what is
      // worth showing. An embedded object gives its class name, a pointer or an array tells
      // whether the member reports itself as such, and the kinds left over are shown as a file
      // member. The contents are not followed, so a nested object's own defaults are not part of
      // its owner's rows.
      if (r.kind == PropertyKind::EmbeddedObject) return "object " + member.typeName();
      if (r.kind == PropertyKind::ObjectPointer) return member.isPtr() ? "pointer" : "not a pointer";
      if (r.kind == PropertyKind::Array) return member.isObjectsArray() ? "objects" : "values";
      return "file member";
    }
    case MemberType::None:
      break;
  }
  // Reached for None and for a member type without a case above. No expected row holds "?", so
  // such a property makes the comparison fail instead of passing unnoticed.
  return "?";
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Every property but the "Id", base tables first, each in its record order.
Rows rowsOf(TrevalonUniqueObject& object) {
  // The walk goes from the object's own class towards its bases, and inserting at the front turns
  // that order round. For a GeometryReferencePoint the table with Point is met first and the one
  // with Type, GeometryComponentId and Idealization later, yet the rows list those three before
  // Point.
  std::vector<const PropertyDescriptor*> tables;
  // The loop goes on while an entry has a table or a base getter, so a class that adds no
  // properties of its own does not cut the chain short. When there is no further base, an empty
  // entry ends it.
  for (PropertyTableEntry e = object.propertyTable(); e.table != nullptr || e.baseGetter != nullptr;
       e = e.baseGetter != nullptr ? e.baseGetter() : PropertyTableEntry{}) {
    if (e.table != nullptr) tables.insert(tables.begin(), e.table);
  }
  // The descriptors of the base tables and of the derived ones are read from this same base
  // pointer. Passing another subobject of the object would make memberOf look in the wrong place.
  TrevalonObject& base = *object.propertyBase();
  Rows rows;
  for (const PropertyDescriptor* table : tables) {
    // A table carries no length. It ends with a record for which isEnd() is true, and that record
    // has no member to render.
    for (const PropertyDescriptor* r = table; !r->isEnd(); ++r) {
      // The id is left out because the expected rows are fixed texts. The defaults test checks it
      // separately, by asking that a new object's id is not nil.
      if (std::string(r->name) != "Id") rows.emplace_back(r->name, render(base, *r));
    }
  }
  return rows;
}

// One line per property makes the whole class a single string, so one comparison covers names,
// order, number and defaults, and a failure shows which lines differ. A class without properties
// gives an empty string, as the {} rows for GeometryIdealizationBase expect.
std::string text(const Rows& rows) {
  std::string out;
  for (const auto& [key, value] : rows) out += "  " + key + " = " + value + "\n";
  return out;
}

// Written out from the class descriptions: every class, made by the type factory from its name, has
// its own type name and these properties, in this order, with these defaults.
TEST(GeometrySchemaTest, EveryClassStartsWithTheDocumentedDefaults) {
  // Taken from the running library and not written as a fixed text, so the design outcome rows
  // stay right when the current version number changes.
  const std::string v = "version " + TrevalonVersion::current().getText();
  // Shared by MeshField, MeshSet and ResultMeshField, whose rows begin with these eleven. A change
  // of a MeshField default is made here once and then holds for the three classes.
  const Rows meshField = {{"Name", "\"\""},         {"Description", "\"\""},      {"FieldType", "Undefined"},
                          {"Components", "0"},      {"DataType", "Int32"},        {"Data", "file member"},
                          {"TopologyType", "Node"}, {"Encoding", "pointer"},      {"NumberOfTuples", "0"},
                          {"DataLocation", "-1"},   {"UnitCategory", "Undefined"}};
  // The first list is taken by value, so appending to it leaves the shared lists such as meshField
  // and reference as they were for the next case. The added rows come last, which matches the
  // order of rowsOf: base properties first, then those of the derived class.
  auto with = [](Rows rows, const Rows& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
  };
  const Rows nameDescription = {{"Name", "\"\""}, {"Description", "\"\""}};
  const Rows reference = {{"Type", "Undefined"}, {"GeometryComponentId", "0"}, {"Idealization", "pointer"}};
  const Rows nodesElements = {{"Nodes", "object MeshField"}, {"Elements", "object MeshField"}};
  const Rows outcome = {{"Type", "Undefined"},
                        {"Name", "\"\""},
                        {"Version", v},
                        {"Description", "\"\""},
                        {"SolutionStateVariables", "pointer"},
                        {"CreationTime", "unset"}};
  // Replaces the value of the first row, so Type has to stay the first entry of outcome. The
  // derived outcomes store a type code of their own: DesignOutcome expects "GenerativeDesign" and
  // DesignOutcomeSimulation expects "Simulation", while the other inherited defaults stay the
  // same.
  auto outcomeOf = [&](const char* type, const Rows& more) {
    Rows rows = with(outcome, more);
    rows[0].second = type;
    return rows;
  };
  // DisplayTypes is an array of enumeration values and so reads "values", while the other three
  // arrays hold objects. The difference matters to readers of a file: in the JSON entries below,
  // values stand among the attributes and objects are reached through relationships.
  const Rows plot = {{"Name", "\"\""},
                     {"Meshes", "objects"},
                     {"Results", "objects"},
                     {"DisplayTypes", "values"},
                     {"IndependentVariables", "objects"}};
  const Rows transformation = {{"Type", "Undefined"}, {"Name", "\"\""}, {"Description", "\"\""}};
  // Version is a plain text here and starts empty, unlike the Version of a design outcome, which
  // is a version member and starts at the current version.
  const Rows volumetric = {{"Type", "VolumetricModel"},
                           {"ModelType", "Generic"},
                           {"Name", "\"\""},
                           {"Description", "\"\""},
                           {"Version", "\"\""}};

  // A property that is added, removed, renamed or moved in a class has to be changed at the same
  // place in its rows, since order counts. Where a family base has a code, derived classes may
  // start with a different value: GeometryReference starts as Undefined, GeometryReferenceUV as
  // Surface. The rows of the three specific designations hold two codes, DesignationType for the
  // family and Type for the role within it.
  const std::pair<const char*, Rows> cases[] = {
      // Mesh fields and encodings.
      {"MeshField", meshField},
      {"MeshSet", with(meshField, {{"GeometryReference", "nil"}})},
      {"ResultMeshField",
       with(meshField, {{"ParentMesh", "nil"}, {"SummaryData", "0"}, {"NullValue", "0"}, {"Layers", "1"}})},
      {"MeshEncodingBase", {{"EncodingType", "Band"}}},
      {"MeshRunLengthEncoding",
       {{"EncodingType", "Band"}, {"DataType", "Int32"}, {"DataRuns", "file member"}}},
      {"MeshSparseEncoding",
       {{"EncodingType", "Band"}, {"DefaultValue", "0"}, {"DataType", "Int32"}, {"Data", "file member"}}},
      // Meshes.
      {"MeshBase", {{"MeshType", "Unstructured"}, {"Name", "\"\""}, {"Description", "\"\""}}},
      {"UnstructuredMesh", with({{"MeshType", "Unstructured"}, {"Name", "\"\""}, {"Description", "\"\""}},
                                with(nodesElements, {{"Fields", "objects"}}))},
      {"DerivedUnstructuredMesh",
       with({{"MeshType", "Unstructured"}, {"Name", "\"\""}, {"Description", "\"\""}},
            with(nodesElements, {{"Fields", "objects"}, {"Parent", "nil"}}))},
      {"StructuredMesh",
       {{"MeshType", "Structured"},
        {"Name", "\"\""},
        {"Description", "\"\""},
        {"Origin", "object Point3d"},
        {"Dimension", "object Dim3Int64"},
        {"Spacing", "object Vector3d"},
        {"ElementType", "Undefined"},
        {"NodesPerElement", "0"},
        {"Fields", "objects"}}},
      {"SurfaceMesh", with({{"MeshType", "Surface"}, {"Name", "\"\""}, {"Description", "\"\""}},
                           with(nodesElements, {{"Fields", "objects"}}))},
      {"MultiBlockMesh", with({{"MeshType", "MultiBlock"}, {"Name", "\"\""}, {"Description", "\"\""}},
                              with(nodesElements, {{"Blocks", "objects"}, {"Fields", "objects"}}))},
      {"MeshBlock", with(nameDescription, {{"BlockType", "Undefined"},
                                           {"Components", "0"},
                                           {"StartIndex", "0"},
                                           {"NumberOfTuples", "0"},
                                           {"Fields", "objects"}})},
      // Idealisations.
      {"GeometryIdealizationBase", {}},
      {"Box",
       {{"Center", "object Point3d"},
        {"Lengths", "object Vector3d"},
        {"XAxis", "object Vector3d"},
        {"ZAxis", "object Vector3d"}}},
      {"CircleIdealization", {{"Center", "object Point3d"}, {"Radius", "0"}, {"Normal", "object Vector3d"}}},
      {"CylinderIdealization",
       {{"Radius", "0"}, {"AxisStart", "object Point3d"}, {"AxisEnd", "object Point3d"}}},
      {"Sphere", {{"Radius", "0"}, {"Center", "object Point3d"}}},
      // Load cases and variations.
      {"Variation", nameDescription},
      {"LoadCase", nameDescription},
      {"LoadVariation", with(nameDescription, {{"OriginalLoadId", "nil"}, {"VariantLoadIds", "values"}})},
      {"ConstraintVariation",
       with(nameDescription, {{"ConstraintId", "nil"}, {"VariantConstraintId", "values"}})},
      {"MaterialVariation", with(nameDescription, {{"MaterialId", "nil"}})},
      {"PortTransitionVariation", with(nameDescription, {{"PortTransitionId", "nil"}})},
      // Geometry and references.
      {"Geometry", with(nameDescription, {{"Filename", "\"\""},
                                          {"Component", "file member"},
                                          {"ExternalGeometry", "file member"},
                                          {"Mesh", "pointer"},
                                          {"ParentGeometry", "objects"}})},
      {"GeometryAssignment", {{"GeometryId", "nil"}, {"GeometryComponents", "objects"}}},
      {"GeometryParameters", nameDescription},
      {"GeometryParent", {{"GeometryId", "nil"}, {"Data", "pointer"}}},
      {"GeometryParentDataBase", {}},
      {"GeometryParentThickenData", {{"Thickness", "0"}, {"Surfaces", "values"}, {"Body", "0"}}},
      {"GeometryReference", reference},
      {"GeometryReferenceEdge", with(reference, {{"EdgePoints", "objects"}})},
      {"GeometryReferencePoint", with(reference, {{"Point", "object Point3d"}})},
      {"GeometryReferenceUV",
       {{"Type", "Surface"},
        {"GeometryComponentId", "0"},
        {"Idealization", "pointer"},
        {"U", "0"},
        {"V", "0"}}},
      {"GeometryVariation", with(nameDescription, {{"TransformationsIds", "values"}})},
      // Designations, transformations, volumetric models, local mesh refinement.
      {"Designation", {{"DesignationType", "Undefined"}, {"GeometryReferences", "objects"}}},
      {"DesignationGenerativeDesignGeometry",
       {{"DesignationType", "GenerativeDesignGeometry"},
        {"GeometryReferences", "objects"},
        {"Type", "Undefined"}}},
      {"DesignationSimulationGeometry",
       {{"DesignationType", "SimulationGeometry"}, {"GeometryReferences", "objects"}, {"Type", "Undefined"}}},
      {"DesignationGDGeometryFluid",
       {{"DesignationType", "GenerativeDesignGeometryFluid"},
        {"GeometryReferences", "objects"},
        {"Type", "Undefined"}}},
      {"DesignationAssignment", {{"GeometryId", "nil"}, {"Designations", "objects"}}},
      {"TransformationBase", transformation},
      {"TransformationOffset", with(transformation, {{"Value", "0"}})},
      {"TransformationSymmetryPlane", with(transformation, {{"SymmetryPlane", "object Plane3d"}})},
      {"TransformationTranslation", with(transformation, {{"Vector", "object Vector3d"}})},
      {"VolumetricModelBase", volumetric},
      {"VolumetricModel",
       with(volumetric, {{"FileEncodingType", "JsonWithCachedReferences"}, {"File", "file member"}})},
      {"LocalMeshRefinement", {{"Type", "LocalMeshRefinement"}, {"Name", "\"\""}, {"AverageSize", "0"}}},
      // Design outcomes, convergence tables, plots.
      {"DesignOutcomeBase", outcome},
      {"DesignOutcome", outcomeOf("GenerativeDesign", {{"SolverVersion", "\"\""},
                                                       {"Geometry", "objects"},
                                                       {"Meshes", "objects"},
                                                       {"IsVisible", "true"}})},
      {"DesignOutcomeSimulation", outcomeOf("Simulation", {{"SequenceNumber", "0"},
                                                           {"Plots", "objects"},
                                                           {"Meshes", "objects"},
                                                           {"SolveStates", "values"},
                                                           {"ExternalReferences", "objects"}})},
      {"DesignOutcomeExternalReferenceBase", {{"Type", "Undefined"}}},
      {"DesignOutcomeExternalFileNameReference",
       {{"Type", "FileName"}, {"FileType", "Undefined"}, {"FileName", "\"\""}}},
      {"ConvergenceTable", {{"Columns", "values"}, {"Data", "values"}}},
      {"SimulationPlotBase", plot},
      {"IndependentVariable", {{"Name", "Undefined"}, {"Unit", "\"\""}, {"Value", "0"}}},
      {"SimulationPlot", with(plot, {{"TimeSeries", "true"}, {"Time", "0"}})},
      {"SimulationPlotSegmented", with(plot, {{"TimeSeries", "true"},
                                              {"Time", "0"},
                                              {"NumberOfLevels", "0"},
                                              {"DescriptionsOfLevels", "values"},
                                              {"PercentagesOfLevels", "values"},
                                              {"AdviceStrings", "values"},
                                              {"PercentagesOfAdviceStrings", "values"}})},
      {"StructuralSimulationPlot", with(plot, {{"LoadCaseId", "nil"},
                                               {"StepSeries", "false"},
                                               {"Step", "0"},
                                               {"MinimumValue", "0"},
                                               {"MaximumValue", "0"}})},
      // Component messages.
      {"ComponentMessage",
       {{"MessageId", "\"\""},
        {"MessageType", "Undefined"},
        {"MessageSource", "Undefined"},
        {"Severity", "Information"},
        {"Parameters", "objects"},
        {"DebugInfo", "\"\""}}},
      {"ComponentMessageParameterBase", {{"Description", "\"\""}}},
      // Mesh settings.
      {"MeshSettingsVariablesBase", {{"Type", "Undefined"}, {"Data", "json null"}}},
      {"MeshSettingsVariablesTRUVO",
       {{"Type", "Undefined"},
        {"Data", "json null"},
        {"AbsoluteSize", "0"},
        {"ConformingShellMeshAtContacts", "0"},
        {"GenerateQuadMeshForShells", "false"},
        {"GenerateMixedMesh", "false"},
        {"GenerateHexMesh", "false"},
        {"EnablePartBased", "false"},
        {"GradingFactor", "0"},
        {"MeshElementOrderType", "Linear"},
        {"KeepElementsCurved", "false"},
        {"MaxAspectRatio", "0"},
        {"MaxTurnAngle", "0"},
        {"MeshSizeFraction", "0"},
        {"MeshSizeFractionInShells", "0"},
        {"MinSizeFraction", "0"}}},
  };
  for (const auto& [name, rows] : cases) {
    std::string lower(name);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The factory is asked with the lower-case name, while loadEntry further down asks with the
    // name as it is written in the file. Together they show that both spellings find the class.
    // The type name checked next must still come back in its documented capitals.
    std::shared_ptr<TrevalonUniqueObject> object = createObject(lower);
    // Ends the whole test and not just this round of the loop, because the lines below dereference
    // the object.
    ASSERT_NE(object, nullptr) << name;
    EXPECT_EQ(object->typeName(), name);
    // An object made by the factory counts as New. It is Loaded only after load() has filled it
    // from an entry, a difference the tests on modification further down rely on.
    EXPECT_EQ(object->state(), New) << name;
    EXPECT_FALSE(object->id().isUndefined()) << name;
    EXPECT_EQ(text(rowsOf(*object)), text(rows)) << name;
  }
}

// The constructors from a code store it instead of the class's own, and keep the class's type name.
TEST(GeometrySchemaTest, FamilyBasesStoreTheCodeTheyAreGiven) {
  // The object is held through the common base, so constructors of different classes fit into one
  // table. The key is the property that should hold the code, and the code is written as render()
  // shows it, by its name.
  struct Case {
    std::shared_ptr<TrevalonUniqueObject> object;
    const char* typeName;
    const char* key;
    const char* code;
  };
  // The codes differ from the defaults in the table above, so a constructor that ignored its
  // argument would be noticed. MeshBase starts as Unstructured and is given MultiBlock;
  // VolumetricModelBase starts as Generic and is given Lattice. The second VolumetricModel entry
  // covers the constructor that takes a text before the code.
  const Case cases[] = {
      {std::make_shared<GeometryReference>(GeometryReferenceType::Edge), "GeometryReference", "Type", "Edge"},
      {std::make_shared<Designation>(DesignationType::SimulationGeometry), "Designation", "DesignationType",
       "SimulationGeometry"},
      {std::make_shared<MeshBase>(MeshType::MultiBlock), "MeshBase", "MeshType", "MultiBlock"},
      {std::make_shared<VolumetricModelBase>(VolumetricModelType::Lattice), "VolumetricModelBase",
       "ModelType", "Lattice"},
      {std::make_shared<VolumetricModel>(VolumetricModelType::Texture), "VolumetricModel", "ModelType",
       "Texture"},
      {std::make_shared<VolumetricModel>("Other", VolumetricModelType::Lattice), "VolumetricModel",
       "ModelType", "Lattice"},
      {std::make_shared<DesignOutcomeBase>(SimulationType::Modal), "DesignOutcomeBase", "Type", "Modal"},
      {std::make_shared<DesignOutcomeExternalReferenceBase>(DesignOutcomeExternalReferenceType::FileName),
       "DesignOutcomeExternalReferenceBase", "Type", "FileName"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.object->typeName(), c.typeName);
    // Without this flag a misspelt or renamed key would match no row, and the case would pass
    // without having compared anything.
    bool found = false;
    for (const auto& [key, value] : rowsOf(*c.object)) {
      if (key == c.key) {
        EXPECT_EQ(value, c.code) << c.typeName;
        found = true;
      }
    }
    EXPECT_TRUE(found) << c.typeName << " has no " << c.key;
  }
  // A volumetric model made from a code is still an attribute of its family.
  VolumetricModel model(VolumetricModelType::Texture);
  // The model type given to the constructor and the attribute type are two separate codes. Texture
  // goes into ModelType and must not replace Type, which says what family the attribute belongs
  // to.
  EXPECT_EQ(model.getType(), AttributeType::VolumetricModel);
}

TEST(GeometrySchemaTest, ResultComponentCodesMapToTheirMeshFieldTypes) {
  // Pairs of a result component code and the number of the mesh field type it stands for. The
  // numbers are written out instead of using the enumerators, so renumbering an enumerator is
  // noticed too; for example code 1 has to give 20001, which is VMStress.
  const std::pair<int32_t, int32_t> known[] = {
      {1, 20001},   {2, 20000},   {6, 21021},   {8, 21022},   {9, 21025},   {10, 21028},  {11, 21030},
      {12, 21026},  {13, 21029},  {14, 21027},  {15, 20008},  {16, 21023},  {20, 20022},  {24, 20006},
      {57, 21024},  {58, 21033},  {59, 21036},  {60, 21038},  {61, 21034},  {62, 21037},  {63, 21035},
      {76, 21039},  {80, 20013},  {81, 21031},  {83, 21032},  {101, 20030}, {123, 20018}, {127, 20025},
      {131, 20019}, {135, 20026}, {139, 21040}, {144, 20020},
  };
  // Guards the table itself: a pair lost while editing would otherwise weaken the test without
  // failing it. The count at the end of the test relies on the same number.
  ASSERT_EQ(std::size(known), 32u);
  for (const auto& [code, value] : known) {
    EXPECT_EQ(meshFieldTypeFromResultComponent(code).value(), value) << code;
  }
  // Every other code, the neighbours of known ones included.
  for (int32_t code :
       {0, 3, 5, 7, 17, 56, 64, 82, 100, 102, 143, 145, 1000, -1, -144, INT32_MIN, INT32_MAX}) {
    // The codes tried include gaps between known codes such as 3, 7 and 82, the values on both
    // sides of 144, the negatives of the known codes 1 and 144, and both ends of the 32-bit range.
    // An unknown code gives Undefined and is not an error.
    EXPECT_EQ(meshFieldTypeFromResultComponent(code).value(), MeshFieldType::Undefined) << code;
  }
  // Only the 32 codes have a type.
  int mapped = 0;
  // The known codes lie between 1 and 144, well inside this range. As the loop above has shown
  // that the 32 of them are mapped, a count of exactly 32 means that no further code from -10 to
  // 10000 is.
  for (int32_t code = -10; code <= 10000; ++code) {
    if (meshFieldTypeFromResultComponent(code).value() != MeshFieldType::Undefined) ++mapped;
  }
  EXPECT_EQ(mapped, 32);
}

// The text is what is given to parse(), parsed is the result it should return, and value is the
// number held afterwards. For a refused text that number is the start value of the enumeration.
struct EnumCase {
  std::shared_ptr<TrevalonEnum> enumeration;
  const char* text;
  bool parsed;
  int32_t value;
};

TEST(GeometrySchemaTest, EnumerationsParseTheirNamesAndStartWhereDocumented) {
  // Copies the enumeration to the heap under its own class, so that tables can hold different
  // enumerations through the common base. The shared pointer is built from a pointer to the
  // derived class and therefore deletes it as that class.
  auto e = [](auto enumeration) {
    return std::shared_ptr<TrevalonEnum>(new decltype(enumeration)(enumeration));
  };
  // The accepted texts differ from the declared names in case or carry a prefix before "::". The
  // prefix need not be the name of the enumeration, as "Anything::FILENAME" shows, but one that
  // itself contains a colon, as in "a:b::FileName", is refused. Start values differ between
  // enumerations: a refused text leaves 0 in a MeshFieldType, but 1 in a VolumetricModelType or a
  // MeshElementOrderType, for which 0 has no name.
  const EnumCase cases[] = {
      {e(MeshType()), "multiblock", true, 3},
      {e(MeshFieldType()), "vmstress", true, 20001},
      {e(MeshFieldType()), "MeshFieldType::QUADRATICTETRAHEDRON", true, 30014},
      {e(MeshFieldType()), "Vertex", false, 0},
      {e(MeshFieldTopologyType()), "polyedge", true, 5},
      {e(VolumetricModelType()), "texture", true, 3},
      {e(VolumetricModelType()), "Undefined", false, 1},
      {e(VolumetricModelFileEncodingType()), "JSONWITHLIGHTREFERENCES", true, 2},
      {e(VolumetricModelFileEncodingType()), "Json", false, 1},
      {e(MeshElementOrderType()), "PARABOLIC", true, 2},
      {e(MeshElementOrderType()), "Quadratic", false, 1},
      {e(ComponentMessageSourceType()), "InjectionMoldingWarp", true, 100005},
      {e(ComponentMessageSeverityType()), "warning", true, 1},
      {e(DesignOutcomeExternalFileNameReferenceType()), "solverWorkerLog", true, 1},
      {e(DesignOutcomeExternalFileNameReferenceType()), "truvoBulkResults", true, 2},
      {e(DesignOutcomeExternalFileNameReferenceType()), "TRUVOBULKRESULTS", true, 2},
      {e(DesignOutcomeExternalFileNameReferenceType()), "GeometryArchive", false, 0},
      {e(DesignOutcomeExternalReferenceType()), "Anything::FILENAME", true, 1},
      {e(DesignOutcomeExternalReferenceType()), "a:b::FileName", false, 0},
      {e(ResultDisplayType()), "volumemap", true, 8},
      {e(DesignationGDGeometryFluidType()), "DesignationGDGeometryFluidType::preserve", true, 3},
      {e(DesignationGenerativeDesignGeometryType()), "derivedkeepout", true, 6},
  };
  for (const EnumCase& c : cases) {
    // A value that no case expects is set first. This shows that a refused text resets the
    // enumeration to its start value and does not leave it alone: "Quadratic" takes a
    // MeshElementOrderType from 77 to 1.
    c.enumeration->setValue(77);
    // With false as the second argument an unknown name is refused. With true it is accepted and
    // kept under a new number, as the test on names from newer versions shows.
    EXPECT_EQ(c.enumeration->parse(c.text, false), c.parsed) << c.text;
    EXPECT_EQ(c.enumeration->value(), c.value) << c.text;
  }
}

TEST(GeometrySchemaTest, EnumerationsNameTheirValuesAndKnowTheirHighest) {
  struct Case {
    std::shared_ptr<TrevalonEnum> enumeration;
    int32_t value;
    const char* name;
  };
  auto e = [](auto enumeration) {
    return std::shared_ptr<TrevalonEnum>(new decltype(enumeration)(enumeration));
  };
  // Besides real names this covers numbers just past the end, such as 4 in MeshType, and gaps in
  // the middle, such as 25000 in MeshFieldType. The number 100006 is named by ComponentMessageType
  // but not by ComponentMessageSourceType, so the two lists are not interchangeable.
  const Case names[] = {
      {e(MeshType()), 4, ""},
      {e(MeshFieldType()), 20001, "VMStress"},
      {e(MeshFieldType()), 25000, ""},
      {e(MeshFieldType()), 50004, "ReferencePoint"},
      {e(ComponentMessageSourceType()), 100006, ""},
      {e(ComponentMessageType()), 100006, "InjectionMoldingSimplify"},
      {e(ResultDisplayType()), 12, ""},
      {e(VolumetricModelType()), 0, ""},
      {e(MeshElementOrderType()), 0, ""},
      {e(DesignOutcomeExternalFileNameReferenceType()), 3, "TRUVOStdOutStdErr"},
  };
  for (const Case& c : names) {
    c.enumeration->setValue(c.value);
    // Compares the characters and not the pointers. A value without a name has to give an empty
    // text; a null pointer would fail here.
    EXPECT_STREQ(c.enumeration->toName(false), c.name) << c.value;
  }
  // The highest value is the limit above which names from newer versions are numbered, so it has
  // to cover the declared values but need not be one of them. The two component message
  // enumerations reserve room up to 199999, although 100006 has no name in one of them.
  const std::pair<std::shared_ptr<TrevalonEnum>, int> highest[] = {
      {e(MeshType()), 3},
      {e(MeshFieldType()), 50004},
      {e(MeshFieldTopologyType()), 7},
      {e(MeshEncodingType()), 2},
      {e(ResultDisplayType()), 11},
      {e(DesignOutcomeExternalReferenceType()), 1},
      {e(DesignOutcomeExternalFileNameReferenceType()), 4},
      {e(ComponentMessageSeverityType()), 2},
      {e(ComponentMessageSourceType()), 199999},
      {e(ComponentMessageType()), 199999},
      {e(MeshElementOrderType()), 2},
      {e(VolumetricModelType()), 3},
      {e(VolumetricModelFileEncodingType()), 3},
      {e(DesignationType()), 3},
      {e(DesignationGenerativeDesignGeometryType()), 6},
      {e(DesignationSimulationGeometryType()), 1},
      {e(DesignationGDGeometryFluidType()), 3},
      {e(GeometryReferenceType()), 8},
  };
  for (const auto& [enumeration, value] : highest) EXPECT_EQ(enumeration->highestValue(), value);

  // MeshFieldType names exactly its 119 values.
  MeshFieldType type;
  // Counts the values that have a name by trying each number up to 50004, the highest value
  // checked above. The count finds an enumerator that was added or dropped without this test being
  // changed, even one that lies in a gap between the groups.
  int named = 0;
  for (int32_t value = 0; value <= 50004; ++value) {
    type.setValue(value);
    if (*type.toName(false) != '\0') ++named;
  }
  EXPECT_EQ(named, 119);
}

TEST(GeometrySchemaTest, NamesFromNewerVersionsAreKeptAboveTheRangeEnd) {
  ComponentMessageType type;
  // The second argument lets an unknown name through, and parse() reports success for it.
  ASSERT_TRUE(type.parse("InjectionMoldingFromANewerVersion", true));
  // The first number after the highest value, 199999 + 1. Kept names therefore cannot collide with
  // a number declared in the range.
  EXPECT_EQ(type.value(), 200000);
  // The kept name is returned when true is passed. With false the enumeration answers from its
  // declared names alone, and the same number has no name.
  EXPECT_STREQ(type.toName(true), "InjectionMoldingFromANewerVersion");
  EXPECT_STREQ(type.toName(false), "");
}

// ----- Reading from JSON entries -----

// A project in memory: entries by id.
TrevalonCache project(const std::vector<std::string>& entries) {
  // The entries are put into the cache directly, so the path serves as a label in these tests and
  // no project is read from it here.
  TrevalonCache cache("/project", StorageMode::SingleFile);
  for (const std::string& text : entries) {
    Json::Value entry = parseJson(text);
    // Each entry is stored under the id it states itself, which is the id that the relationships
    // of other entries use to find it. Two entries with the same id would share one key, so ids
    // have to differ within a project.
    cache.setObjectJson(entry["id"].asString(), entry);
  }
  return cache;
}

// Takes the entry from the cache, makes an object of the class named in it, checks that it is a T,
// and lets it load itself. Objects it refers to are looked up in the same cache, so their entries
// must be in the project too. Failures are recorded with EXPECT because ASSERT cannot be used in a
// function that returns a value; a null result tells the caller to stop, which is why the tests
// follow each call with ASSERT_NE.
template <typename T>
std::shared_ptr<T> loadEntry(TrevalonCache& cache, const std::string& id, TrevalonMessages& messages,
                             int32_t expected = MessageCode::Ok) {
  TrevalonJson entry;
  EXPECT_EQ(cache.getObjectJson(id, entry), MessageCode::Ok) << id;
  // The class comes from the stored type and not from T, so a wrong type in the entry or an
  // unregistered class ends in a null pointer here.
  auto object = std::dynamic_pointer_cast<T>(createObject(entry.value()["type"].asString()));
  EXPECT_NE(object, nullptr) << id;
  if (object == nullptr) return nullptr;
  // The return code is compared with the expected one, and the collected messages are printed when
  // they differ. The default of Ok also holds for entries with unknown names or classes: those are
  // kept, and do not make the load fail.
  EXPECT_EQ(object->load(cache, entry, messages, nullptr), expected)
      << messages.toText(true, true, true, true);
  return object;
}

TEST(GeometrySchemaTest, AnAssignmentLoadsItsReferencesInOrderWithTheirClasses) {
  // The assignment names its references by type and id, under the relationship key in lower case,
  // and their contents stand in entries of their own. The last reference has a class the factory
  // does not know and an attribute without a matching property. The component id of the first is
  // the largest unsigned 64-bit number.
  TrevalonCache cache = project({
      R"({"type": "GeometryAssignment", "id": "ga-1",
          "attributes": {"GeometryId": "0f0e0d0c-0000-4000-8000-000000000001"},
          "relationships": {"geometrycomponents": {"data": [
            {"type": "GeometryReferencePoint", "id": "ref-point"},
            {"type": "GeometryReferenceUV", "id": "ref-uv"},
            {"type": "GeometryReferenceEdge", "id": "ref-edge"},
            {"type": "GeometryReferenceFromANewerVersion", "id": "ref-new"}]}}})",
      R"({"type": "GeometryReferencePoint", "id": "ref-point",
          "attributes": {"Type": "Vertex", "GeometryComponentId": 18446744073709551615},
          "relationships": {"point": {"data": {"type": "Point3d", "id": "point-1"}}}})",
      R"({"type": "Point3d", "id": "point-1", "attributes": {"X": 1.5, "Y": -2, "Z": 3}})",
      R"({"type": "GeometryReferenceUV", "id": "ref-uv", "attributes": {"U": 0.1, "V": null}})",
      R"({"type": "GeometryReferenceEdge", "id": "ref-edge", "attributes": {"Type": "Edge"},
          "relationships": {"idealization": {"data": {"type": "Sphere", "id": "sphere-1"}}}})",
      R"({"type": "Sphere", "id": "sphere-1", "attributes": {"Radius": 2.5},
          "relationships": {"center": {"data": {"type": "Point3d", "id": "center-1"}}}})",
      R"({"type": "Point3d", "id": "center-1", "attributes": {"X": 0, "Y": 0, "Z": 7}})",
      R"({"type": "GeometryReferenceFromANewerVersion", "id": "ref-new",
          "attributes": {"Type": "Body", "Flavour": "new"}})",
  });
  TrevalonMessages messages;
  auto assignment = loadEntry<GeometryAssignment>(cache, "ga-1", messages);
  ASSERT_NE(assignment, nullptr);
  EXPECT_EQ(assignment->getGeometryId().str(), "0f0e0d0c-0000-4000-8000-000000000001");
  const auto& components = assignment->getGeometryComponents();
  // Four, so the reference of an unknown class is neither dropped nor moved; it keeps its place at
  // index 3. The check has to stop the test, because the elements are accessed by index below.
  ASSERT_EQ(components.size(), 4u);

  // The array hands out pointers to the base class. The cast succeeds when the element was made as
  // the class named in the relationship, and not as a plain reference.
  auto* point = dynamic_cast<GeometryReferencePoint*>(components.at(0));
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->getType(), GeometryReferenceType::Vertex);
  // This value fits neither a signed 64-bit integer nor a double, which would round it up to 2^64.
  // It arrives unchanged because it is read as an unsigned integer throughout.
  EXPECT_EQ(point->getGeometryComponentId(), UINT64_MAX);
  // An embedded object exists before loading with an id of its own, and takes over the id of the
  // entry it is read from.
  EXPECT_EQ(point->getPoint().id().str(), "point-1");
  EXPECT_EQ(point->getPoint().getY(), -2.0);

  // A reference of a class with its own code that the file does not state keeps that code; U is
  // single precision and a null V is NaN.
  auto* uv = dynamic_cast<GeometryReferenceUV*>(components.at(1));
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->getType(), GeometryReferenceType::Surface);
  EXPECT_EQ(uv->getU(), 0.1f);
  // Widened to double, 0.1f is about 0.1000000015 and not 0.1. The line pins down that precision
  // is lost when the value is stored, so code that compares U with a double has to allow for it.
  EXPECT_NE(static_cast<double>(uv->getU()), 0.1);
  EXPECT_TRUE(std::isnan(uv->getV()));

  // The stored code wins over the class's own; the idealisation is a sphere.
  auto* edge = dynamic_cast<GeometryReferenceEdge*>(components.at(2));
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->getType(), GeometryReferenceType::Edge);
  // The pointer member is declared for the idealisation base. The object behind it gets its class
  // from the type in the relationship, here Sphere.
  auto* sphere = dynamic_cast<Sphere*>(edge->getIdealization().get());
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->getRadius(), 2.5);
  // The centre is reached over two relationships, from ref-edge to sphere-1 and from there to
  // center-1, so loading goes on through nested objects.
  EXPECT_EQ(sphere->getCenter().getZ(), 7.0);

  // A reference class this library does not know is kept as a plain reference under its own name.
  GeometryReference* unknown = components.at(3);
  // Compares the exact class. A dynamic_cast to GeometryReference would also succeed for a derived
  // reference and prove nothing.
  EXPECT_EQ(typeid(*unknown), typeid(GeometryReference));
  EXPECT_EQ(unknown->typeName(), "GeometryReferenceFromANewerVersion");
  EXPECT_EQ(unknown->getType(), GeometryReferenceType::Body);
  EXPECT_EQ(unknown->id().str(), "ref-new");
}

TEST(GeometrySchemaTest, DesignationsLoadWithTheirOwnClassesAndRoles) {
  // The assignment states no GeometryId, and the second designation states no DesignationType, so
  // both have to come out with their defaults.
  TrevalonCache cache = project({
      R"({"type": "DesignationAssignment", "id": "da-1", "attributes": {},
          "relationships": {"designations": {"data": [
            {"type": "DesignationGDGeometryFluid", "id": "d-fluid"},
            {"type": "DesignationGenerativeDesignGeometry", "id": "d-gd"}]}}})",
      R"({"type": "DesignationGDGeometryFluid", "id": "d-fluid",
          "attributes": {"DesignationType": "GenerativeDesignGeometryFluid", "Type": "Outlet"}})",
      R"({"type": "DesignationGenerativeDesignGeometry", "id": "d-gd", "attributes": {"Type": "KeepOut"}})",
  });
  TrevalonMessages messages;
  auto assignment = loadEntry<DesignationAssignment>(cache, "da-1", messages);
  ASSERT_NE(assignment, nullptr);
  // An absent id leaves the member nil and is not reported as an error, since loadEntry expects
  // Ok.
  EXPECT_TRUE(assignment->getGeometryId().isUndefined());
  const auto& designations = assignment->getDesignations();
  ASSERT_EQ(designations.size(), 2u);
  auto* fluid = dynamic_cast<DesignationGDGeometryFluid*>(designations.at(0));
  ASSERT_NE(fluid, nullptr);
  EXPECT_EQ(fluid->getType(), DesignationGDGeometryFluidType::Outlet);
  auto* gd = dynamic_cast<DesignationGenerativeDesignGeometry*>(designations.at(1));
  ASSERT_NE(gd, nullptr);
  // getType() gives the role within the family, read from "Type", while getDesignationType() gives
  // the family. The latter was not in the entry, so the next check sees the value set by the
  // class's constructor.
  EXPECT_EQ(gd->getType(), DesignationGenerativeDesignGeometryType::KeepOut);
  EXPECT_EQ(gd->getDesignationType(), DesignationType::GenerativeDesignGeometry);
}

TEST(GeometrySchemaTest, AMeshLoadsItsEmbeddedFieldsAndKeepsDefaultsOfAbsentKeys) {
  // The enumeration names are written in three ways on purpose: with a prefix, in lower case and
  // as declared. ParentMesh stands among the attributes because it is just an id, while the nodes,
  // elements and fields are relationships to entries of their own.
  TrevalonCache cache = project({
      R"({"type": "UnstructuredMesh", "id": "mesh-1", "attributes": {"Name": "part"},
          "relationships": {"nodes": {"data": {"type": "MeshField", "id": "nodes-1"}},
                            "elements": {"data": {"type": "MeshField", "id": "elements-1"}},
                            "fields": {"data": [{"type": "ResultMeshField", "id": "result-1"}]}}})",
      R"({"type": "MeshField", "id": "nodes-1",
          "attributes": {"FieldType": "MeshFieldType::Node3D", "Components": 3, "NumberOfTuples": 4}})",
      R"({"type": "MeshField", "id": "elements-1",
          "attributes": {"FieldType": "tetrahedron", "TopologyType": "Element", "DataLocation": 2}})",
      R"({"type": "ResultMeshField", "id": "result-1",
          "attributes": {"FieldType": "vmstress", "NullValue": null, "ParentMesh": "mesh-1"}})",
  });
  TrevalonMessages messages;
  auto mesh = loadEntry<UnstructuredMesh>(cache, "mesh-1", messages);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->getName(), "part");
  EXPECT_EQ(mesh->getMeshType(), MeshType::Unstructured);
  EXPECT_EQ(mesh->getNodes().id().str(), "nodes-1");
  EXPECT_EQ(mesh->getNodes().getFieldType(), MeshFieldType::Node3D);
  EXPECT_EQ(mesh->getNodes().getComponents(), 3);
  // The nodes entry states no DataLocation, so the default of -1 stays, whereas the elements entry
  // sets it to 2. Loading one field does not disturb the other.
  EXPECT_EQ(mesh->getNodes().getDataLocation(), -1);
  EXPECT_EQ(mesh->getElements().getTopologyType(), MeshFieldTopologyType::Element);
  EXPECT_EQ(mesh->getElements().getDataLocation(), 2);
  ASSERT_EQ(mesh->getFields().size(), 1u);
  auto* result = dynamic_cast<ResultMeshField*>(mesh->getFields().at(0));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->getFieldType(), MeshFieldType::VMStress);
  // An explicit null is not the same as an absent key. It turns the number into NaN, while a
  // missing NullValue would have kept the default 0, just as the missing Layers keeps its 1.
  EXPECT_TRUE(std::isnan(result->getNullValue()));
  EXPECT_EQ(result->getLayers(), 1);
  EXPECT_EQ(result->getParentMesh().str(), "mesh-1");

  // A copy holds its embedded fields as objects of its own with the same ids.
  UnstructuredMesh copy(*mesh);
  EXPECT_NE(&copy.getNodes(), &mesh->getNodes());
  EXPECT_EQ(copy.getNodes().id().str(), "nodes-1");
  // The comparison looks at the contents of the embedded fields and not at their addresses, which
  // the lines above have shown to differ.
  EXPECT_TRUE(copy.equals(*mesh, false, false));
}

TEST(GeometrySchemaTest, MeshSettingsKeepTheirFreeDataAndReportUnknownOrders) {
  TrevalonCache cache = project({
      R"({"type": "MeshSettingsVariablesTRUVO", "id": "ms-1",
          "attributes": {"MeshElementOrderType": "PARABOLIC", "GradingFactor": 1.25,
                         "GenerateHexMesh": true, "Data": {"custom": [1, 2]}}})",
      R"({"type": "MeshSettingsVariablesTRUVO", "id": "ms-2",
          "attributes": {"MeshElementOrderType": "Cubic"}})",
  });
  TrevalonMessages messages;
  auto settings = loadEntry<MeshSettingsVariablesTRUVO>(cache, "ms-1", messages);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->getMeshElementOrderType(), MeshElementOrderType::Parabolic);
  EXPECT_EQ(settings->getGradingFactor(), 1.25);
  EXPECT_TRUE(settings->getGenerateHexMesh());
  // Data is kept as free JSON beside the typed properties, nested values included: the second
  // element of "custom" is 2.
  EXPECT_EQ(settings->getData().value()["custom"][1].asInt(), 2);

  // An order this library does not know is kept above the highest value and reported.
  TrevalonMessages unknownMessages;
  auto unknown = loadEntry<MeshSettingsVariablesTRUVO>(cache, "ms-2", unknownMessages);
  ASSERT_NE(unknown, nullptr);
  // The highest declared order is 2, so a kept name has a larger number. Code that switches on the
  // order must expect values beyond the declared ones.
  EXPECT_GT(unknown->getMeshElementOrderType(), 2);
  // A new enumeration made from the bare number still finds the name. The kept name therefore
  // belongs to the number and not to the one object that read it, and it survives when just the
  // number is handed on.
  MeshElementOrderType order(unknown->getMeshElementOrderType());
  EXPECT_STREQ(order.toName(true), "Cubic");
  EXPECT_NE(unknownMessages.toText(true, true, true, true).find("Cubic"), std::string::npos);
}

// ----- Convergence rows -----

std::vector<int32_t> columnsOf(const ConvergenceTable& table) {
  std::vector<int32_t> columns;
  for (const MeshFieldType& column : table.getColumns().values()) columns.push_back(column.value());
  return columns;
}

// Copies the stored values row after row in one flat list. Comparing them exactly is fine in these
// tests, because whole numbers up to 8 and the fractions 0.5 and 0.25 have exact single-precision
// forms.
std::vector<float> dataOf(const ConvergenceTable& table) {
  return {table.getData().values().begin(), table.getData().values().end()};
}

TEST(GeometrySchemaTest, ColumnsComeFromResultComponentCodes) {
  ConvergenceTable table;
  // Code 3 has no mesh field type and yet takes up a column, as Undefined. If it were left out,
  // the values of code 144 would slide into the second column and no longer match their heading.
  table.setColumnsFromResultComponents({1, 3, 144});
  EXPECT_EQ(columnsOf(table), (std::vector<int32_t>{MeshFieldType::VMStress, MeshFieldType::Undefined,
                                                    MeshFieldType::ContactForce}));
}

// While the table is empty the first row sets its width; once rows are stored, a row of another
// width is refused and the stored rows keep lining up with the columns.
TEST(GeometrySchemaTest, ConvergenceRowsKeepTheTableAligned) {
  const int32_t vm = MeshFieldType::VMStress, disp = MeshFieldType::Displacements,
                u = MeshFieldType::Undefined;
  // The result for each row is found by its index in accepted, so that list needs one entry per
  // row. Columns and data are checked after the last row, and show what refused rows have left
  // behind.
  struct Case {
    const char* name;
    std::vector<int32_t> codes;             // columns set first
    std::vector<std::vector<double>> rows;  // appended in order
    std::vector<bool> accepted;             // per row
    std::vector<int32_t> columns;           // afterwards
    std::vector<float> data;                // afterwards
  };
  // In the narrower case five columns meet a first row of three, and the first three columns stay.
  // In the wider case three columns meet five values, and two Undefined columns are added. In the
  // refused case the rows {1, 2, 3} and {6, 7, 8} are stored and {4, 5} is not: six values over
  // three columns make two whole rows, and a refusal does not stop later rows that fit.
  const Case cases[] = {
      {"same width", {1, 2}, {{1, 2}, {3, 4}}, {true, true}, {vm, disp}, {1, 2, 3, 4}},
      {"first row narrower keeps the first columns",
       {1, 2, 15, 16, 20},
       {{1, 2, 3}},
       {true},
       {vm, disp, 20008},
       {1, 2, 3}},
      {"first row wider adds Undefined columns",
       {1, 2, 15},
       {{1, 2, 3, 4, 5}},
       {true},
       {vm, disp, 20008, u, u},
       {1, 2, 3, 4, 5}},
      {"first row into a table without columns", {}, {{0.5, 0.25}}, {true}, {u, u}, {0.5f, 0.25f}},
      {"a narrower row after stored rows is refused",
       {1, 2, 15},
       {{1, 2, 3}, {4, 5}, {6, 7, 8}},
       {true, false, true},
       {vm, disp, 20008},
       {1, 2, 3, 6, 7, 8}},
      {"a wider row after stored rows is refused",
       {1, 2},
       {{1, 2}, {3, 4, 5}},
       {true, false},
       {vm, disp},
       {1, 2}},
      {"an empty row after stored rows is refused", {1}, {{1}, {}}, {true, false}, {vm}, {1}},
  };
  for (const Case& c : cases) {
    // A new table for each case, because the width can change just until the first row has been
    // stored.
    ConvergenceTable table;
    table.setColumnsFromResultComponents(c.codes);
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(table.addRow(c.rows[i]), c.accepted[i]) << c.name << i;
    // Checked after refused rows as well, which must change neither the columns nor the data.
    EXPECT_EQ(columnsOf(table), c.columns) << c.name;
    EXPECT_EQ(dataOf(table), c.data) << c.name;
  }
}

TEST(GeometrySchemaTest, ValuesAreStoredAsSinglePrecision) {
  ConvergenceTable table;
  // The table has no columns yet, so this first row is accepted at any width. The largest float is
  // about 3.4e38, and 1e300 is stored as infinity instead of the row being refused.
  ASSERT_TRUE(table.addRow({0.1, 1e300}));
  EXPECT_EQ(table.getData().at(0), 0.1f);
  EXPECT_TRUE(std::isinf(table.getData().at(1)));
}

// Stored data that no longer lines up with the columns (a damaged file) takes no further rows.
TEST(GeometrySchemaTest, ALoadedTableWhoseDataDoesNotLineUpTakesNoRows) {
  // Two columns with three values leave one value over, so ct-1 does not line up. In ct-2 four
  // values make two rows; its null counts as a value and keeps the second row whole.
  TrevalonCache cache = project({
      R"({"type": "ConvergenceTable", "id": "ct-1",
          "attributes": {"Columns": ["VMStress", "Displacements"], "Data": [1, 2, 3]}})",
      R"({"type": "ConvergenceTable", "id": "ct-2",
          "attributes": {"Columns": ["VMStress", "MeshFieldType::temperature"], "Data": [1, 2, 3, null]}})",
  });
  TrevalonMessages messages;
  auto damaged = loadEntry<ConvergenceTable>(cache, "ct-1", messages);
  ASSERT_NE(damaged, nullptr);
  // The row has as many values as there are columns and would fit by itself. It is refused because
  // the stored data ends in the middle of a row: appended after 1, 2, 3 the new 4 would land in
  // the second column.
  EXPECT_FALSE(damaged->addRow({4, 5}));
  EXPECT_EQ(damaged->getData().size(), 3u);
  // A refused row leaves the table unmodified, so it gives no reason to write the entry again.
  EXPECT_FALSE(damaged->isModified());

  auto sound = loadEntry<ConvergenceTable>(cache, "ct-2", messages);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(columnsOf(*sound), (std::vector<int32_t>{MeshFieldType::VMStress, MeshFieldType::Temperature}));
  // The null became NaN and kept its place, so the list still has four elements and the value
  // below can be added.
  EXPECT_TRUE(std::isnan(sound->getData().at(3)));
  EXPECT_FALSE(sound->isModified());
  EXPECT_TRUE(sound->addRow({5, 6}));
  EXPECT_EQ(sound->getData().size(), 6u);
  // Adding a row changes the state of the table itself, from Loaded to Modified. This differs from
  // adding directly to an array, which leaves the state alone.
  EXPECT_EQ(sound->state(), Modified);
}

// Swapping the columns of a loaded table marks the table itself, so that an incremental save writes it.
TEST(GeometrySchemaTest, SwappingTheColumnsMarksTheTableModified) {
  TrevalonCache cache = project({
      R"({"type": "ConvergenceTable", "id": "ct-3", "attributes": {"Columns": ["VMStress"], "Data": []}})",
  });
  TrevalonMessages messages;
  auto table = loadEntry<ConvergenceTable>(cache, "ct-3", messages);
  ASSERT_NE(table, nullptr);
  // Establishes the starting point: without it, a table that was already Modified after loading
  // would pass the check after the swap as well.
  ASSERT_EQ(table->state(), Loaded);
  TrevalonArray<MeshFieldType> columns;
  columns.add(MeshFieldType(MeshFieldType::Pressure));
  columns.add(MeshFieldType(MeshFieldType::Time));
  table->swapColumns(columns);
  EXPECT_EQ(table->state(), Modified);
  EXPECT_EQ(columnsOf(*table), (std::vector<int32_t>{MeshFieldType::Pressure, MeshFieldType::Time}));
  // The contents are exchanged, not copied: the caller's array now holds the single old column,
  // VMStress. Code that goes on using the array after the call has to expect that.
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns.at(0).value(), MeshFieldType::VMStress);
}

// ----- Values arrays of loaded objects -----

TEST(GeometrySchemaTest, AChangedValuesArrayMakesItsLoadedOwnerModified) {
  // The entries cover arrays of integers, enumerations, numbers and ids. The constraint variation
  // states a singular and a plural key with different ids, so it can be seen which of them is
  // read.
  TrevalonCache cache = project({
      R"({"type": "GeometryParentThickenData", "id": "t-1",
          "attributes": {"Thickness": 1.5, "Surfaces": [3, -4], "Body": 9}})",
      R"({"type": "SimulationPlotSegmented", "id": "p-1",
          "attributes": {"DisplayTypes": ["ColorMap", "advice"], "PercentagesOfLevels": [0.5, null]}})",
      R"({"type": "ConstraintVariation", "id": "cv-1",
          "attributes": {"ConstraintId": "c-0", "VariantConstraintId": ["c-1", "c-2"],
                         "VariantConstraintIds": ["c-9"]}})",
      R"({"type": "DesignOutcomeSimulation", "id": "o-1",
          "attributes": {"SequenceNumber": 2, "SolveStates": ["Complete", "SolveStateFromANewerVersion"]}})",
  });
  TrevalonMessages messages;
  auto thicken = loadEntry<GeometryParentThickenData>(cache, "t-1", messages);
  ASSERT_NE(thicken, nullptr);
  ASSERT_EQ(thicken->getSurfaces().size(), 2u);
  EXPECT_EQ(thicken->getSurfaces().at(1), -4);
  EXPECT_EQ(thicken->getBody(), 9);
  // Filling the array while loading does not count as a change. This check is needed before the
  // element is added, or the later one would show nothing.
  EXPECT_FALSE(thicken->isModified());
  thicken->getSurfaces().add(5);
  // The array does not change the state of its owner. Instead isModified() takes the arrays into
  // account as well, so code that looks at state() alone would miss this change and not write the
  // object.
  EXPECT_EQ(thicken->state(), Loaded);
  EXPECT_TRUE(thicken->isModified());

  // The array is declared by the plot's base class.
  auto plot = loadEntry<SimulationPlotSegmented>(cache, "p-1", messages);
  ASSERT_NE(plot, nullptr);
  ASSERT_EQ(plot->getDisplayTypes().size(), 2u);
  EXPECT_EQ(plot->getDisplayTypes().at(1).value(), ResultDisplayType::Advice);
  // A null inside an array becomes NaN at its own index and is not skipped, so positions keep
  // matching those of the parallel arrays.
  EXPECT_TRUE(std::isnan(plot->getPercentagesOfLevels().at(1)));
  EXPECT_FALSE(plot->isModified());
  plot->getDisplayTypes().add(ResultDisplayType(ResultDisplayType::Table));
  EXPECT_TRUE(plot->isModified());

  // Only the singular key fills the constraint variation's list.
  auto variation = loadEntry<ConstraintVariation>(cache, "cv-1", messages);
  ASSERT_NE(variation, nullptr);
  // Two and not three: "c-9" under the plural key is not added to the list.
  ASSERT_EQ(variation->getVariantConstraintId().size(), 2u);
  EXPECT_EQ(variation->getVariantConstraintId().at(1).str(), "c-2");
  EXPECT_FALSE(variation->isModified());
  // Even a nil id counts as a change, since what matters is that the array has grown and not what
  // was added.
  variation->getVariantConstraintId().add(TrevalonUniqueId::Undefined());
  EXPECT_TRUE(variation->isModified());

  // Solve states keep names from newer versions above the highest value.
  auto outcome = loadEntry<DesignOutcomeSimulation>(cache, "o-1", messages);
  ASSERT_NE(outcome, nullptr);
  // The entry states no Type, so the code set by the class stays.
  EXPECT_EQ(outcome->getType(), SimulationType::Simulation);
  // The unknown state keeps its place as the second element, so the positions of the solve states
  // are not shifted.
  ASSERT_EQ(outcome->getSolveStates().size(), 2u);
  EXPECT_EQ(outcome->getSolveStates().at(0).value(), SolveStateType::Complete);
  EXPECT_STREQ(outcome->getSolveStates().at(1).toName(true), "SolveStateFromANewerVersion");
}

// ----- Copies and comparison -----

TEST(GeometrySchemaTest, ClonesOfAGeometryShareItsParentsAndTheirData) {
  Geometry geometry;
  GeometryParent parent;
  // The thickness of the new data starts at 0, so a 2.5 found later through the original can only
  // come from the change made through the clone.
  ASSERT_TRUE(parent.getData().set(std::make_shared<GeometryParentThickenData>()));
  // add() returns the index of the new element, 0 for the first and 1 for the second added below.
  ASSERT_EQ(geometry.getParentGeometry().add(parent), 0);
  auto clone = std::dynamic_pointer_cast<Geometry>(geometry.clone());
  ASSERT_NE(clone, nullptr);
  // A clone stands for the same object and keeps its id, so the two cannot be told apart by id.
  EXPECT_EQ(clone->id().str(), geometry.id().str());

  auto* data = dynamic_cast<GeometryParentThickenData*>(clone->getParentGeometry().at(0)->getData().get());
  ASSERT_NE(data, nullptr);
  // Changed through the clone, and then read through the original. The clone copies the array but
  // not the objects in it, so whoever edits a parent through a clone edits the source as well.
  data->setThickness(2.5);
  auto* original =
      dynamic_cast<GeometryParentThickenData*>(geometry.getParentGeometry().at(0)->getData().get());
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(original->getThickness(), 2.5);

  // Appending to the clone's array leaves the source's array alone.
  GeometryParent another;
  ASSERT_EQ(clone->getParentGeometry().add(another), 1);
  // The arrays themselves are separate: the clone now has two parents and the source still has
  // one. Just the elements present at the time of cloning are shared.
  EXPECT_EQ(geometry.getParentGeometry().size(), 1u);
}

TEST(GeometrySchemaTest, ObjectsThatDifferOnlyInTheirNameCompareEqual) {
  Geometry first;
  Geometry second(first);
  second.setName("another name");
  // The name is passed over by the comparison, so equals() cannot be used to find out whether an
  // object was renamed.
  EXPECT_TRUE(first.equals(second, false, false));
  second.setFilename("part.step");
  // The file name does count. Without this second half, an equals() that returned true for
  // everything would pass the test.
  EXPECT_FALSE(first.equals(second, false, false));

  // Repeated for a class that has a Name but no Description, and so does not start with the pair
  // of properties that Geometry does. The name has to be passed over here as well, while the
  // average size counts.
  LocalMeshRefinement refinement;
  LocalMeshRefinement renamed(refinement);
  renamed.setName("renamed");
  EXPECT_TRUE(refinement.equals(renamed, false, false));
  renamed.setAverageSize(0.5);
  EXPECT_FALSE(refinement.equals(renamed, false, false));
}

}  // namespace
}  // namespace TrevalonDataModel
