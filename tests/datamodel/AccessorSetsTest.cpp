// Which properties have setters: every value property of the documented accessor tables has one, and
// so has every value property of the classes that no accessor table lists; the family type codes that
// each concrete class stores and the versions have getters only, while the type codes of the mesh
// encodings, geometry references, constraints, process conditions, problem definitions and volumetric
// models can be set. Checked at compile time; the settable codes also at run time.
#include <gtest/gtest.h>
#include <json/value.h>

#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/common/Attribute.h"
#include "datamodel/schema/common/AttributeAssignment.h"
#include "datamodel/schema/common/AttributeGeometryAssignment.h"
#include "datamodel/schema/common/PairFloat64.h"
#include "datamodel/schema/geometry/CircleIdealization.h"
#include "datamodel/schema/geometry/ComponentMessage.h"
#include "datamodel/schema/geometry/ComponentMessageParameterBase.h"
#include "datamodel/schema/geometry/ConstraintVariation.h"
#include "datamodel/schema/geometry/CylinderIdealization.h"
#include "datamodel/schema/geometry/DerivedUnstructuredMesh.h"
#include "datamodel/schema/geometry/DesignOutcome.h"
#include "datamodel/schema/geometry/DesignOutcomeBase.h"
#include "datamodel/schema/geometry/DesignOutcomeExternalFileNameReference.h"
#include "datamodel/schema/geometry/DesignOutcomeExternalReferenceBase.h"
#include "datamodel/schema/geometry/DesignOutcomeSimulation.h"
#include "datamodel/schema/geometry/Designation.h"
#include "datamodel/schema/geometry/DesignationAssignment.h"
#include "datamodel/schema/geometry/DesignationGDGeometryFluid.h"
#include "datamodel/schema/geometry/DesignationGenerativeDesignGeometry.h"
#include "datamodel/schema/geometry/DesignationSimulationGeometry.h"
#include "datamodel/schema/geometry/Dim3Int64.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/geometry/GeometryAssignment.h"
#include "datamodel/schema/geometry/GeometryParameters.h"
#include "datamodel/schema/geometry/GeometryParent.h"
#include "datamodel/schema/geometry/GeometryParentThickenData.h"
#include "datamodel/schema/geometry/GeometryReference.h"
#include "datamodel/schema/geometry/GeometryReferenceEdge.h"
#include "datamodel/schema/geometry/GeometryReferenceType.h"
#include "datamodel/schema/geometry/GeometryReferenceUV.h"
#include "datamodel/schema/geometry/IndependentVariable.h"
#include "datamodel/schema/geometry/LoadCase.h"
#include "datamodel/schema/geometry/LoadVariation.h"
#include "datamodel/schema/geometry/LocalMeshRefinement.h"
#include "datamodel/schema/geometry/MaterialVariation.h"
#include "datamodel/schema/geometry/MeshBase.h"
#include "datamodel/schema/geometry/MeshBlock.h"
#include "datamodel/schema/geometry/MeshEncodingBase.h"
#include "datamodel/schema/geometry/MeshEncodingType.h"
#include "datamodel/schema/geometry/MeshField.h"
#include "datamodel/schema/geometry/MeshRunLengthEncoding.h"
#include "datamodel/schema/geometry/MeshSet.h"
#include "datamodel/schema/geometry/MeshSettingsVariablesBase.h"
#include "datamodel/schema/geometry/MeshSettingsVariablesTRUVO.h"
#include "datamodel/schema/geometry/MeshSparseEncoding.h"
#include "datamodel/schema/geometry/Plane3d.h"
#include "datamodel/schema/geometry/Point2d.h"
#include "datamodel/schema/geometry/Point3d.h"
#include "datamodel/schema/geometry/PortTransitionVariation.h"
#include "datamodel/schema/geometry/ResultMeshField.h"
#include "datamodel/schema/geometry/SimulationPlot.h"
#include "datamodel/schema/geometry/SimulationPlotBase.h"
#include "datamodel/schema/geometry/SimulationPlotSegmented.h"
#include "datamodel/schema/geometry/Sphere.h"
#include "datamodel/schema/geometry/StructuralSimulationPlot.h"
#include "datamodel/schema/geometry/StructuredMesh.h"
#include "datamodel/schema/geometry/TransformationBase.h"
#include "datamodel/schema/geometry/TransformationOffset.h"
#include "datamodel/schema/geometry/Variation.h"
#include "datamodel/schema/geometry/Vector3d.h"
#include "datamodel/schema/geometry/VolumetricModel.h"
#include "datamodel/schema/geometry/VolumetricModelBase.h"
#include "datamodel/schema/loads/AngularAcceleration.h"
#include "datamodel/schema/loads/AngularVelocity.h"
#include "datamodel/schema/loads/BearingLoad.h"
#include "datamodel/schema/loads/BoltConnector.h"
#include "datamodel/schema/loads/ConnectorBase.h"
#include "datamodel/schema/loads/Constraint.h"
#include "datamodel/schema/loads/ConstraintBase.h"
#include "datamodel/schema/loads/Contact.h"
#include "datamodel/schema/loads/ConvectionLoad.h"
#include "datamodel/schema/loads/CriticalComponentTemperature.h"
#include "datamodel/schema/loads/FlowVelocityLoad.h"
#include "datamodel/schema/loads/ForceLoad.h"
#include "datamodel/schema/loads/GravityLoad.h"
#include "datamodel/schema/loads/HeatPowerLoad.h"
#include "datamodel/schema/loads/HeatSink.h"
#include "datamodel/schema/loads/HeatSourceLoad.h"
#include "datamodel/schema/loads/HydrostaticPressureLoad.h"
#include "datamodel/schema/loads/InternalHeatLoad.h"
#include "datamodel/schema/loads/LinearAcceleration.h"
#include "datamodel/schema/loads/LoadBase.h"
#include "datamodel/schema/loads/Material.h"
#include "datamodel/schema/loads/MaterialAppearance.h"
#include "datamodel/schema/loads/MaterialFluidBehaviorIsotropic.h"
#include "datamodel/schema/loads/MaterialMechanicalBehaviorIsotropic.h"
#include "datamodel/schema/loads/MaterialMechanicalBehaviorOrthotropic.h"
#include "datamodel/schema/loads/MaterialPhysical.h"
#include "datamodel/schema/loads/MaterialPhysicalElastoplastic.h"
#include "datamodel/schema/loads/MaterialPhysicalHyperelastic.h"
#include "datamodel/schema/loads/MaterialPhysicalPlastic.h"
#include "datamodel/schema/loads/MaterialSpecificConcrete.h"
#include "datamodel/schema/loads/MaterialSpecificMetal.h"
#include "datamodel/schema/loads/MaterialSpecificThermoplastic.h"
#include "datamodel/schema/loads/MaterialThermal.h"
#include "datamodel/schema/loads/MaterialThermalBehaviorIsotropic.h"
#include "datamodel/schema/loads/MaterialThermalBehaviorOrthotropic.h"
#include "datamodel/schema/loads/MomentLoad.h"
#include "datamodel/schema/loads/PointMass.h"
#include "datamodel/schema/loads/PortTransition.h"
#include "datamodel/schema/loads/PrescribedRotationConstraint.h"
#include "datamodel/schema/loads/PrescribedTranslationConstraint.h"
#include "datamodel/schema/loads/PressureLoad.h"
#include "datamodel/schema/loads/RadiationLoad.h"
#include "datamodel/schema/loads/RemoteForceLoad.h"
#include "datamodel/schema/loads/RigidBodyConnector.h"
#include "datamodel/schema/loads/Temperature.h"
#include "datamodel/schema/loads/TemperatureLoad.h"
#include "datamodel/schema/loads/TotalHeatGenerationLoad.h"
#include "datamodel/schema/loads/Vent.h"
#include "datamodel/schema/loads/VolumetricFlowSource.h"
#include "datamodel/schema/studies/AdaptiveMeshRefinementSettings.h"
#include "datamodel/schema/studies/DampingSettings.h"
#include "datamodel/schema/studies/ElementDeletionCriteria.h"
#include "datamodel/schema/studies/EventSimulation.h"
#include "datamodel/schema/studies/InjectionLocation.h"
#include "datamodel/schema/studies/InjectionMoldingMessageParameter.h"
#include "datamodel/schema/studies/InjectionMoldingParameterBase.h"
#include "datamodel/schema/studies/InjectionMoldingProcessSetting.h"
#include "datamodel/schema/studies/InjectionMoldingProfile.h"
#include "datamodel/schema/studies/LinearBuckling.h"
#include "datamodel/schema/studies/LinearStaticStress.h"
#include "datamodel/schema/studies/LocalStateVariableBase.h"
#include "datamodel/schema/studies/ModalFrequencies.h"
#include "datamodel/schema/studies/NonlinearStaticStress.h"
#include "datamodel/schema/studies/OptimizationBucklingSafetyFactorLimit.h"
#include "datamodel/schema/studies/OptimizationDisplacementLimit.h"
#include "datamodel/schema/studies/OptimizationLimitBase.h"
#include "datamodel/schema/studies/OptimizationModalFrequencyLimit.h"
#include "datamodel/schema/studies/OptimizationObjectiveMassTarget.h"
#include "datamodel/schema/studies/OptimizationObjectiveMaximizeStiffness.h"
#include "datamodel/schema/studies/OptimizationObjectiveMinimizeFluidVolume.h"
#include "datamodel/schema/studies/OptimizationObjectiveMinimizeMass.h"
#include "datamodel/schema/studies/OptimizationObjectiveMinimizePressureDrop.h"
#include "datamodel/schema/studies/OptimizationVariation.h"
#include "datamodel/schema/studies/PreserveBoundary.h"
#include "datamodel/schema/studies/ProblemDefinitionStudyBase.h"
#include "datamodel/schema/studies/ProcessConditions.h"
#include "datamodel/schema/studies/ProcessConditionsBase.h"
#include "datamodel/schema/studies/ProcessConditionsDieCasting.h"
#include "datamodel/schema/studies/ProcessConditionsMilling.h"
#include "datamodel/schema/studies/ProcessConditionsVariation.h"
#include "datamodel/schema/studies/ProjectBase.h"
#include "datamodel/schema/studies/ShapeOptimization.h"
#include "datamodel/schema/studies/ShapeOptimizationSymmetryPlanes.h"
#include "datamodel/schema/studies/ShellSettings.h"
#include "datamodel/schema/studies/SimulationParameterBase.h"
#include "datamodel/schema/studies/SolutionStateVariablesBase.h"
#include "datamodel/schema/studies/SolutionStateVariablesCFD.h"
#include "datamodel/schema/studies/SolutionStateVariablesFluid.h"
#include "datamodel/schema/studies/SolutionStateVariablesMorvekTO.h"
#include "datamodel/schema/studies/SolutionStateVariablesRX9.h"
#include "datamodel/schema/studies/SolutionStateVariablesStructural.h"
#include "datamodel/schema/studies/SolutionStateVariablesVarnik.h"
#include "datamodel/schema/studies/SolverBase.h"
#include "datamodel/schema/studies/SolverCFD.h"
#include "datamodel/schema/studies/SolverHalvern.h"
#include "datamodel/schema/studies/SolverInjectionMolding.h"
#include "datamodel/schema/studies/SolverMorvekTO.h"
#include "datamodel/schema/studies/SolverParameterAlternativeOutcomes.h"
#include "datamodel/schema/studies/SolverParameterBase.h"
#include "datamodel/schema/studies/SolverParameterCFDAnalysis.h"
#include "datamodel/schema/studies/SolverParameterEnvironmentTemperature.h"
#include "datamodel/schema/studies/SolverParameterInertialRelief.h"
#include "datamodel/schema/studies/SolverParameterInjectionMoldingAnalysis.h"
#include "datamodel/schema/studies/SolverParameterMaterialId.h"
#include "datamodel/schema/studies/SolverParameterMaterialReductionOnly.h"
#include "datamodel/schema/studies/SolverParameterMaximumElementLength.h"
#include "datamodel/schema/studies/SolverParameterNodesDensity.h"
#include "datamodel/schema/studies/SolverParameterNumberOfIterations.h"
#include "datamodel/schema/studies/SolverParameterQuellinAnalysis.h"
#include "datamodel/schema/studies/SolverParameterResolution.h"
#include "datamodel/schema/studies/SolverParameterTypeOfSection.h"
#include "datamodel/schema/studies/SolverQuellin.h"
#include "datamodel/schema/studies/SolverRX9.h"
#include "datamodel/schema/studies/SolverStudyBase.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"
#include "datamodel/schema/studies/SolverVarnik.h"
#include "datamodel/schema/studies/SteadyThermal.h"
#include "datamodel/schema/studies/StudyOptimizationData.h"
#include "datamodel/schema/studies/SurfaceContactSettings.h"
#include "datamodel/schema/studies/Tcode.h"
#include "datamodel/schema/studies/TcodeEdit.h"
#include "datamodel/schema/studies/ThermalStress.h"
#include "datamodel/schema/studies/Tset.h"

