// The containers of the schema's holders, each loaded through its holder from the relationship key that
// a project folder uses: an element of an accepted class, an element of a class this version does not
// know (kept as the container's element class), an element of a class of another family (refused),
// and, where a neighbouring key exists, a link under that key (not read).
#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PropertyDescriptor.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/core/TrevalonVersion.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/Attribute.h"
#include "datamodel/schema/common/AttributeAssignment.h"
#include "datamodel/schema/common/PairFloat64.h"
#include "datamodel/schema/geometry/ComponentMessage.h"
#include "datamodel/schema/geometry/ConstraintVariation.h"
#include "datamodel/schema/geometry/ConvergenceTable.h"
#include "datamodel/schema/geometry/DesignOutcomeBase.h"
#include "datamodel/schema/geometry/DesignOutcomeSimulation.h"
#include "datamodel/schema/geometry/DesignationAssignment.h"
#include "datamodel/schema/geometry/GeometryVariation.h"
#include "datamodel/schema/geometry/LoadCase.h"
#include "datamodel/schema/geometry/LoadVariation.h"
#include "datamodel/schema/geometry/MaterialVariation.h"
#include "datamodel/schema/geometry/MeshBlock.h"
#include "datamodel/schema/geometry/MeshSettingsVariablesBase.h"
#include "datamodel/schema/geometry/Point2d.h"
#include "datamodel/schema/geometry/PortTransitionVariation.h"
#include "datamodel/schema/geometry/TransformationBase.h"
#include "datamodel/schema/geometry/Vector3d.h"
#include "datamodel/schema/geometry/VolumetricModelBase.h"
#include "datamodel/schema/loads/ConstraintBase.h"
#include "datamodel/schema/loads/LoadBase.h"
#include "datamodel/schema/loads/Material.h"
#include "datamodel/schema/loads/PortTransition.h"
#include "datamodel/schema/studies/OptimizationObjectiveBase.h"
#include "datamodel/schema/studies/OptimizationVariation.h"
#include "datamodel/schema/studies/ProblemDefinitionStudyBase.h"
#include "datamodel/schema/studies/ProcessConditionsBase.h"
#include "datamodel/schema/studies/ProcessConditionsVariation.h"
#include "datamodel/schema/studies/SolverBase.h"
#include "datamodel/schema/studies/SolverStudyBase.h"
#include "tests/datamodel/JsonTestSupport.h"

