// The whole schema as the type factory sees it: every registered class by name, and the figures of
// the property tables reached from them (tables, records, records per kind), as the library documents
// them. A class or property missing from the tables shows here as a wrong count.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "datamodel/core/PropertyDescriptor.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/core/TypeFactory.h"

namespace {

using namespace TrevalonDataModel;

// The classes a project file can name, as documented: 239, each under its name lower-cased.
const std::vector<std::string> kRegisteredClasses = {"AdaptiveMeshRefinementSettings",
                                                     "AngularAcceleration",
                                                     "AngularVelocity",
                                                     "ApplicationData",
                                                     "ApplicationDataItem",
                                                     "Attribute",
                                                     "AttributeAssignment",
                                                     "AttributeGeometryAssignment",
                                                     "BearingLoad",
                                                     "BoltConnector",
                                                     "Box",
                                                     "CircleIdealization",
                                                     "ComponentMessage",
                                                     "ComponentMessageParameterBase",
                                                     "ConnectorBase",
                                                     "Constraint",
                                                     "ConstraintBase",
                                                     "ConstraintVariation",
                                                     "Contact",
                                                     "ConvectionLoad",
                                                     "ConvergenceTable",
                                                     "CriticalComponentTemperature",
                                                     "CylinderIdealization",
                                                     "DampingSettings",
                                                     "DerivedUnstructuredMesh",
                                                     "Designation",
                                                     "DesignationAssignment",
                                                     "DesignationGDGeometryFluid",
                                                     "DesignationGenerativeDesignGeometry",
                                                     "DesignationSimulationGeometry",
                                                     "DesignOutcome",
                                                     "DesignOutcomeBase",
                                                     "DesignOutcomeExternalFileNameReference",
                                                     "DesignOutcomeExternalReferenceBase",
                                                     "DesignOutcomeSimulation",
                                                     "Dim3Int64",
                                                     "ElementDeletionCriteria",
                                                     "EventSimulation",
                                                     "FlowVelocityLoad",
                                                     "ForceLoad",
                                                     "Geometry",
                                                     "GeometryAssignment",
                                                     "GeometryIdealizationBase",
                                                     "GeometryParameters",
                                                     "GeometryParent",
                                                     "GeometryParentDataBase",
                                                     "GeometryParentThickenData",
                                                     "GeometryReference",
                                                     "GeometryReferenceEdge",
                                                     "GeometryReferencePoint",
                                                     "GeometryReferenceUV",
                                                     "GeometryVariation",
                                                     "GravityLoad",
                                                     "HeatPowerLoad",
                                                     "HeatSink",
                                                     "HeatSourceLoad",
                                                     "HydrostaticPressureLoad",
                                                     "IndependentVariable",
                                                     "InjectionLocation",
                                                     "InjectionLocationRealised",
                                                     "InjectionMoldingMessageParameter",
                                                     "InjectionMoldingParameterBase",
                                                     "InjectionMoldingProcessSetting",
                                                     "InjectionMoldingProfile",
                                                     "InternalHeatLoad",
                                                     "LinearAcceleration",
                                                     "LinearBuckling",
                                                     "LinearStaticStress",
                                                     "LinearVelocity",
                                                     "LoadBase",
                                                     "LoadCase",
                                                     "LoadVariation",
                                                     "LocalMeshRefinement",
                                                     "LocalStateVariableBase",
                                                     "LocalStateVariableDisplacement",
                                                     "Material",
                                                     "MaterialAppearance",
                                                     "MaterialFluid",
                                                     "MaterialFluidBehaviorBase",
                                                     "MaterialFluidBehaviorIsotropic",
                                                     "MaterialManufacturing",
                                                     "MaterialMechanical",
                                                     "MaterialMechanicalBehaviorBase",
                                                     "MaterialMechanicalBehaviorIsotropic",
                                                     "MaterialMechanicalBehaviorOrthotropic",
                                                     "MaterialPhysical",
                                                     "MaterialPhysicalAdvancedBase",
                                                     "MaterialPhysicalAdvancedIsotropicBase",
                                                     "MaterialPhysicalElastic",
                                                     "MaterialPhysicalElastoplastic",
                                                     "MaterialPhysicalHyperelastic",
                                                     "MaterialPhysicalPlastic",
                                                     "MaterialSpecificBase",
                                                     "MaterialSpecificConcrete",
                                                     "MaterialSpecificMetal",
                                                     "MaterialSpecificThermoplastic",
                                                     "MaterialTemperatureDependant",
                                                     "MaterialTemperatureDependantBehaviorBase",
                                                     "MaterialTemperatureDependantBehaviorIsotropic",
                                                     "MaterialThermal",
                                                     "MaterialThermalBehaviorBase",
                                                     "MaterialThermalBehaviorIsotropic",
                                                     "MaterialThermalBehaviorOrthotropic",
                                                     "MaterialVariation",
                                                     "MeshBase",
                                                     "MeshBlock",
                                                     "MeshEncodingBase",
                                                     "MeshField",
                                                     "MeshRunLengthEncoding",
                                                     "MeshSet",
                                                     "MeshSettingsVariablesBase",
                                                     "MeshSettingsVariablesTRUVO",
                                                     "MeshSparseEncoding",
                                                     "ModalFrequencies",
                                                     "MomentLoad",
                                                     "MultiBlockMesh",
                                                     "NonlinearStaticStress",
                                                     "OptimizationBucklingSafetyFactorLimit",
                                                     "OptimizationDisplacementLimit",
                                                     "OptimizationLimitBase",
                                                     "OptimizationModalFrequencyLimit",
                                                     "OptimizationObjectiveBase",
                                                     "OptimizationObjectiveMassTarget",
                                                     "OptimizationObjectiveMaximizeStiffness",
                                                     "OptimizationObjectiveMinimizeFluidVolume",
                                                     "OptimizationObjectiveMinimizeMass",
                                                     "OptimizationObjectiveMinimizePressureDrop",
                                                     "OptimizationVariation",
                                                     "PairFloat64",
                                                     "Plane3d",
                                                     "Point2d",
                                                     "Point3d",
                                                     "PointMass",
                                                     "PointVectorsPlane3d",
                                                     "PortTransition",
                                                     "PortTransitionVariation",
                                                     "PrescribedDisplacementConstraint",
                                                     "PrescribedRotationConstraint",
                                                     "PrescribedTranslationConstraint",
                                                     "PreserveBoundary",
                                                     "PressureLoad",
                                                     "ProblemDefinitionStudy",
                                                     "ProblemDefinitionStudyBase",
                                                     "ProblemDefinitionStudySimulation",
                                                     "ProcessConditions",
                                                     "ProcessConditionsAdditive",
                                                     "ProcessConditionsBase",
                                                     "ProcessConditionsCutting",
                                                     "ProcessConditionsDieCasting",
                                                     "ProcessConditionsFrame",
                                                     "ProcessConditionsMilling",
                                                     "ProcessConditionsUnrestricted",
                                                     "ProcessConditionsVariation",
                                                     "Project",
                                                     "ProjectBase",
                                                     "ProjectSimulation",
                                                     "RadiationLoad",
                                                     "RemoteConstraint",
                                                     "RemoteForceLoad",
                                                     "RemoteMomentLoad",
                                                     "RequestedResults",
                                                     "ResultMeshField",
                                                     "RigidBody",
                                                     "RigidBodyConnector",
                                                     "ShapeGenerationSetup",
                                                     "ShapeOptimization",
                                                     "ShapeOptimizationSymmetryPlanes",
                                                     "ShellSettings",
                                                     "SimulationParameterBase",
                                                     "SimulationPlot",
                                                     "SimulationPlotBase",
                                                     "SimulationPlotSegmented",
                                                     "SolutionStateVariablesBase",
                                                     "SolutionStateVariablesCFD",
                                                     "SolutionStateVariablesFluid",
                                                     "SolutionStateVariablesHalvern",
                                                     "SolutionStateVariablesMorvekTO",
                                                     "SolutionStateVariablesQuellin",
                                                     "SolutionStateVariablesRX9",
                                                     "SolutionStateVariablesRX9Fluid",
                                                     "SolutionStateVariablesStructural",
                                                     "SolutionStateVariablesVarnik",
                                                     "Solver",
                                                     "SolverBase",
                                                     "SolverCFD",
                                                     "SolverHalvern",
                                                     "SolverInjectionMolding",
                                                     "SolverMorvekTO",
                                                     "SolverParameterAlternativeOutcomes",
                                                     "SolverParameterBase",
                                                     "SolverParameterCFDAnalysis",
                                                     "SolverParameterEnvironmentTemperature",
                                                     "SolverParameterInertialRelief",
                                                     "SolverParameterInjectionMoldingAnalysis",
                                                     "SolverParameterMaterialId",
                                                     "SolverParameterMaterialReductionOnly",
                                                     "SolverParameterMaximumElementLength",
                                                     "SolverParameterNodesDensity",
                                                     "SolverParameterNumberOfIterations",
                                                     "SolverParameterQuellinAnalysis",
                                                     "SolverParameterResolution",
                                                     "SolverParameterSectionDiameters",
                                                     "SolverParameterTypeOfSection",
                                                     "SolverQuellin",
                                                     "SolverRX9",
                                                     "SolverStudy",
                                                     "SolverStudyBase",
                                                     "SolverStudyInjectionMolding",
                                                     "SolverStudySimulation",
                                                     "SolverVarnik",
                                                     "Sphere",
                                                     "SteadyThermal",
                                                     "StructuralSimulationPlot",
                                                     "StructuredMesh",
                                                     "StudyOptimizationData",
                                                     "SurfaceContactSettings",
                                                     "SurfaceMesh",
                                                     "Tcode",
                                                     "TcodeEdit",
                                                     "Temperature",
                                                     "TemperatureLoad",
                                                     "ThermalStress",
                                                     "TotalHeatGenerationLoad",
                                                     "TransformationBase",
                                                     "TransformationOffset",
                                                     "TransformationSymmetryPlane",
                                                     "TransformationTranslation",
                                                     "TransientForceLoad",
                                                     "TransientPressureLoad",
                                                     "Tset",
                                                     "UnstructuredMesh",
                                                     "Variation",
                                                     "VariationSpecification",
                                                     "Vector3d",
                                                     "Vent",
                                                     "VisualSurface",
                                                     "VolumetricFlowSource",
                                                     "VolumetricModel",
                                                     "VolumetricModelBase"};

// Every table reached from a registered class along its chain of base tables, each counted once.
std::set<const PropertyDescriptor*> allTables() {
  // The set is keyed by descriptor address, so a base table reached through many derived classes
  // is kept once, and two tables stay apart even if their records read the same. Iteration follows
  // addresses, so callers should not depend on the order in which the tables come out.
  std::set<const PropertyDescriptor*> tables;
  // Each registry entry is used only through its creating function. The walk starts from a live
  // object because the object is what hands out the first link of the chain through
  // propertyTable().
  for (const auto& [key, create] : typeRegistry()) {
    // The object lives only for this pass of the loop, while the table pointers gathered from it
    // are returned and read later. This relies on the tables outliving the instances, so a table
    // built inside an object would leave dangling pointers in the result.
    std::shared_ptr<TrevalonUniqueObject> object = create();
    // The for statement has no condition, because whether to go on is known only after the current
    // link has been handled. The most derived class comes first, then its base, and so on up.
    // Testing the getter in the loop header instead would drop the last table of each chain.
    for (PropertyTableEntry entry = object->propertyTable();;) {
      // A link may carry no table and still lead on to a base, so a null table is skipped without
      // ending the walk. Keeping null out of the set also lets callers read the first record of
      // every element without a check of their own.
      if (entry.table != nullptr) tables.insert(entry.table);
      // A link without a getter is the root of the chain. The test comes after the insert so that
      // the root's own table is still collected, and before the call below so that an empty getter
      // is never called.
      if (entry.baseGetter == nullptr) break;
      // The next link replaces the current one, which is why both its table and its getter have to
      // be dealt with before this point.
      entry = entry.baseGetter();
    }
  }
  // An empty registry would give an empty set here rather than an error. The exact figures
  // expected by the tests are what turn such a result into a failure.
  return tables;
}

// Counts the records in front of the closing one, which is not included itself. The table has no
// stored length, so it must be non-null and must end with a record for which isEnd() is true;
// without that the loop would read past the array. Two properties followed by the end record give
// 2.
size_t recordCount(const PropertyDescriptor* table) {
  // Starting at zero and testing before stepping makes a table that holds nothing but its end
  // record come out as 0, the case that is later tallied as empty.
  size_t n = 0;
  while (!table[n].isEnd()) ++n;
  // At this point n is also the index of the end record, so the indexes 0 to n - 1 are exactly
  // those that hold real properties.
  return n;
}

// Compares the list with the registry in both directions. Each listed name must be found in the
// registry, and both must have 239 entries, so as long as the list has no duplicates a class
// registered but not listed is caught too. A new class therefore needs a new entry in the list and
// a higher figure in both size checks.
TEST(SchemaFiguresTest, TheFactoryMakesEveryDocumentedClassUnderItsName) {
  // Checks the list itself before it is used as a yardstick, and stops the test if an entry was
  // lost or added by mistake. It counts entries only: a name written twice in place of another
  // would still give 239.
  ASSERT_EQ(kRegisteredClasses.size(), 239u);
  // This is an EXPECT, so a registry of the wrong size does not stop the test, and the loop below
  // can still report which listed class cannot be made.
  EXPECT_EQ(typeRegistry().size(), 239u);
  for (const std::string& name : kRegisteredClasses) {
    // The name is passed in its documented mixed case, not lower-cased first, so this also checks
    // that creation accepts the spelling used in the list.
    std::shared_ptr<TrevalonUniqueObject> object = createObject(name);
    // This has to be an ASSERT because the next lines dereference the object. The first class that
    // cannot be made ends the test, and its name is printed since the loop gives no other hint of
    // where it stopped.
    ASSERT_NE(object, nullptr) << name;
    // The comparison is case-sensitive, so it ties the object to the exact documented spelling. It
    // also catches an entry registered under one class's key that makes an object of another
    // class.
    EXPECT_EQ(object->typeName(), name);
    // An object fresh from the factory has to report New before anything else has been done to it.
    EXPECT_EQ(object->state(), New) << name;
    // Looks at the registry directly, apart from createObject, to pin the form of the key. For
    // example, "MeshBlock" has to be stored as "meshblock", so a key kept in mixed case gives a
    // count of 0 here.
    EXPECT_EQ(typeRegistry().count(toLower(name)), 1u) << name;
  }
}

// Adds up figures over the distinct tables, so inherited properties are counted once and not again
// for each derived class. The figures move together: one more property of kind 3 in a table that
// already has 21 records would raise the total to 766, the largest to 22 and the count for kind 3
// to 135.
TEST(SchemaFiguresTest, TheTablesHoldTheDocumentedNumbersOfRecords) {
  // Held in a local so that the registry is walked and its objects are created just once for both
  // the table count and the record figures.
  const std::set<const PropertyDescriptor*> tables = allTables();
  // The schema's classes and the "Id" table of the unique-object root.
  EXPECT_EQ(tables.size(), 240u);

  // These totals do not depend on the order in which the tables are visited, which matters because
  // the set is ordered by address.
  size_t records = 0;
  size_t empty = 0;
  size_t largest = 0;
  // Filled only for kinds that really occur, so a kind without records has no entry at all instead
  // of an entry of 0.
  std::map<uint32_t, size_t> perKind;
  for (const PropertyDescriptor* table : tables) {
    // The count is taken once per table and then serves the total, the maximum, the empty check
    // and the bound of the inner loop, which keeps the end record out of the tally by kind.
    const size_t n = recordCount(table);
    records += n;
    largest = std::max(largest, n);
    // An empty table belongs to a class that adds no properties of its own. It still counts as a
    // table, so a new class of that sort would change the number of tables and this figure but
    // leave the record total alone.
    if (n == 0) ++empty;
    // The first use of a kind creates its counter at zero before adding one. The cast turns the
    // kind into the plain number used as key in the expected map.
    for (size_t i = 0; i < n; ++i) ++perKind[static_cast<uint32_t>(table[i].kind)];
  }
  // The total has to agree with the expected counts by kind further down, which also add up to
  // 765. When the schema changes, both must be updated together.
  EXPECT_EQ(records, 765u);
  EXPECT_EQ(largest, 21u);
  EXPECT_EQ(empty, 18u);

  // Pairs of kind number and number of records. Comparing whole maps checks the keys as well as
  // the counts, so a record of a kind not listed here, such as 6 to 9, fails the test, and so does
  // a listed kind that no longer occurs.
  const std::map<uint32_t, size_t> documented = {
      {1, 83},   {2, 70},  {3, 134}, {4, 92}, {5, 46}, {10, 10}, {11, 8},  {12, 10}, {13, 12}, {14, 6},
      {15, 227}, {16, 22}, {17, 3},  {18, 1}, {19, 3}, {20, 5},  {21, 28}, {22, 4},  {23, 1}};
  EXPECT_EQ(perKind, documented);
}

// Works on whole chains instead of distinct tables, because a clash between a class and one of its
// bases cannot be seen by looking at either table alone. Shared bases are therefore read again for
// each class below them, and a clash inside a base is reported once for every class that inherits
// it.
TEST(SchemaFiguresTest, NoNameOccursTwiceInAChainOfTables) {
  for (const auto& [key, create] : typeRegistry()) {
    std::shared_ptr<TrevalonUniqueObject> object = create();
    // Made anew for each class, since unrelated classes may well use the same property name. It
    // lives outside the walk over the chain so that names from derived tables are still there when
    // the base tables are read.
    std::set<std::string> names;
    for (PropertyTableEntry entry = object->propertyTable();;) {
      // The null test comes first because a link may have no table; the inner loop then does
      // nothing and the walk still goes on to the base. The end test comes before the body, so the
      // closing record's names are never read.
      for (const PropertyDescriptor* r = entry.table; r != nullptr && !r->isEnd(); ++r) {
        // The set holds std::string values, so names are compared by their text and not by
        // pointer. The second member of the insert result is false when the name was already
        // there, and the message gives the registry key and the repeated property.
        EXPECT_TRUE(names.insert(r->name).second) << key << ": " << r->name;
        // Each record carries its name three times, and all three have to read the same. The
        // comparison is by characters, so separate copies of the text are accepted, but a
        // difference in case is not.
        EXPECT_STREQ(r->secondName, r->name);
        EXPECT_STREQ(r->thirdName, r->name);
      }
      // Reached after the root's records have been checked, so properties declared at the very top
      // of the chain are part of the uniqueness check as well.
      if (entry.baseGetter == nullptr) break;
      entry = entry.baseGetter();
    }
  }
}

// The one record with a default text.
TEST(SchemaFiguresTest, OneRecordOfTheLibraryHasADefault) {
  // Collects every match instead of stopping at the first, so a failure prints the full list of
  // records that carry a default.
  std::vector<std::string> withDefault;
  // Going through distinct tables matters here: walking class by class would list a record once
  // for each class that inherits its table. The returned set is a temporary that the range-for
  // keeps alive until the loop ends.
  for (const PropertyDescriptor* table : allTables()) {
    // No null test is needed, unlike in the walk along the chains, because allTables() leaves null
    // tables out.
    for (const PropertyDescriptor* r = table; !r->isEnd(); ++r) {
      // The default text is read only when the flag is set, so nothing is assumed about it in
      // other records. The name is turned into a std::string first because two plain character
      // pointers cannot be joined with +.
      if (r->hasDefault != 0) withDefault.push_back(std::string(r->name) + "=" + r->defaultText);
    }
  }
  // The default is compared as the text stored in the table; the expression it spells is not
  // evaluated. With a single expected entry the address order of the tables cannot matter, but a
  // second one would need sorting before the comparison to give a stable result.
  EXPECT_EQ(withDefault, std::vector<std::string>{"MaterialTsetId=TrevalonUniqueId::Undefined()"});
}

}  // namespace