namespace {

using namespace TrevalonDataModel;

// Whether a class has an accessor of the name (taking its address needs exactly one).
#define ACCESSOR_CONCEPT(Accessor)    \
  template <typename T>               \
  concept Has_##Accessor = requires { \
    &T::Accessor;                     \
  };
// The accessor's class is a template parameter of the concept, so a class without the accessor
// makes the concept false instead of stopping the build. The negated asserts further down depend
// on that. An overloaded or inaccessible accessor gives false as well, and an inherited one gives
// true.
ACCESSOR_CONCEPT(getType)
ACCESSOR_CONCEPT(setType)
ACCESSOR_CONCEPT(setVersion)
ACCESSOR_CONCEPT(getDesignationType)
ACCESSOR_CONCEPT(setDesignationType)
ACCESSOR_CONCEPT(getInjectionMoldingParameterType)
ACCESSOR_CONCEPT(setInjectionMoldingParameterType)
ACCESSOR_CONCEPT(getLoadType)
ACCESSOR_CONCEPT(setLoadType)
ACCESSOR_CONCEPT(getMeshType)
ACCESSOR_CONCEPT(setMeshType)
ACCESSOR_CONCEPT(getSimulationParameterType)
ACCESSOR_CONCEPT(setSimulationParameterType)
ACCESSOR_CONCEPT(setData)
ACCESSOR_CONCEPT(setEncodingType)
#undef ACCESSOR_CONCEPT