namespace {

using namespace TrevalonDataModel;

// Unscoped so that the table rows can name a kind directly. The kind decides three things in the
// tests: whether a link's data is a JSON array or one object, which class name the messages are
// filed under, and which quote character a refusal uses.
enum Container { Array, Pointer };

// One row describes one container, and the tests that loop over the table apply their checks to
// the same row. A new row therefore has to hold for linked and inline loading, for an unknown
// class and for a refused one.
struct Binding {
  const char* holder;
  // Compared exactly by memberNamed and used unchanged as the inline attribute key, so a trailing
  // blank such as the one in "Attributes " is part of the name. Relationship keys are derived from
  // it with toLower.
  const char* property;  // the JSON key as the holder's table spells it
  Container container;
  // Has to be creatable by name even where it is a base class, because the unknown-class test
  // builds one with createObject and compares the C++ types. It also forms the message source, for
  // example TrevalonObjectsArray<LoadBase>.
  const char* element;   // the class name text the container carries
  // Spelled exactly as the class reports itself, since the tests compare it with typeName(). Where
  // possible it is a derived class, as TransientForceLoad is for LoadBase, which shows that the
  // container keeps the concrete class.
  const char* accepted;  // a class the container takes
  // It must be registered: an unregistered name would take the unknown-class path, where the
  // element is kept under its stored name instead of being refused.
  const char* rejected;  // a registered class of another family
  // Written in lower case because it is passed to loadHolder as it stands, without toLower. A
  // non-null value also counts towards the fixed total in the neighbouring-key test.
  const char* otherKey;  // a neighbouring relationship key the container must not read, or null
};

// A property may be declared by the holder's class or by one of its bases, because memberNamed
// searches the whole table chain. Some classes appear in several rows with different keys:
// ProcessConditionsBase sits in a pointer under "ProcessConditions" and in an array under
// "ProcessesConditions", and each row names the other's key as its neighbour.
const Binding kBindings[] = {
    {"ProjectSimulation", "ProblemDefinitionStudies", Array, "ProblemDefinitionStudyBase",
     "ProblemDefinitionStudySimulation", "SolverStudy", nullptr},
    {"Project", "ApplicationData", Array, "ApplicationData", "ApplicationData", "ApplicationDataItem",
     nullptr},
    {"ProjectSimulation", "Geometry", Array, "Geometry", "Geometry", "MeshBase", nullptr},
    {"ApplicationData", "Data", Array, "ApplicationDataItem", "ApplicationDataItem", "ApplicationData",
     nullptr},
    {"ProblemDefinitionStudySimulation", "Attributes ", Array, "Attribute", "LinearStaticStress", "Point2d",
     "attributes"},
    {"ProblemDefinitionStudySimulation", "SolverStudies", Array, "SolverStudyBase", "SolverStudySimulation",
     "ProblemDefinitionStudy", nullptr},
    {"ProblemDefinitionStudySimulation", "MeshSettingsVariables", Pointer, "MeshSettingsVariablesBase",
     "MeshSettingsVariablesTRUVO", "SolverStudy", "meshsettingsvariablestruvo"},
    {"ProblemDefinitionStudySimulation", "VolumetricModels", Array, "VolumetricModelBase", "VolumetricModel",
     "Geometry", nullptr},
    {"ProblemDefinitionStudySimulation", "Loads", Array, "LoadBase", "TransientForceLoad", "Material",
     nullptr},
    {"ProblemDefinitionStudySimulation", "LoadCases", Array, "LoadCase", "LoadCase", "LoadVariation",
     nullptr},
    {"ProblemDefinitionStudySimulation", "Materials", Array, "Material", "Material", "MaterialMechanical",
     nullptr},
    {"ProblemDefinitionStudy", "AttributesAssignment", Array, "AttributeAssignment", "AttributeAssignment",
     "AttributeGeometryAssignment", nullptr},
    {"ProblemDefinitionStudy", "SolutionParameters", Array, "SolverBase", "SolverHalvern",
     "SolverParameterResolution", nullptr},
    {"SolverStudySimulation", "Attributes", Array, "Attribute", "ModalFrequencies", "Vector3d",
     "attributes "},
    {"SolverStudySimulation", "Convergence", Pointer, "ConvergenceTable", "ConvergenceTable",
     "OptimizationObjectiveMinimizeMass", "convergencetable"},
    {"SolverStudySimulation", "SolverMessages", Array, "ComponentMessage", "ComponentMessage",
     "ComponentMessageParameterBase", nullptr},
    {"SolverStudySimulation", "DesignOutcomes", Array, "DesignOutcomeBase", "DesignOutcomeSimulation",
     "ComponentMessage", nullptr},
    {"SolverStudySimulation", "Constraints", Array, "ConstraintBase", "PrescribedTranslationConstraint",
     "ForceLoad", nullptr},
    {"SolverStudySimulation", "DesignationsAssignment", Array, "DesignationAssignment",
     "DesignationAssignment", "Designation", nullptr},
    {"SolverStudy", "Transformations", Array, "TransformationBase", "TransformationSymmetryPlane",
     "PortTransition", nullptr},
    {"SolverStudy", "OptimizationObjective", Pointer, "OptimizationObjectiveBase",
     "OptimizationObjectiveMinimizeMass", "ConvergenceTable", "optimizationobjectives"},
    {"SolverStudy", "ProcessConditions", Pointer, "ProcessConditionsBase", "ProcessConditionsAdditive",
     "Vector3d", "processesconditions"},
    {"SolverStudy", "PortTransitions", Array, "PortTransition", "PortTransition", "TransformationOffset",
     nullptr},
    {"ShapeGenerationSetup", "ProcessesConditions", Array, "ProcessConditionsBase",
     "ProcessConditionsMilling", "Vector3d", "processconditions"},
    {"ShapeGenerationSetup", "OptimizationObjectives", Array, "OptimizationObjectiveBase",
     "OptimizationObjectiveMassTarget", "ConvergenceTable", "optimizationobjective"},
    {"ProcessConditionsMilling", "MillingDirections", Array, "Vector3d", "Vector3d",
     "ProcessConditionsMilling", nullptr},
    {"VariationSpecification", "ConstraintVariations", Array, "ConstraintVariation", "ConstraintVariation",
     "LoadVariation", nullptr},
    {"VariationSpecification", "PortTransitionVariations", Array, "PortTransitionVariation",
     "PortTransitionVariation", "Variation", nullptr},
    {"DesignOutcomeSimulation", "Plots", Array, "SimulationPlotBase", "SimulationPlotSegmented", "MeshBase",
     nullptr},
    {"DesignOutcomeSimulation", "SolutionStateVariables", Pointer, "SolutionStateVariablesBase",
     "SolutionStateVariablesRX9", "DesignOutcome", nullptr},
    {"DesignOutcomeSimulation", "ExternalReferences", Array, "DesignOutcomeExternalReferenceBase",
     "DesignOutcomeExternalFileNameReference", "DesignOutcomeSimulation", nullptr},
    {"MeshField", "Encoding", Pointer, "MeshEncodingBase", "MeshRunLengthEncoding", "MeshField", nullptr},
    {"MultiBlockMesh", "Blocks", Array, "MeshBlock", "MeshBlock", "MeshField", nullptr},
    {"UnstructuredMesh", "Fields", Array, "MeshField", "ResultMeshField", "MeshBlock", nullptr},
    {"Material", "Physical", Pointer, "MaterialPhysical", "MaterialPhysical", "MaterialThermal", nullptr},
    {"MaterialPhysicalHyperelastic", "PureShearData", Array, "PairFloat64", "PairFloat64", "Point2d",
     nullptr},
    {"InjectionMoldingProfile", "Profile", Array, "Point2d", "Point2d", "Point3d", nullptr},
    {"GeometryReferenceEdge", "Idealization", Pointer, "GeometryIdealizationBase", "CylinderIdealization",
     "Plane3d", nullptr},
    {"ComponentMessage", "Parameters", Array, "ComponentMessageParameterBase",
     "InjectionMoldingMessageParameter", "ComponentMessage", nullptr},
    {"Solver", "SolverParameters", Array, "SolverParameterBase", "SolverParameterResolution", "SolverBase",
     nullptr},
};

using orvtest::parseJson;

// The objects a container holds directly, in order.
class DirectMembers : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override {
    // The path is empty for an object that sits directly in the visited container. Objects nested
    // inside an element arrive with a longer path and are left out, so the element counts in the
    // tests are not inflated by an element's own content.
    if (path.empty()) found.push_back(&object);
  }
  // Returning true must not end the walk across neighbouring elements: the inline test collects
  // two elements of one array through a single visitor.
  bool isDone() const override { return true; }
  // These pointers do not own anything. They stay usable as long as the Loaded whose holder
  // contains the elements is alive.
  std::vector<TrevalonUniqueObject*> found;
};

// A holder loaded from its entry, whose relationships link one element of class type under key.
struct Loaded {
  // Keeps the whole object tree alive; member and the pointers returned by elements() refer into
  // it.
  std::shared_ptr<TrevalonUniqueObject> holder;
  // Points at the container inside holder. It stays null when the holder could not be created or
  // has no such property, which is why the tests assert on it before they use it.
  TrevalonObject* member = nullptr;
  // The value returned by the holder's load. It keeps its initial 0 when no holder could be
  // created, so it says something about the loading only once member is known to be set.
  int32_t code = 0;
  // Filled by the holder's load, including what its containers report. The tests pick out one
  // container's messages by the text that source() builds.
  TrevalonMessages messages;
  // Walks the container anew with a fresh visitor and an empty path, so repeated calls give the
  // same result and do not accumulate. It dereferences member without a check; the caller must
  // have made sure that it is set.
  std::vector<TrevalonUniqueObject*> elements() const {
    DirectMembers visitor;
    ObjectPath path;
    member->accept(visitor, path);
    return visitor.found;
  }
};

// The entry of b's holder, with no attributes and no links.
Json::Value holderEntry(const Binding& b) {
  // For a SolverStudy row this gives {"type": "SolverStudy", "id": "holder", "attributes": {}}.
  // The fixed id "holder" reappears at the end of the unknown-class message, so changing it here
  // means changing the expected text there.
  return parseJson(std::string(R"({"type": ")") + b.holder + R"(", "id": "holder", "attributes": {}})");
}

// The member of holder that its class's table chain names property; null when none does.
TrevalonObject* memberNamed(TrevalonUniqueObject& holder, const std::string& property) {
  TrevalonObject* member = nullptr;
  // Tables are visited from the object's own class towards its bases, so if a derived class and a
  // base both listed the name, the derived entry would be the one found.
  forEachPropertyTable(holder.propertyTable(), TableOrder::OwnFirst, [&](const PropertyTableEntry& entry) {
    // A table has no stored length; it ends with an entry for which isEnd() is true.
    for (const PropertyDescriptor* r = entry.table; !r->isEnd(); ++r) {
      // A descriptor is shared by all objects of a class, so it needs this holder's propertyBase()
      // to reach the member itself. The comparison is exact in letter case and blanks, which keeps
      // "Attributes" and "Attributes " apart.
      if (r->name == property) member = &r->memberOf<TrevalonObject>(*holder.propertyBase());
    }
    // The return value tells the walk whether to go on: true while nothing has been found, false
    // as soon as this table has supplied the member.
    return member == nullptr;
  });
  return member;
}

// b's holder loaded from entry, whose links cache resolves, with its container.
std::unique_ptr<Loaded> loadFrom(const Binding& b, const Json::Value& entry, TrevalonCache& cache) {
  auto result = std::make_unique<Loaded>();
  // The holder is built from its class name text, so the table can cover many holder classes
  // without naming their C++ types.
  result->holder = createObject(b.holder);
  // EXPECT is used here because the ASSERT macros return from the function without a value and so
  // do not compile in a function that returns one. The explicit return below takes their place.
  EXPECT_NE(result->holder, nullptr) << b.holder;
  // Returns with member still null, so the caller's own assertion on member stops the test before
  // anything is dereferenced.
  if (result->holder == nullptr) return result;
  // The linked elements have to be in place when this returns. Both callers create the cache as a
  // local variable, and it is gone by the time a test looks at the elements.
  result->code = result->holder->load(cache, TrevalonJson(entry), result->messages, nullptr);
  result->member = memberNamed(*result->holder, b.property);
  // The quotes around the property make a trailing blank visible in the failure text.
  EXPECT_NE(result->member, nullptr) << b.holder << " has no property '" << b.property << "'";
  return result;
}

// Builds a small project in memory: a holder entry with one link under key, and an element entry
// of class type to which the link leads. The key and the type are free parameters, so the same
// steps serve the accepted, unknown, refused and neighbouring-key cases.
std::unique_ptr<Loaded> loadHolder(const Binding& b, const std::string& key, const std::string& type) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  Json::Value link(Json::objectValue);
  link["type"] = type;
  link["id"] = "element-1";
  // A pointer's data is the link object itself. For a Pointer row it stays {"type":
  // "ConvergenceTable", "id": "element-1"}.
  Json::Value data = link;
  // An array's data is a list of links even for a single element, so a Loads row gets [{"type":
  // "TransientForceLoad", "id": "element-1"}].
  if (b.container == Array) {
    data = Json::Value(Json::arrayValue);
    data.append(link);
  }
  Json::Value entry = holderEntry(b);
  entry["relationships"][key]["data"] = data;
  // The holder is loaded from entry directly; it is stored in the cache as well so that the cache
  // knows both objects of this small project.
  cache.setObjectJson("holder", entry);
  // The element's id and type repeat those of the link, so the two agree and the result depends on
  // the class alone.
  cache.setObjectJson("element-1",
                      parseJson(R"({"type": ")" + type + R"(", "id": "element-1", "attributes": {}})"));
  return loadFrom(b, entry, cache);
}