// The setters of each class, each called with a value of its documented type.
#define SETTERS(Class, ...)                                                                               \
  static_assert(requires(Class & o, const std::string& text, const TrevalonUniqueId& id,                  \
                         const TrevalonJson& json, const TrevalonDateTime& time, int32_t code, bool flag, \
                         float single, double real, int32_t i32, uint32_t u32, int64_t i64,               \
                         uint64_t u64) { __VA_ARGS__; })
SETTERS(AdaptiveMeshRefinementSettings, o.setMaxNumberOfMeshRefinements(u64);
        o.setAdaptiveMeshRefinementThreshold(real); o.setRefinementThreshold(real);
        o.setTargetResultComponent(code); o.setGlobalRefinement(flag); o.setMode(u32));
// Nothing in an entry runs: the calls stand in a requires-expression, so no object is built and an
// abstract class could be listed too. Because the macro is used outside a template, a missing
// setter is a compile error at its entry rather than an assertion that evaluates to false.
SETTERS(AngularAcceleration, o.setMagnitude(real));
// The argument has to convert implicitly to the setter's parameter. A double fits a double
// parameter and would also fit a float one, so an entry pins the name and a call that compiles,
// not the exact width.
SETTERS(AngularVelocity, o.setMagnitude(real));
// This version is plain text with a setter, unlike the versions of the outcome, study, project and
// problem definition bases, which are asserted further down to have none.
SETTERS(ApplicationData, o.setName(text); o.setApplicationName(text); o.setVersion(text));
// The value goes in as a TrevalonJson, so an item is not tied to one scalar type the way most
// setValue entries below are.
SETTERS(ApplicationDataItem, o.setName(text); o.setValue(json));
// Ids are passed as const TrevalonUniqueId&, and text and JSON as const references too, so a
// setter that demanded a mutable reference would not compile here.
SETTERS(AttributeAssignment, o.setGeometryId(id));
// Runs the opposite way to AttributeAssignment: there the settable link is the geometry id, here
// it is the attribute id.
SETTERS(AttributeGeometryAssignment, o.setAttributeId(id));
SETTERS(BearingLoad, o.setMagnitude(real); o.setAngle(real));
// The calls are separated by semicolons and the macro adds the last one, so an entry ends without
// its own. A trailing semicolon would leave an empty requirement, which is a syntax error. The
// washer flags are properties beside the washer sizes, so both the flag and the sizes need a
// setter.
SETTERS(BoltConnector, o.setBoltType(code); o.setBoltDiameter(real); o.setBoltLength(real);
        o.setHasHeadWasher(flag); o.setHeadWasherHeight(real); o.setHeadWasherDiameter(real);
        o.setHasNutWasher(flag); o.setNutWasherHeight(real); o.setNutWasherDiameter(real);
        o.setThreadLength(real); o.setPreloadType(code); o.setPreloadValue(real);
        o.setTorqueCoefficient(real); o.setMaterial(text); o.setElasticModulus(real); o.setPoissonRatio(real);
        o.setThermalExpansionCoefficient(real); o.setDensity(real));
SETTERS(CircleIdealization, o.setRadius(real));
// The names code and i32 both stand for int32_t. An entry uses code where the value is an
// enumeration code and i32 where it is a plain number, so the choice informs the reader and the
// compiler sees no difference.
SETTERS(ComponentMessage, o.setMessageId(text); o.setMessageType(code); o.setMessageSource(code);
        o.setSeverity(code); o.setDebugInfo(text));
SETTERS(ComponentMessageParameterBase, o.setDescription(text));
SETTERS(ConnectorBase, o.setName(text); o.setDescription(text));
// The six components take codes rather than flags, and so does the coordinate system.
// RigidBodyConnector below lists the same six component setters, so a change to how components are
// set concerns both entries.
SETTERS(Constraint, o.setUX(code); o.setUY(code); o.setUZ(code); o.setRX(code); o.setRY(code); o.setRZ(code);
        o.setCoordinateSystem(code));
// The constraint type can be set, while the load type of LoadBase cannot. Apart from that one call
// the two bases list the same setters: name, description, load case id and the variant flag.
SETTERS(ConstraintBase, o.setConstraintType(code); o.setName(text); o.setDescription(text);
        o.setLoadCaseId(id); o.setIsVariant(flag));
// A variation points at the varied object by id. The setter's name follows the kind of object, so
// the variation entries share a pattern but no common call.
SETTERS(ConstraintVariation, o.setConstraintId(id));
// The flag for using the maximum activation distance is a property of its own beside the radial
// and normal distances. Setting a distance and setting the flag are therefore separate calls, and
// the entry checks both.
SETTERS(Contact, o.setName(text); o.setContactType(code); o.setPenetrationType(code); o.setFriction(real);
        o.setActivationDistance(real); o.setCapTolerance(real); o.setUseMaxActivationDistance(flag);
        o.setStiffnessScalingFactor(real); o.setMaxRadialActivationDistance(real);
        o.setMaxNormalActivationDistance(real); o.setMaxAllowablePenetrationDistance(real);
        o.setMaxPenetrationSurfaceOffset(real); o.setFrictionalStiffness(real); o.setThermalConductance(real);
        o.setMaxAllowableAdjustmentRatio(real); o.setFractionOfMaxAllowablePenetration(real);
        o.setMaxAllowableSlip(real));