// Gives the type text under which a container files its messages, for example
// TrevalonObjectsArray<Attribute> or TrevalonPtr<ConvergenceTable>. The name inside the brackets
// is the declared element class, not the class of the object that was read.
std::string source(const Binding& b, const std::string& name) {
  return std::string(b.container == Array ? "TrevalonObjectsArray<" : "TrevalonPtr<") + name + ">";
}

TEST(ContainerBindingTest, EachHolderReadsItsContainerFromItsOwnKey) {
  // A lower bound, not the exact number of rows: it catches a table that has been emptied or cut
  // down, for which the loops below would pass with little or nothing checked.
  EXPECT_GE(std::size(kBindings), 30u);
  for (const Binding& b : kBindings) {
    // Names the row in each failure. Without it, a failed check inside the loop would not tell
    // which container it concerns.
    SCOPED_TRACE(std::string(b.holder) + " '" + b.property + "'");
    // Relationship keys are the property name in lower case with blanks kept: "Attributes "
    // becomes "attributes ", which is a different key from "attributes".
    const std::string key = toLower(b.property);
    std::unique_ptr<Loaded> loaded = loadHolder(b, key, b.accepted);
    // A failed ASSERT leaves the whole test, not just this row, so the rows after it are not
    // checked in that run.
    ASSERT_NE(loaded->member, nullptr);
    EXPECT_EQ(loaded->code, MessageCode::Ok) << loaded->messages.toText(true, true, true, true);
    // Both questions are asked of each container, so a member that answered yes to both, or one
    // bound as the wrong kind, fails here.
    EXPECT_EQ(loaded->member->isObjectsArray(), b.container == Array);
    EXPECT_EQ(loaded->member->isPtr(), b.container == Pointer);
    EXPECT_EQ(loaded->member->state(), ObjectState::Loaded);
    const std::vector<TrevalonUniqueObject*> elements = loaded->elements();
    // Has to be an ASSERT, since the lines below index the first element.
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0]->typeName(), b.accepted);
    EXPECT_EQ(elements[0]->id().str(), "element-1");
    // The class is matched in any letter case and written back under its own name.
    std::unique_ptr<Loaded> upper = loadHolder(b, key, toLower(b.accepted));
    // This second load passes the class in lower case throughout, such as "transientforceload",
    // both in the link and in the element's entry.
    ASSERT_EQ(upper->elements().size(), 1u);
    EXPECT_EQ(upper->elements()[0]->typeName(), b.accepted);
  }
}

TEST(ContainerBindingTest, AnUnknownClassIsKeptAsTheElementClassUnderItsStoredName) {
  for (const Binding& b : kBindings) {
    SCOPED_TRACE(std::string(b.holder) + " '" + b.property + "'");
    // "FutureClass" stands for a class that a later library version might add. The name must stay
    // unregistered, or the fallback checked here would not be reached.
    std::unique_ptr<Loaded> loaded = loadHolder(b, toLower(b.property), "FutureClass");
    ASSERT_NE(loaded->member, nullptr);
    // Falling back to the element class counts as success: the load still returns Ok and reports
    // the fallback only through a message.
    EXPECT_EQ(loaded->code, MessageCode::Ok) << loaded->messages.toText(true, true, true, true);
    const std::vector<TrevalonUniqueObject*> elements = loaded->elements();
    ASSERT_EQ(elements.size(), 1u);
    // The object reports the stored name although it was made as another class. The name alone
    // therefore cannot show which C++ class was used, and the typeid comparison below is needed.
    EXPECT_EQ(elements[0]->typeName(), "FutureClass");
    std::shared_ptr<TrevalonUniqueObject> plain = createObject(b.element);
    ASSERT_NE(plain, nullptr);
    // Bound as references so that typeid looks at the objects themselves. For polymorphic classes
    // it then gives the actual class, so an object of a class derived from the element class would
    // not pass as equal.
    const TrevalonUniqueObject& kept = *elements[0];
    const TrevalonUniqueObject& made = *plain;
    EXPECT_EQ(typeid(kept), typeid(made));

    const std::vector<TrevalonMessage> notes = loaded->messages.messagesOfType(source(b, b.element));
    // Exactly one note is expected for one unknown element; a repeated report would fail here.
    ASSERT_EQ(notes.size(), 1u) << loaded->messages.toText(true, true, true, true);
    EXPECT_EQ(notes[0].code(), MessageCode::FutureObjectLoaded);
    // The message's own id field is empty. The ids of the element and the holder appear only
    // within the text.
    EXPECT_EQ(notes[0].objectId(), "");
    // The version text is taken from TrevalonVersion::current(), so this expectation follows the
    // library when its version changes. The class quoted as the loaded type is the row's element
    // class, for example 'LoadBase' for the Loads row.
    EXPECT_EQ(notes[0].text(),
              "Type 'FutureClass' (element-1) is unknown for TrevalonDataModel library version " +
                  TrevalonVersion::current().getText() + ". Object has been loaded as '" + b.element +
                  "' type, unknown data will not be modified. Object id: 'holder'");
  }
}

TEST(ContainerBindingTest, AClassOfAnotherFamilyIsRefusedAndNothingIsHeld) {
  for (const Binding& b : kBindings) {
    SCOPED_TRACE(std::string(b.holder) + " '" + b.property + "'");
    std::unique_ptr<Loaded> loaded = loadHolder(b, toLower(b.property), b.rejected);
    ASSERT_NE(loaded->member, nullptr);
    // Unlike an unknown class, a known class of the wrong family makes the holder's load itself
    // return an error code.
    EXPECT_EQ(loaded->code, MessageCode::ReadingObject);
    EXPECT_TRUE(loaded->elements().empty());
    // Only the absence of Loaded is required; the test leaves open which other state the container
    // ends in.
    EXPECT_NE(loaded->member->state(), ObjectState::Loaded);
    // The two container kinds word the same refusal with different quotes: an array writes
    // 'Material', a pointer writes "SolverStudy".
    const char quote = b.container == Array ? '\'' : '"';
    const std::vector<TrevalonMessage> refusals = loaded->messages.messagesOfType(source(b, b.element));
    ASSERT_EQ(refusals.size(), 1u) << loaded->messages.toText(true, true, true, true);
    EXPECT_EQ(refusals[0].code(), MessageCode::ReadingObject);
    // The text names the refused class and not the element class; the element class appears only
    // in the message's source.
    EXPECT_EQ(refusals[0].text(), std::string("Error while reading object of type ") + quote + b.rejected +
                                      quote +
                                      " from .json file. C++ type doesn't match type from .json. Object has "
                                      "been skipped.");
  }
}

// "attributes " (with its blank) against "attributes", "processesconditions" against
// "processconditions", and the like: a link under a neighbouring key is not the container's.
TEST(ContainerBindingTest, ALinkUnderANeighbouringKeyIsNotRead) {
  // Counts the rows that really took part, because rows without a neighbouring key are skipped and
  // a table without such keys would otherwise pass unnoticed.
  int checked = 0;
  for (const Binding& b : kBindings) {
    if (b.otherKey == nullptr) continue;
    SCOPED_TRACE(std::string(b.holder) + " '" + b.property + "' against '" + b.otherKey + "'");
    // Guards the table itself: if a row named its own key as the neighbour, the container would
    // read the link and the checks below would fail for a misleading reason.
    ASSERT_NE(toLower(b.property), b.otherKey);
    std::unique_ptr<Loaded> loaded = loadHolder(b, b.otherKey, b.accepted);
    ASSERT_NE(loaded->member, nullptr);
    EXPECT_EQ(loaded->code, MessageCode::Ok) << loaded->messages.toText(true, true, true, true);
    // A container whose own key is missing is no error. The load returns Ok, and the container
    // ends up empty but marked as Loaded, in contrast to the refused case.
    EXPECT_TRUE(loaded->elements().empty());
    EXPECT_EQ(loaded->member->state(), ObjectState::Loaded);
    ++checked;
  }
  // Equals the number of rows with a non-null otherKey. Adding or removing such a row requires
  // changing this number.
  EXPECT_EQ(checked, 8);
}

// A holder whose attributes carry the container inline under its property name.
std::unique_ptr<Loaded> loadInline(const Binding& b, const Json::Value& value) {
  // Nothing is stored in this cache, so an element that turns up in the container can only have
  // come from the inline attributes.
  TrevalonCache cache("/project", StorageMode::SingleFile);
  Json::Value entry = holderEntry(b);
  // Inline values use the property name as the table spells it, without toLower, unlike the
  // relationship keys.
  entry["attributes"][b.property] = value;
  return loadFrom(b, entry, cache);
}