SETTERS(ConvectionLoad, o.setConvection(real); o.setAmbientTemperature(real));
SETTERS(CriticalComponentTemperature, o.setCriticalComponentTemperature(real));
SETTERS(CylinderIdealization, o.setRadius(real));
// The damping type is a code, and the alpha and beta coefficients are independent numbers next to
// it, so choosing a type and giving its coefficients takes separate calls.
SETTERS(DampingSettings, o.setDampingType(code); o.setRayleighDampingMassProportionalAlpha(real);
        o.setRayleighDampingStiffnessProportionalBeta(real));
// The parent is given by id, not as a mesh object or pointer.
SETTERS(DerivedUnstructuredMesh, o.setParent(id));
SETTERS(DesignationAssignment, o.setGeometryId(id));
// This setType is separate from the family code, which Designation exposes through
// getDesignationType and which is asserted below to have no setter. The same holds for the next
// two designation entries.
SETTERS(DesignationGDGeometryFluid, o.setType(code));
SETTERS(DesignationGenerativeDesignGeometry, o.setType(code));
SETTERS(DesignationSimulationGeometry, o.setType(code));
// The solver version is an ordinary text property of the outcome. It must not be confused with the
// version of DesignOutcomeBase, for which the asserts below rule out a setter.
SETTERS(DesignOutcome, o.setSolverVersion(text); o.setIsVisible(flag));
// This is the one entry that uses the time argument of the macro. The type code is left out on
// purpose of the rule for family codes: it is asserted below to have a getter and no setter.
SETTERS(DesignOutcomeBase, o.setName(text); o.setDescription(text); o.setCreationTime(time));
// The file type can be set even though the type of DesignOutcomeExternalReferenceBase cannot. The
// two are different properties with similar names.
SETTERS(DesignOutcomeExternalFileNameReference, o.setFileType(code); o.setFileName(text));
SETTERS(DesignOutcomeSimulation, o.setSequenceNumber(u32));
// The three indices are signed 64-bit values, as are the tuple counts and start index of
// MeshBlock, whereas most solver counts further down are unsigned.
SETTERS(Dim3Int64, o.setI(i64); o.setJ(i64); o.setK(i64));
SETTERS(ElementDeletionCriteria, o.setName(text); o.setElementDeletionCriteriaType(code); o.setValue(real));
// The solve type is passed as a uint64_t like the counts around it, not as an int32_t code, so it
// does not follow the convention of the other type properties.
SETTERS(EventSimulation, o.setSolveType(u64); o.setNumberOfQuasiStaticSteps(u64);
        o.setTotalEventDuration(real); o.setNumberOfResultIntervals(u64);
        o.setNumberOfSaveHistoryIntervals(u64); o.setNumberOfSaveHistoryRestartIntervals(u64);
        o.setHeartbeat(u64); o.setTimeStepReductionFactor(real));
SETTERS(FlowVelocityLoad, o.setMagnitude(real));
// Direction and distribution are two independent flags, so a force may be set along the normal,
// per entity, both or neither.
SETTERS(ForceLoad, o.setMagnitude(real); o.setActAlongNormal(flag); o.setPerEntity(flag));
SETTERS(Geometry, o.setName(text); o.setDescription(text); o.setFilename(text));
SETTERS(GeometryAssignment, o.setGeometryId(id));
SETTERS(GeometryParameters, o.setName(text); o.setDescription(text));
SETTERS(GeometryParent, o.setGeometryId(id));
// The body is a signed 64-bit number, not a TrevalonUniqueId, so it cannot be treated like the
// geometry id of GeometryParent.
SETTERS(GeometryParentThickenData, o.setThickness(real); o.setBody(i64));
// The type code of a geometry reference is settable. It is asserted again below through the
// concept, and the run-time test exercises it on GeometryReferenceEdge.
SETTERS(GeometryReference, o.setType(code); o.setGeometryComponentId(u64));
// Both coordinates are single precision, unlike the double coordinates of Point2d and Point3d, so
// a value taken from those loses digits when it is stored here.
SETTERS(GeometryReferenceUV, o.setU(single); o.setV(single));
SETTERS(GravityLoad, o.setIsOn(flag); o.setMagnitude(real));
SETTERS(HeatPowerLoad, o.setMagnitude(real));
SETTERS(HeatSink, o.setFinGapSize(real); o.setSimplify(flag));
SETTERS(HeatSourceLoad, o.setHeat(real));
SETTERS(HydrostaticPressureLoad, o.setFluidName(text); o.setFluidDensity(real));
// The name here is a code, while the other setName calls in this list take text. The value is
// single precision, unlike the double values of most other setValue entries.
SETTERS(IndependentVariable, o.setName(code); o.setUnit(text); o.setValue(single));
SETTERS(InjectionLocation, o.setMaterialId(id));
// Text and number are stored through separate setters, so the one parameter class can carry either
// kind of data. The code of the parameter family is not among them, because it has a getter only.
SETTERS(InjectionMoldingMessageParameter, o.setUnitCategory(code); o.setDataString(text);
        o.setDataNumber(real));
SETTERS(InjectionMoldingProcessSetting, o.setSettingType(code); o.setValue(real));
SETTERS(InjectionMoldingProfile, o.setInjectionMoldingProfileType(code));
SETTERS(InternalHeatLoad, o.setHeat(real));
SETTERS(LinearAcceleration, o.setMagnitude(real));
SETTERS(LinearBuckling, o.setNumberOfModes(u64));
// The flag is called setIsRigidBody here but setIsRigidBodyModes on NonlinearStaticStress,
// ShapeOptimization and ThermalStress. The names are not interchangeable, and using the wrong one
// stops the build.
SETTERS(LinearStaticStress, o.setIsRigidBody(flag));
// The load type is absent because it is read-only, as asserted below. The class of the load fixes
// it, so the setters cover only what may differ between loads of one class.
SETTERS(LoadBase, o.setName(text); o.setDescription(text); o.setLoadCaseId(id); o.setIsVariant(flag));
SETTERS(LoadCase, o.setName(text); o.setDescription(text));
SETTERS(LoadVariation, o.setOriginalLoadId(id));
SETTERS(LocalMeshRefinement, o.setName(text); o.setAverageSize(real));
// Ties the state variable to an optimization limit by id, in the same way that loads are tied to
// their load case.
SETTERS(LocalStateVariableBase, o.setName(text); o.setDescription(text); o.setOptimizationLimitId(id));
SETTERS(Material, o.setName(text); o.setDescription(text); o.setEnglishName(text));
// Both ids are taken as text rather than as TrevalonUniqueId. MaterialPhysical does the same with
// its asset and library ids.
SETTERS(MaterialAppearance, o.setLibraryId(text); o.setVesprinId(text));
SETTERS(MaterialFluidBehaviorIsotropic, o.setDynamicViscosity(real); o.setGasConstant(real));
// The isotropic material has one value per modulus and ratio. The orthotropic entry below replaces
// each of those three with an X, Y and Z setter.
SETTERS(MaterialMechanicalBehaviorIsotropic, o.setDensity(real); o.setYoungModulus(real);
        o.setPoissonRatio(real); o.setShearModulus(real));
// Density stays a single value while the other three properties split by axis, which gives 1 + 3 *
// 3 = 10 setters against the 4 of the isotropic class.
SETTERS(MaterialMechanicalBehaviorOrthotropic, o.setDensity(real); o.setYoungModulusX(real);
        o.setYoungModulusY(real); o.setYoungModulusZ(real); o.setPoissonRatioX(real);
        o.setPoissonRatioY(real); o.setPoissonRatioZ(real); o.setShearModulusX(real);
        o.setShearModulusY(real); o.setShearModulusZ(real));
SETTERS(MaterialPhysical, o.setAssetId(text); o.setLibraryId(text));
// Has the four setters of MaterialPhysicalPlastic plus the tangent modulus. A property added to
// the part they share needs adding to both entries, since an entry proves nothing about the other
// class.
SETTERS(MaterialPhysicalElastoplastic, o.setTangentModulus(real); o.setHardeningRule(code);
        o.setYieldCriterion(code); o.setInitialYieldStress(real); o.setInternalFrictionAngle(real));
// The kinds of test data are five separate flags rather than values of one code, so setting one
// does not by its signature clear another. The experimental data type is a further property beside
// them.
SETTERS(MaterialPhysicalHyperelastic, o.setExperimentalDataType(code); o.setConstantA01(real);
        o.setConstantA10(real); o.setConstantD1(real); o.setIsSimpleTensionCompression(flag);
        o.setIsPureVolumetricCompression(flag); o.setIsSimpleShear(flag); o.setIsPureShear(flag);
        o.setIsEquibiaxialTensor(flag));
SETTERS(MaterialPhysicalPlastic, o.setHardeningRule(code); o.setYieldCriterion(code);
        o.setInitialYieldStress(real); o.setInternalFrictionAngle(real));
// Yield and tensile strength appear here and in the metal entry, while the other properties belong
// to one of the two materials.
SETTERS(MaterialSpecificConcrete, o.setCompression(real); o.setShearStressModification(real);
        o.setLightweight(flag); o.setYieldStrength(real); o.setTensileStrength(real));
SETTERS(MaterialSpecificMetal, o.setYieldStrength(real); o.setTensileStrength(real);
        o.setThermallyTreated(flag));
// Mold and melt temperature each have a minimum, a maximum and a recommended value, which makes
// six numbers. The setters are independent of one another, so the signatures impose no order such
// as minimum before maximum. The four quality and energy ratings are plain integers, hence i32 and
// not code.
SETTERS(MaterialSpecificThermoplastic, o.setMinimumMoldTemperature(real); o.setMaximumMoldTemperature(real);
        o.setRecommendedMoldTemperature(real); o.setMinimumMeltTemperature(real);
        o.setMaximumMeltTemperature(real); o.setRecommendedMeltTemperature(real); o.setEnergyIndicator(i32);
        o.setFillingQuality(i32); o.setPackingQuality(i32); o.setWarpageQuality(i32); o.setFamilyName(text);
        o.setGradeCode(text); o.setSupplier(text); o.setStructure(text); o.setManufacturer(text);
        o.setTradeName(text); o.setFamilyAbbreviation(text); o.setFiller(text));
// The method is spelled setExpansionCoeficient, with one f, and the entry has to use that spelling
// to compile. BoltConnector spells its own coefficient setter with two.
SETTERS(MaterialThermal, o.setExpansionCoeficient(real); o.setTransmitsLight(flag);
        o.setStressFreeReferenceTemperature(real));
// Conductivity is the one property here that the orthotropic class splits by axis, so this entry
// has 7 setters and the next has 6 + 3 = 9.
SETTERS(MaterialThermalBehaviorIsotropic, o.setThermalConductivity(real); o.setSpecificHeat(real);
        o.setEmissivity(real); o.setPermeability(real); o.setPorosity(real); o.setReflectivity(real);
        o.setElectricalResistivity(real));
SETTERS(MaterialThermalBehaviorOrthotropic, o.setThermalConductivityX(real); o.setThermalConductivityY(real);
        o.setThermalConductivityZ(real); o.setSpecificHeat(real); o.setEmissivity(real);
        o.setPermeability(real); o.setPorosity(real); o.setReflectivity(real);
        o.setElectricalResistivity(real));
SETTERS(MaterialVariation, o.setMaterialId(id));
SETTERS(MeshBase, o.setName(text); o.setDescription(text));
// The block is described by a start index and a number of tuples, not by an end index, so moving
// the start does not require changing the length property as well.
SETTERS(MeshBlock, o.setName(text); o.setDescription(text); o.setBlockType(code); o.setComponents(i64);
        o.setStartIndex(i64); o.setNumberOfTuples(i64));
// The encoding type is one of the settable codes. It is asserted again below through the concept
// and exercised at run time on MeshSparseEncoding.
SETTERS(MeshEncodingBase, o.setEncodingType(code));
// The data location is passed as a plain integer, whereas field, data and topology type and the
// unit category are codes. Components and tuples are signed 64-bit counts, the same as in
// MeshBlock.
SETTERS(MeshField, o.setName(text); o.setDescription(text); o.setFieldType(code); o.setComponents(i64);
        o.setDataType(code); o.setTopologyType(code); o.setNumberOfTuples(i64); o.setDataLocation(i32);
        o.setUnitCategory(code));
// The data type is listed for each concrete encoding, here and in MeshSparseEncoding, and not for
// MeshEncodingBase, whose entry has the encoding type alone.
SETTERS(MeshRunLengthEncoding, o.setDataType(code));
SETTERS(MeshSet, o.setGeometryReference(id));
// The base takes the settings as one JSON value, while the TRUVO class below has a typed setter
// for each setting. The type code of this base has no setter.
SETTERS(MeshSettingsVariablesBase, o.setData(json));
// Conforming shell mesh at contacts is a uint32_t, although the neighbouring switches are flags,
// so it is not limited to two states by its type.
SETTERS(MeshSettingsVariablesTRUVO, o.setAbsoluteSize(real); o.setConformingShellMeshAtContacts(u32);
        o.setGenerateQuadMeshForShells(flag); o.setGenerateMixedMesh(flag); o.setGenerateHexMesh(flag);
        o.setEnablePartBased(flag); o.setGradingFactor(real); o.setMeshElementOrderType(code);
        o.setKeepElementsCurved(flag); o.setMaxAspectRatio(real); o.setMaxTurnAngle(real);
        o.setMeshSizeFraction(real); o.setMeshSizeFractionInShells(real); o.setMinSizeFraction(real));