// Builds an inline element. Its class goes under a key of its own and not under "type" as in a
// link; a null className leaves that key out altogether, which is different from giving an empty
// name.
Json::Value inlineElement(const char* id, const char* className) {
  Json::Value element(Json::objectValue);
  element["id"] = id;
  element["attributes"] = Json::Value(Json::objectValue);
  if (className != nullptr) element["TrevalonDerivedTemplateName"] = className;
  return element;
}

// Inline values: an array's entry without a class name is its element class, an entry of another
// family is left out while the next is still read; a pointer has no default class.
TEST(ContainerBindingTest, InlineEntriesDefaultToTheElementClassOnlyInArrays) {
  for (const Binding& b : kBindings) {
    SCOPED_TRACE(std::string(b.holder) + " '" + b.property + "'");
    if (b.container == Array) {
      Json::Value entries(Json::arrayValue);
      // The order of these three entries matters. The refused one stands in the middle, so finding
      // "plain" and then "named" shows that a refusal neither removes earlier elements nor stops
      // the reading of later ones.
      entries.append(inlineElement("plain", nullptr));
      entries.append(inlineElement("refused", b.rejected));
      entries.append(inlineElement("named", b.accepted));
      std::unique_ptr<Loaded> loaded = loadInline(b, entries);
      ASSERT_NE(loaded->member, nullptr);
      // One refused entry is enough to make the whole load return ReadingObject, even though two
      // of the three entries were read and kept.
      EXPECT_EQ(loaded->code, MessageCode::ReadingObject);
      const std::vector<TrevalonUniqueObject*> elements = loaded->elements();
      ASSERT_EQ(elements.size(), 2u);
      EXPECT_EQ(elements[0]->typeName(), b.element);
      EXPECT_EQ(elements[0]->id().str(), "plain");
      EXPECT_EQ(elements[1]->typeName(), b.accepted);
      // The refusal was filed while the array held its plain element.
      EXPECT_EQ(loaded->messages.messagesOfType(source(b, b.element)).size(), 1u)
          << loaded->messages.toText(true, true, true, true);
    } else {
      // A pointer whose inline value names no class stays empty without complaint: the load
      // returns Ok and no message is filed at all.
      std::unique_ptr<Loaded> plain = loadInline(b, inlineElement("plain", nullptr));
      ASSERT_NE(plain->member, nullptr);
      EXPECT_EQ(plain->code, MessageCode::Ok) << plain->messages.toText(true, true, true, true);
      EXPECT_TRUE(plain->elements().empty());
      EXPECT_TRUE(plain->messages.isEmpty());
      std::unique_ptr<Loaded> named = loadInline(b, inlineElement("named", b.accepted));
      ASSERT_EQ(named->elements().size(), 1u);
      EXPECT_EQ(named->elements()[0]->typeName(), b.accepted);
      std::unique_ptr<Loaded> refused = loadInline(b, inlineElement("refused", b.rejected));
      // A refused inline value leaves a pointer empty but the load still returns Ok. The same
      // class refused through a link, or inside an inline array, gives ReadingObject.
      EXPECT_EQ(refused->code, MessageCode::Ok);
      EXPECT_TRUE(refused->elements().empty());
    }
  }
}

// The registered classes that are an E (E included), sorted.
template <typename E>
std::vector<std::string> familyOf() {
  std::vector<std::string> names;
  // The family is found by trying: one object of each registered class is created and cast to E. A
  // derived class that is not registered does not show up, and E itself is listed only if it is
  // registered.
  for (const auto& [key, create] : typeRegistry()) {
    std::shared_ptr<TrevalonUniqueObject> object = create();
    // The name is taken from the object and not from the registry key, so it has the spelling that
    // the class reports for itself, which is what the expected lists contain.
    if (dynamic_cast<E*>(object.get()) != nullptr) names.push_back(object->typeName());
  }
  // Sorted because the order of the registry is of no interest here; the expected lists go through
  // the same ordering.
  std::sort(names.begin(), names.end());
  return names;
}