SETTERS(MeshSparseEncoding, o.setDefaultValue(real); o.setDataType(code));
// Whether the number of modes applies is a flag separate from the number itself. The upper and
// lower frequency bounds are likewise two properties that can be set in either order as far as the
// signatures go.
SETTERS(ModalFrequencies, o.setIsNumberOfModesOn(flag); o.setNumberOfModes(u64);
        o.setFrequencyRangeUpper(real); o.setFrequencyRangeLower(real); o.setIsComputePreloadedModes(flag));
SETTERS(MomentLoad, o.setMagnitude(real));
SETTERS(NonlinearStaticStress, o.setNumberOfSteps(u64); o.setIsRigidBodyModes(flag));
SETTERS(OptimizationBucklingSafetyFactorLimit, o.setSafetyFactor(real));
// Every axis has a flag and a maximum, so a limit of zero can be told apart from no limit. Storing
// a maximum without its flag, or the flag without a maximum, is possible through these setters.
SETTERS(OptimizationDisplacementLimit, o.setHasMaximumX(flag); o.setHasMaximumY(flag); o.setHasMaximumZ(flag);
        o.setMaximumX(real); o.setMaximumY(real); o.setMaximumZ(real); o.setDisplacementType(code));
SETTERS(OptimizationLimitBase, o.setName(text); o.setDescription(text));
SETTERS(OptimizationModalFrequencyLimit, o.setMinimumFrequency(real));
// Mass can be targeted as a percentage reduction or as an absolute mass, through separate setters.
// The stiffness objective below lists the same three calls, and both classes are checked because
// an entry covers one class.
SETTERS(OptimizationObjectiveMassTarget, o.setSafetyFactor(real); o.setTargetMassReductionPercentage(real);
        o.setTargetMass(real));
SETTERS(OptimizationObjectiveMaximizeStiffness, o.setSafetyFactor(real);
        o.setTargetMassReductionPercentage(real); o.setTargetMass(real));
// The fluid objectives cross over: minimizing the volume takes a target pressure drop, and
// minimizing the pressure drop takes a target volume, either as a percentage reduction or as an
// absolute value.
SETTERS(OptimizationObjectiveMinimizeFluidVolume, o.setTargetPressureDrop(real));
SETTERS(OptimizationObjectiveMinimizeMass, o.setSafetyFactor(real));
SETTERS(OptimizationObjectiveMinimizePressureDrop, o.setTargetVolumeReductionPercentage(real);
        o.setTargetVolume(real));
SETTERS(OptimizationVariation, o.setOptimizationObjectiveId(id));
SETTERS(PairFloat64, o.setFirst(real); o.setSecond(real));
// Only the distance is a plain value here, so it is the sole setter the entry can ask for.
SETTERS(Plane3d, o.setDistance(real));
SETTERS(Point2d, o.setX(real); o.setY(real));
SETTERS(Point3d, o.setX(real); o.setY(real); o.setZ(real));
SETTERS(PointMass, o.setMass(real); o.setName(text); o.setPointMassType(code));
// This type is settable, like the types in the other entries that call setType; the read-only
// family codes are asserted separately after the list.
SETTERS(PortTransition, o.setType(code));
SETTERS(PortTransitionVariation, o.setPortTransitionId(id));
SETTERS(PrescribedRotationConstraint, o.setPrescribedRotationType(code));
SETTERS(PrescribedTranslationConstraint, o.setPrescribedTranslationType(code));
SETTERS(PreserveBoundary, o.setName(text));
SETTERS(PressureLoad, o.setMagnitude(real));
// The type can be set but the version cannot, which is the reverse of what a reader of
// SolverStudyBase might expect, where both are read-only.
SETTERS(ProblemDefinitionStudyBase, o.setType(code); o.setName(text); o.setDescription(text));
SETTERS(ProcessConditions, o.setMinimumWallThickness(real); o.setMaximumOverhangAngle(real));
// Here too the type code is settable. The concrete process classes that follow list their own
// numbers and codes and leave the type to this entry.
SETTERS(ProcessConditionsBase, o.setType(code); o.setProductionVolume(u64));
// The draft type and the maximum thickness type are codes of their own beside the angle and the
// thicknesses, so changing a code does not replace the number next to it.
SETTERS(ProcessConditionsDieCasting, o.setDieCastingDraftAngle(real); o.setDieCastingMinimumThickness(real);
        o.setDieCastingMaximumThickness(real); o.setDieCastingDraftType(code);
        o.setDieCastingMaxThicknessType(code));
SETTERS(ProcessConditionsMilling, o.setMillingType(code); o.setToolDiameter(real); o.setHeadDiameter(real);
        o.setToolLength(real); o.setToolCornerRadius(real); o.setMinimumMaterialThickness(real));
SETTERS(ProcessConditionsVariation, o.setProcessConditionsId(id));
SETTERS(ProjectBase, o.setName(text); o.setDescription(text));
SETTERS(RadiationLoad, o.setAbsorptivity(real); o.setEmissivity(real); o.setAmbientTemperature(real));
SETTERS(RemoteForceLoad, o.setMagnitude(real));
// The summary data and the null value are single precision. A null value compared with field data
// must therefore be handled as a float, not as a double that may differ after rounding.
SETTERS(ResultMeshField, o.setParentMesh(id); o.setSummaryData(single); o.setNullValue(single);
        o.setLayers(i32));
// The same six component codes as in Constraint, plus the connector type. There is no coordinate
// system setter here.
SETTERS(RigidBodyConnector, o.setConnectorType(code); o.setUX(code); o.setUY(code); o.setUZ(code);
        o.setRX(code); o.setRY(code); o.setRZ(code));
// Mass target and volume fraction are separate numbers, and maximizing stiffness is a flag beside
// them, so the entry treats none of them as replacing another.
SETTERS(ShapeOptimization, o.setOptimizationIterationTolerance(real); o.setIsRigidBodyModes(flag);
        o.setMassTarget(real); o.setVolumeFraction(real); o.setMaximizeStiffness(flag);
        o.setIsPreserveLCEntityBoundaries(flag); o.setMinimumMemberSize(real));
SETTERS(ShapeOptimizationSymmetryPlanes, o.setName(text));
SETTERS(ShellSettings, o.setThickness(real));
// The time is single precision and sits next to a flag that marks a series.
// StructuralSimulationPlot repeats the pattern with a step series flag and an unsigned step.
SETTERS(SimulationPlot, o.setTimeSeries(flag); o.setTime(single));
SETTERS(SimulationPlotBase, o.setName(text));
SETTERS(SimulationPlotSegmented, o.setNumberOfLevels(u32));
// Takes the whole state as one JSON value, like MeshSettingsVariablesBase. The typed setters
// belong to the solver-specific classes that follow.
SETTERS(SolutionStateVariablesBase, o.setData(json));
SETTERS(SolutionStateVariablesCFD, o.setMaximumTemperature(real); o.setAnalysisStopCriterion(code);
        o.setNumberOfSolvedIterations(i32); o.setGlobalMassBalance(real));
// The material is text here and in the structural entry, whereas the solver classes refer to a
// material by id.
SETTERS(SolutionStateVariablesFluid, o.setMaterial(text); o.setVolume(real); o.setPressureDrop(real);
        o.setMinimalPressure(real); o.setMaximalPressure(real); o.setMinimalVelocity(real);
        o.setMaximalVelocity(real); o.setVorticityPercentage(real));
// These are the same five setters as for RX9, in another order. The order within an entry has no
// effect, since the calls are only type-checked.
SETTERS(SolutionStateVariablesMorvekTO, o.setFrequency(real); o.setMaximumGlobalDisplacementX(real);
        o.setMaximumGlobalDisplacementY(real); o.setMaximumGlobalDisplacementZ(real);
        o.setBucklingSafetyFactor(real));
SETTERS(SolutionStateVariablesRX9, o.setBucklingSafetyFactor(real); o.setFrequency(real);
        o.setMaximumGlobalDisplacementX(real); o.setMaximumGlobalDisplacementY(real);
        o.setMaximumGlobalDisplacementZ(real));
SETTERS(SolutionStateVariablesStructural, o.setMass(real); o.setMinimumFactorOfSafety(real);
        o.setMaterial(text); o.setVolume(real); o.setMaximumVonMisesStress(real);
        o.setMaximumDisplacement(real); o.setMaximumOverhangAngle(real); o.setMinimumMemberThickness(real));
SETTERS(SolutionStateVariablesVarnik, o.setMinimumMemberDiameter(real); o.setMaximumMemberDiameter(real);
        o.setMinimumMemberLength(real); o.setMaximumMemberLength(real);
        o.setMinimumBucklingFactorOfSafety(real); o.setFrameDensity(real));
SETTERS(SolverBase, o.setName(text));
// The bounding box percentage is a double and its minimum an int32_t, so the two are not expressed
// in the same way. Resolution, resolution type and material id recur in the other solver entries
// below.
SETTERS(SolverCFD, o.setNumberOfIterations(i32); o.setAnalysisType(code); o.setResolutionType(code);
        o.setResolution(real); o.setEnvironmentTemperature(real); o.setMaterialId(id);
        o.setBoundingBoxType(code); o.setBoundingBoxPercent(real); o.setBoundingBoxMin(i32); o.setGPU(flag));
SETTERS(SolverHalvern, o.setResolution(real); o.setResolutionType(code); o.setMaterialId(id));
SETTERS(SolverInjectionMolding, o.setAnalysisType(code));
// Preventing rigid body motion is set here and on RX9, and not in the Halvern or Quellin entries,
// which otherwise share the resolution and material setters.
SETTERS(SolverMorvekTO, o.setResolution(real); o.setResolutionType(code); o.setMaterialId(id);
        o.setPreventRigidBodyMotion(flag));
SETTERS(SolverParameterAlternativeOutcomes, o.setGenerateMultipleOutcomes(flag));
SETTERS(SolverParameterCFDAnalysis, o.setAnalysisType(code));
// The parameter classes tend to hold one value each. Some call the setter setValue, with a double
// or a flag depending on the class, and others name it after the property, so the name has to be
// looked up per class.
SETTERS(SolverParameterEnvironmentTemperature, o.setValue(real));
SETTERS(SolverParameterInertialRelief, o.setValue(flag));
SETTERS(SolverParameterInjectionMoldingAnalysis, o.setAnalysisType(code));
SETTERS(SolverParameterMaterialId, o.setMaterialId(id));
SETTERS(SolverParameterMaterialReductionOnly, o.setValue(flag));
SETTERS(SolverParameterMaximumElementLength, o.setValue(real));
SETTERS(SolverParameterNodesDensity, o.setNodesDensity(real));
SETTERS(SolverParameterNumberOfIterations, o.setNumberOfIterations(i32));
SETTERS(SolverParameterQuellinAnalysis, o.setSolverType(code));
// Resolution is the parameter that needs two setters, because the number is accompanied by a code
// for its type.
SETTERS(SolverParameterResolution, o.setResolution(real); o.setResolutionType(code));
SETTERS(SolverParameterTypeOfSection, o.setSectionType(code));
// Adds the solver type to the three resolution and material setters.
// SolverParameterQuellinAnalysis has a setter of the same name.
SETTERS(SolverQuellin, o.setResolution(real); o.setResolutionType(code); o.setMaterialId(id);
        o.setSolverType(code));
// The port transition is referred to by id, as in PortTransitionVariation, and material reduction
// is a flag here while SolverParameterMaterialReductionOnly holds it as a value.
SETTERS(SolverRX9, o.setResolution(real); o.setResolutionType(code); o.setMaterialId(id);
        o.setWorkflowType(code); o.setPreventRigidBodyMotion(flag); o.setPortTransitionId(id);
        o.setMaterialReductionOnly(flag));
SETTERS(SolverStudyBase, o.setName(text); o.setDescription(text));
// The generator version is text that can be set. It is not the study's own version, for which
// SolverStudyBase has no setter.
SETTERS(SolverStudySimulation, o.setGeneratorVersion(text); o.setStatus(code); o.setErrorMessage(text));
SETTERS(SolverVarnik, o.setNodesDensity(real); o.setMinimumDiameter(real); o.setSectionType(code);
        o.setMaterialId(id));
SETTERS(Sphere, o.setRadius(real));
SETTERS(SteadyThermal, o.setGlobalInitialTemperature(real));
// Minimum and maximum are double precision here, although the time of SimulationPlot is a float.
// The step is unsigned, so it cannot carry a negative marker for an unset step.
SETTERS(StructuralSimulationPlot, o.setLoadCaseId(id); o.setStepSeries(flag); o.setStep(u32);
        o.setMinimumValue(real); o.setMaximumValue(real));