// Lets the expected lists be written in any order, so related classes can stand together. The
// parameter is a copy, which is sorted and returned.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// What each container can hold: the documented families of the element classes.
TEST(ContainerBindingTest, EachContainerAcceptsExactlyTheDocumentedFamily) {
  // Equality works both ways: a missing class fails, and so does an extra one. A new class
  // registered under LoadBase has to be added here and also to the long Attribute list below with
  // its count, because loads belong to both families.
  EXPECT_EQ(familyOf<LoadBase>(), sorted({"LoadBase",
                                          "AngularAcceleration",
                                          "AngularVelocity",
                                          "BearingLoad",
                                          "ConvectionLoad",
                                          "FlowVelocityLoad",
                                          "ForceLoad",
                                          "TransientForceLoad",
                                          "GravityLoad",
                                          "HeatPowerLoad",
                                          "HeatSink",
                                          "HeatSourceLoad",
                                          "HydrostaticPressureLoad",
                                          "InternalHeatLoad",
                                          "LinearAcceleration",
                                          "LinearVelocity",
                                          "MomentLoad",
                                          "RemoteMomentLoad",
                                          "PressureLoad",
                                          "TransientPressureLoad",
                                          "RadiationLoad",
                                          "RemoteForceLoad",
                                          "TemperatureLoad",
                                          "TotalHeatGenerationLoad",
                                          "VolumetricFlowSource"}));
  EXPECT_EQ(familyOf<ConstraintBase>(),
            sorted({"ConstraintBase", "Constraint", "RemoteConstraint", "PrescribedDisplacementConstraint",
                    "PrescribedTranslationConstraint", "PrescribedRotationConstraint"}));
  EXPECT_EQ(familyOf<SolverBase>(),
            sorted({"Solver", "SolverBase", "SolverCFD", "SolverHalvern", "SolverInjectionMolding",
                    "SolverMorvekTO", "SolverQuellin", "SolverRX9", "SolverVarnik"}));
  EXPECT_EQ(familyOf<DesignOutcomeBase>(),
            sorted({"DesignOutcome", "DesignOutcomeBase", "DesignOutcomeSimulation"}));
  EXPECT_EQ(familyOf<TransformationBase>(),
            sorted({"TransformationBase", "TransformationOffset", "TransformationSymmetryPlane",
                    "TransformationTranslation"}));
  EXPECT_EQ(familyOf<OptimizationObjectiveBase>(),
            sorted({"OptimizationObjectiveBase", "OptimizationObjectiveMassTarget",
                    "OptimizationObjectiveMaximizeStiffness", "OptimizationObjectiveMinimizeFluidVolume",
                    "OptimizationObjectiveMinimizeMass", "OptimizationObjectiveMinimizePressureDrop"}));
  EXPECT_EQ(familyOf<ProcessConditionsBase>(),
            sorted({"ProcessConditionsBase", "ProcessConditions", "ProcessConditionsAdditive",
                    "ProcessConditionsCutting", "ProcessConditionsDieCasting", "ProcessConditionsFrame",
                    "ProcessConditionsMilling", "ProcessConditionsUnrestricted"}));
  EXPECT_EQ(
      familyOf<ProblemDefinitionStudyBase>(),
      sorted({"ProblemDefinitionStudyBase", "ProblemDefinitionStudy", "ProblemDefinitionStudySimulation"}));
  EXPECT_EQ(familyOf<SolverStudyBase>(), sorted({"SolverStudyBase", "SolverStudySimulation", "SolverStudy",
                                                 "SolverStudyInjectionMolding"}));
  EXPECT_EQ(familyOf<VolumetricModelBase>(), sorted({"VolumetricModelBase", "VolumetricModel"}));
  EXPECT_EQ(familyOf<MeshSettingsVariablesBase>(),
            sorted({"MeshSettingsVariablesBase", "MeshSettingsVariablesTRUVO"}));
  // For this and the similar lines below, the family is the class alone, so a container of it
  // takes no other registered class.
  EXPECT_EQ(familyOf<ConvergenceTable>(), std::vector<std::string>{"ConvergenceTable"});
  EXPECT_EQ(familyOf<Vector3d>(), std::vector<std::string>{"Vector3d"});
  EXPECT_EQ(familyOf<PairFloat64>(), std::vector<std::string>{"PairFloat64"});
  EXPECT_EQ(familyOf<Point2d>(), std::vector<std::string>{"Point2d"});
  EXPECT_EQ(familyOf<MeshBlock>(), std::vector<std::string>{"MeshBlock"});
  EXPECT_EQ(familyOf<LoadCase>(), std::vector<std::string>{"LoadCase"});
  EXPECT_EQ(familyOf<Material>(), std::vector<std::string>{"Material"});
  EXPECT_EQ(familyOf<AttributeAssignment>(), std::vector<std::string>{"AttributeAssignment"});
  EXPECT_EQ(familyOf<DesignationAssignment>(), std::vector<std::string>{"DesignationAssignment"});
  EXPECT_EQ(familyOf<PortTransition>(), std::vector<std::string>{"PortTransition"});
  EXPECT_EQ(familyOf<ComponentMessage>(), std::vector<std::string>{"ComponentMessage"});
  EXPECT_EQ(familyOf<ApplicationData>(), std::vector<std::string>{"ApplicationData"});
  // Only the size is compared. Since a family includes its own class, a size of 1 means that the
  // variation class is registered and nothing registered derives from it.
  for (const auto& variation :
       {familyOf<GeometryVariation>(), familyOf<LoadVariation>(), familyOf<ConstraintVariation>(),
        familyOf<MaterialVariation>(), familyOf<OptimizationVariation>(),
        familyOf<ProcessConditionsVariation>(), familyOf<PortTransitionVariation>()}) {
    EXPECT_EQ(variation.size(), 1u);
  }

  // The study attributes: Attribute and the 78 classes derived from it.
  const std::vector<std::string> attributes = sorted({"Attribute",
                                                      "SimulationParameterBase",
                                                      "AdaptiveMeshRefinementSettings",
                                                      "DampingSettings",
                                                      "ElementDeletionCriteria",
                                                      "EventSimulation",
                                                      "LinearBuckling",
                                                      "LinearStaticStress",
                                                      "ModalFrequencies",
                                                      "NonlinearStaticStress",
                                                      "PreserveBoundary",
                                                      "RequestedResults",
                                                      "RigidBody",
                                                      "ShapeOptimization",
                                                      "ShapeOptimizationSymmetryPlanes",
                                                      "ShellSettings",
                                                      "SteadyThermal",
                                                      "SurfaceContactSettings",
                                                      "ThermalStress",
                                                      "LoadBase",
                                                      "AngularAcceleration",
                                                      "AngularVelocity",
                                                      "BearingLoad",
                                                      "ConvectionLoad",
                                                      "FlowVelocityLoad",
                                                      "ForceLoad",
                                                      "GravityLoad",
                                                      "HeatPowerLoad",
                                                      "HeatSink",
                                                      "HeatSourceLoad",
                                                      "HydrostaticPressureLoad",
                                                      "InternalHeatLoad",
                                                      "LinearAcceleration",
                                                      "LinearVelocity",
                                                      "MomentLoad",
                                                      "PressureLoad",
                                                      "RadiationLoad",
                                                      "RemoteForceLoad",
                                                      "RemoteMomentLoad",
                                                      "TemperatureLoad",
                                                      "TotalHeatGenerationLoad",
                                                      "TransientForceLoad",
                                                      "TransientPressureLoad",
                                                      "VolumetricFlowSource",
                                                      "ConstraintBase",
                                                      "Constraint",
                                                      "PrescribedDisplacementConstraint",
                                                      "PrescribedRotationConstraint",
                                                      "PrescribedTranslationConstraint",
                                                      "RemoteConstraint",
                                                      "ConnectorBase",
                                                      "BoltConnector",
                                                      "RigidBodyConnector",
                                                      "InjectionMoldingParameterBase",
                                                      "InjectionLocation",
                                                      "InjectionLocationRealised",
                                                      "InjectionMoldingProcessSetting",
                                                      "InjectionMoldingProfile",
                                                      "Tcode",
                                                      "TcodeEdit",
                                                      "Tset",
                                                      "VisualSurface",
                                                      "OptimizationLimitBase",
                                                      "OptimizationBucklingSafetyFactorLimit",
                                                      "OptimizationDisplacementLimit",
                                                      "OptimizationModalFrequencyLimit",
                                                      "TransformationBase",
                                                      "TransformationOffset",
                                                      "TransformationSymmetryPlane",
                                                      "TransformationTranslation",
                                                      "VolumetricModelBase",
                                                      "VolumetricModel",
                                                      "Contact",
                                                      "CriticalComponentTemperature",
                                                      "LocalMeshRefinement",
                                                      "Material",
                                                      "PointMass",
                                                      "Temperature",
                                                      "Vent"});
  // Checks the hand-written list before it is used: 1 for Attribute plus 78 derived classes gives
  // 79. An entry dropped or repeated by mistake is then reported as a wrong count and not as a
  // long list difference.
  ASSERT_EQ(attributes.size(), 79u);
  EXPECT_EQ(familyOf<Attribute>(), attributes);
}

// The solve stores its results through the outcome array's add: a copy, refused for a repeated id, an
// object of another family or a partly loaded array.
TEST(ContainerBindingTest, TheOutcomeArrayStoresCopiesOfNewOutcomes) {
  // The study owns the outcome array, so this pointer has to stay in scope for as long as the
  // reference to the array is used.
  std::shared_ptr<TrevalonUniqueObject> study = createObject("SolverStudySimulation");
  auto* solverStudy = dynamic_cast<SolverStudyBase*>(study.get());
  ASSERT_NE(solverStudy, nullptr);
  // A reference, not a copy: the additions below change the study's own array.
  TrevalonObjectsArray<DesignOutcomeBase>& outcomes = solverStudy->getDesignOutcomes();
  DesignOutcomeSimulation first;
  first.setName("first");
  // On success add returns the position of the new element: 0 for the first, 1 for the second.
  EXPECT_EQ(outcomes.add(first), 0);
  // A separately constructed outcome has an id of its own, so it is not taken for a repeat of the
  // first. Passing a temporary works because the array keeps a copy.
  EXPECT_EQ(outcomes.add(DesignOutcomeSimulation()), 1);
  // The same object still carries the id that is already stored, so it is refused with -1 and the
  // array stays as it was.
  EXPECT_EQ(outcomes.add(first), -1);
  // This compiles because add accepts more than outcomes; the family is checked at run time and a
  // mismatch gives -1.
  EXPECT_EQ(outcomes.add(ComponentMessage()), -1);
  // Renaming the original after the add shows that the stored outcome is independent: it must
  // still be called "first".
  first.setName("changed");
  EXPECT_EQ(outcomes.at(0)->getName(), "first");
  EXPECT_NE(outcomes.at(0), &first);
  // The two accepted outcomes are listed as added; the two refused calls leave no trace.
  EXPECT_EQ(outcomes.addedElements().size(), 2u);
  // The study was created and not loaded, and adding elements does not turn its array into a
  // loaded one.
  EXPECT_EQ(outcomes.state(), New);
}

}  // namespace