SETTERS(StructuredMesh, o.setElementType(code); o.setNodesPerElement(i64));
SETTERS(StudyOptimizationData, o.setInitialShapeVolume(real));
SETTERS(SurfaceContactSettings, o.setTolerance(real); o.setShellGapToleranceRatio(real));
// The id is a uint32_t number, not a TrevalonUniqueId. Tset below does the same for its id and sub
// id, so these cannot be passed where an object id is wanted.
SETTERS(Tcode, o.setTcodeId(u32); o.setDescription(text));
SETTERS(TcodeEdit, o.setName(text));
SETTERS(Temperature, o.setTemperature(real));
SETTERS(TemperatureLoad, o.setTemperature(real));
SETTERS(ThermalStress, o.setDefaultStressFreeReferenceTemperature(real); o.setIsRigidBodyModes(flag));
SETTERS(TotalHeatGenerationLoad, o.setMagnitude(real));
SETTERS(TransformationBase, o.setName(text); o.setDescription(text));
SETTERS(TransformationOffset, o.setValue(real));
SETTERS(Tset, o.setTsetId(u32); o.setTsetSubId(u32); o.setDescription(text); o.setName(text));
SETTERS(Variation, o.setName(text); o.setDescription(text));
SETTERS(Vector3d, o.setX(real); o.setY(real); o.setZ(real));
SETTERS(Vent, o.setPassRatio(real); o.setGapSize(real); o.setSimplify(flag));
SETTERS(VolumetricFlowSource, o.setFlowRate(real); o.setSimplify(flag));
SETTERS(VolumetricModel, o.setFileEncodingType(code));
// Both the model type and the version are settable here. The version is text, and this base is not
// among those asserted below to lack setVersion.
SETTERS(VolumetricModelBase, o.setModelType(code); o.setName(text); o.setDescription(text);
        o.setVersion(text));
#undef SETTERS

// Asserting the getter along with the missing setter keeps the negated half meaningful: if the
// property were renamed, the getter check would fail instead of the setter check passing for the
// wrong reason.
static_assert(Has_getType<DesignOutcomeBase> && !Has_setType<DesignOutcomeBase>);
static_assert(!Has_setVersion<DesignOutcomeBase>);
// Checked in addition to DesignOutcomeBase, because a setter declared on this class would not be
// noticed by an assert on the other.
static_assert(Has_getType<DesignOutcomeExternalReferenceBase> &&
              !Has_setType<DesignOutcomeExternalReferenceBase>);
// The getter's name carries the family here, so the concept for plain getType would not find this
// code. The loads, meshes, injection molding and simulation parameters have such names as well.
static_assert(Has_getDesignationType<Designation> && !Has_setDesignationType<Designation>);
static_assert(Has_getInjectionMoldingParameterType<InjectionMoldingParameterBase> &&
              !Has_setInjectionMoldingParameterType<InjectionMoldingParameterBase>);
// Counterpart of the LoadBase entry above, which lists the setters that do exist. Adding
// setLoadType would break this line even if nothing called it.
static_assert(Has_getLoadType<LoadBase> && !Has_setLoadType<LoadBase>);
static_assert(Has_getMeshType<MeshBase> && !Has_setMeshType<MeshBase>);
static_assert(Has_getType<MeshSettingsVariablesBase> && !Has_setType<MeshSettingsVariablesBase>);
static_assert(Has_getType<SolverParameterBase> && !Has_setType<SolverParameterBase>);
// Both the type code and the version are fixed for a study, so a single added setter for either
// one fails the assert.
static_assert(Has_getType<SolverStudyBase> && !Has_setType<SolverStudyBase> &&
              !Has_setVersion<SolverStudyBase>);
static_assert(Has_getSimulationParameterType<SimulationParameterBase> &&
              !Has_setSimulationParameterType<SimulationParameterBase>);
static_assert(Has_getType<SolutionStateVariablesBase> && !Has_setType<SolutionStateVariablesBase>);
// Attribute has no entry in the setter list above, so this assert is the only check made on it
// here.
static_assert(Has_getType<Attribute> && !Has_setType<Attribute>);
static_assert(Has_getType<ProjectBase> && !Has_setType<ProjectBase> && !Has_setVersion<ProjectBase>);
// The type is not mentioned because this class does have setType, which its entry above calls.
static_assert(!Has_setVersion<ProblemDefinitionStudyBase>);
// The entry above already calls setData. Taking its address here also requires that there be
// exactly one, so adding an overload would fail this line while the call still compiled. The two
// asserts below work the same way.
static_assert(Has_setData<SolutionStateVariablesBase>);
static_assert(Has_setEncodingType<MeshEncodingBase>);
static_assert(Has_setType<GeometryReference>);

// A new object and a loaded one react differently to the same setter: the new one keeps its state
// New, and the loaded one becomes Modified. Both paths are needed, since a setter that marked
// everything Modified would pass the second half alone.
TEST(AccessorSetsTest, TheSettableTypeCodesMarkTheObjectModifiedAndStoreTheValue) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  TrevalonMessages messages;
  // A minimal stored object: a type, an id and an empty attributes object. With no type code among
  // the attributes, load has nothing to overwrite the constructed code with.
  Json::Value entry(Json::objectValue);
  entry["type"] = "GeometryReferenceEdge";
  entry["id"] = "edge";
  entry["attributes"] = Json::Value(Json::objectValue);

  GeometryReferenceEdge fresh;
  // Adding one guarantees a value other than the current one, so the setter makes a real change
  // and the state check below does not rest on an assignment of the same value.
  fresh.setType(fresh.getType() + 1);
  EXPECT_EQ(fresh.state(), New);  // a new object stays New

  GeometryReferenceEdge edge;
  // Read before loading, so the comparison afterwards shows what load did to the code and does not
  // depend on a number written into the test.
  const int32_t constructed = edge.getType();
  // A return of 0 is the success this test requires. It is an ASSERT because the state checks that
  // follow mean nothing if the object was not loaded.
  ASSERT_EQ(edge.load(cache, TrevalonJson(entry), messages, nullptr), 0);
  EXPECT_EQ(edge.getType(), constructed);  // nothing stored: the class's own code
  edge.setType(1000);                      // no name for it: stored as it comes
  // The setter has moved the loaded object to Modified. The value check on the next line is
  // separate, since marking the object and storing the code are two effects.
  EXPECT_EQ(edge.state(), Modified);
  EXPECT_EQ(edge.getType(), 1000);

  MeshSparseEncoding encoding;
  // The same JSON entry is reused with a new type and id, and its attributes stay empty. The edge
  // loaded from it earlier is not consulted again.
  entry["type"] = "MeshSparseEncoding";
  entry["id"] = "encoding";
  ASSERT_EQ(encoding.load(cache, TrevalonJson(entry), messages, nullptr), 0);
  // A run-length code is given to a sparse encoding, which shows that the setter stores the code
  // as it comes and does not hold it to the concrete class.
  encoding.setEncodingType(MeshEncodingType::RunLength);
  EXPECT_EQ(encoding.state(), Modified);
  EXPECT_EQ(encoding.getEncodingType(), MeshEncodingType::RunLength);
}

}  // namespace
