// The generated classes and enumerations of studies and solvers: every class's defaults and type codes as
// made by the type factory, the constructors that take a code, the enumerations' names, and reading
// representative classes from JSON entries.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/schema/common/Attribute.h"
#include "datamodel/schema/studies/AdaptiveMeshRefinementSettings.h"
#include "datamodel/schema/studies/BoundingBoxType.h"
#include "datamodel/schema/studies/CFDAnalysisStopCriterionType.h"
#include "datamodel/schema/studies/CFDAnalysisType.h"
#include "datamodel/schema/studies/DampingType.h"
#include "datamodel/schema/studies/ElementDeletionCriteria.h"
#include "datamodel/schema/studies/ElementDeletionCriteriaType.h"
#include "datamodel/schema/studies/InjectionLocation.h"
#include "datamodel/schema/studies/InjectionMoldingAnalysisType.h"
#include "datamodel/schema/studies/InjectionMoldingParameterBase.h"
#include "datamodel/schema/studies/InjectionMoldingParameterType.h"
#include "datamodel/schema/studies/InjectionMoldingProcessSettingType.h"
#include "datamodel/schema/studies/InjectionMoldingProfileType.h"
#include "datamodel/schema/studies/LinearBuckling.h"
#include "datamodel/schema/studies/LinearStaticStress.h"
#include "datamodel/schema/studies/LocalStateVariableDisplacement.h"
#include "datamodel/schema/studies/ModalFrequencies.h"
#include "datamodel/schema/studies/OptimizationDisplacementLimit.h"
#include "datamodel/schema/studies/OptimizationDisplacementType.h"
#include "datamodel/schema/studies/OptimizationObjectiveMassTarget.h"
#include "datamodel/schema/studies/PreserveBoundary.h"
#include "datamodel/schema/studies/ProblemDefinitionStudy.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProcessConditionsBase.h"
#include "datamodel/schema/studies/ProcessConditionsDieCastingDraftType.h"
#include "datamodel/schema/studies/ProcessConditionsDieCastingMaxThicknessType.h"
#include "datamodel/schema/studies/ProcessConditionsMilling.h"
#include "datamodel/schema/studies/ProcessConditionsMillingType.h"
#include "datamodel/schema/studies/ProcessConditionsType.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/RX9WorkflowType.h"
#include "datamodel/schema/studies/RequestedResults.h"
#include "datamodel/schema/studies/ResolutionType.h"
#include "datamodel/schema/studies/SectionType.h"
#include "datamodel/schema/studies/ShapeOptimizationSymmetryPlanes.h"
#include "datamodel/schema/studies/SimulationParameterBase.h"
#include "datamodel/schema/studies/SimulationParameterType.h"
#include "datamodel/schema/studies/SolutionStateVariablesBase.h"
#include "datamodel/schema/studies/SolutionStateVariablesRX9.h"
#include "datamodel/schema/studies/SolutionStateVariablesType.h"
#include "datamodel/schema/studies/Solver.h"
#include "datamodel/schema/studies/SolverCFD.h"
#include "datamodel/schema/studies/SolverParameterBase.h"
#include "datamodel/schema/studies/SolverParameterNumberOfIterations.h"
#include "datamodel/schema/studies/SolverParameterResolution.h"
#include "datamodel/schema/studies/SolverParameterSectionDiameters.h"
#include "datamodel/schema/studies/SolverParameterType.h"
#include "datamodel/schema/studies/SolverQuellinOptimizationMethodType.h"
#include "datamodel/schema/studies/SolverStudy.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"
#include "datamodel/schema/studies/SolverStudyStatusType.h"
#include "datamodel/schema/studies/Tcode.h"
#include "datamodel/schema/studies/TcodeEdit.h"
#include "datamodel/schema/studies/Tset.h"
#include "tests/datamodel/EnumParseTestSupport.h"
#include "tests/datamodel/JsonTestSupport.h"

namespace TrevalonDataModel {
namespace {

using orvtest::expectParses;
using orvtest::parseJson;

// One record's member as text: numbers as printed, NaN as NaN, texts and ids quoted, enumerations by
// value, embedded objects by class, arrays as [] and pointers as ptr.
std::string memberText(TrevalonObject& object, const PropertyDescriptor& r) {
  // The text is built from the descriptor alone, with no knowledge of the object's class, so
  // describe() can use it on whatever the type factory returns.
  std::ostringstream out;
  // The type given to memberOf has to agree with the case label, because the descriptor's
  // memberType is the only record of what kind of member lies there. A new member type needs its
  // own case here before rows of kGolden can state its value.
  switch (r.memberType) {
    case MemberType::Text:
      // The quotes keep an empty text visible: an unset name gives Name='' and not a bare "Name=".
      out << "'" << r.memberOf<std::string>(object) << "'";
      break;
    case MemberType::UniqueId:
      out << "'" << r.memberOf<TrevalonUniqueId>(object).str() << "'";
      break;
    case MemberType::Enum:
      // The number is printed rather than the name, so the rows of kGolden pin the numeric codes
      // and a renumbered enumeration shows up as a changed row.
      out << r.memberOf<TrevalonEnum>(object).value();
      break;
    case MemberType::Bool:
      // A stream prints a bool as 1 or 0 unless told otherwise; the words keep a bool apart from
      // an integer in the rows.
      out << (r.memberOf<bool>(object) ? "true" : "false");
      break;
    case MemberType::Int32:
      out << r.memberOf<int32_t>(object);
      break;
    case MemberType::UInt32:
      out << r.memberOf<uint32_t>(object);
      break;
    case MemberType::Int64:
      out << r.memberOf<int64_t>(object);
      break;
    case MemberType::UInt64:
      out << r.memberOf<uint64_t>(object);
      break;
    case MemberType::Double: {
      const double d = r.memberOf<double>(object);
      // The spelling of a streamed NaN differs between platforms and may carry a sign, so it is
      // given one fixed text.
      if (std::isnan(d)) {
        out << "NaN";
      } else {
        // The stream keeps its default of six significant digits: 1.0 comes out as "1" and 0.005
        // as "0.005". A default that differs only beyond the sixth digit would therefore not be
        // noticed.
        out << d;
      }
      break;
    }
    case MemberType::Json:
      // Only whether free data is present is told, not its content; new objects are expected to
      // hold null.
      out << (r.memberOf<TrevalonJson>(object).isNull() ? "null" : "json");
      break;
    case MemberType::Version:
      out << r.memberOf<TrevalonVersion>(object).getText();
      break;
    case MemberType::Object:
      // Embedded objects, arrays and pointers share one member type, so the kind has to tell them
      // apart. The member is read as an object only in the embedded case; for an array or a
      // pointer the fixed text is written without touching the member.
      if (r.kind == PropertyKind::EmbeddedObject) {
        out << "{" << r.memberOf<TrevalonObject>(object).typeName() << "}";
      } else if (r.kind == PropertyKind::Array) {
        out << "[]";
      } else if (r.kind == PropertyKind::ObjectPointer) {
        out << "ptr";
      } else {
        // A kind with no text of its own is shown by its number, which a row can still state:
        // Thumbnail and PmxFile are expected as "kind 20".
        out << "kind " << static_cast<int>(r.kind);
      }
      break;
    default:
      // An unhandled member type yields a text that no row of kGolden contains, so the comparison
      // fails visibly instead of passing over the property.
      out << "type " << static_cast<int>(r.memberType);
  }
  return out.str();
}

// "Key=value" for every property along the table chain, base tables first, without the Id.
std::vector<std::string> describe(TrevalonObject& object) {
  // The walk starts at the object's own table and climbs towards the root class. Putting each
  // table in front of those already found turns that order round, which is why Type and
  // SimulationParameterType come before NumberOfModes in the ModalFrequencies row.
  std::vector<const PropertyDescriptor*> tables;
  for (PropertyTableEntry entry = object.propertyTable();;) {
    // An entry without a table adds nothing, but the walk still goes on to its base, so inherited
    // properties are not lost.
    if (entry.table != nullptr) tables.insert(tables.begin(), entry.table);
    // This is the only way out of the loop, and it has to come before the next statement, which
    // calls the getter and would otherwise call a null pointer at the root class.
    if (entry.baseGetter == nullptr) break;
    entry = entry.baseGetter();
  }
  std::vector<std::string> items;
  for (const PropertyDescriptor* table : tables) {
    // A table carries no length; it ends at a record for which isEnd() is true, and that record
    // itself describes no property.
    for (const PropertyDescriptor* r = table; !r->isEnd(); ++r) {
      // Both conditions are needed. The member type alone would also drop references to other
      // objects, such as MaterialId='', which the rows do expect. The object's own id is left out
      // because it is made anew for each object and has no fixed value to compare with.
      if (r->memberType == MemberType::UniqueId && r->kind == PropertyKind::String) continue;  // the Id
      items.push_back(std::string(r->name) + "=" + memberText(object, *r));
    }
  }
  return items;
}

// Takes a row of kGolden apart into the same items that describe() makes, so that the two lists
// can be compared one by one. "Type=6; NumberOfIterations=1" has its separator at index 6, the
// next item starts at 8, and the result is "Type=6" and "NumberOfIterations=1".
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> items;
  // Without this an empty text would give one empty item rather than none, and a class without
  // properties could not be written as an empty row.
  if (text.empty()) return items;
  size_t start = 0;
  // The separator is two characters long, hence the step of 2. A value that itself contained "; "
  // would be cut in two.
  for (size_t end; (end = text.find("; ", start)) != std::string::npos; start = end + 2) {
    items.push_back(text.substr(start, end - start));
  }
  // The last item has no separator behind it. A row that ended in "; " would get an extra empty
  // item here and fail the size check, so the shared strings below end without one and are joined
  // by an explicit "; ".
  items.push_back(text.substr(start));
  return items;
}

struct Golden {
  // The exact spelling that typeName() returns; the factory is asked with the same name in lower
  // case.
  const char* className;
  std::string properties;  // "Key=value; ..." in writing order; a value * is not checked here
};

// Written from the class tables of the studies and solvers and the project classes; external file
// members show as "kind 20".
const std::string kSolverStudy = "Name=''; Description=''; Version=14.159.1; DesignOutcomes=[]";
// Strings like this one and the table kGolden are built at start-up in the order they stand in the
// file, so each has to follow the ones it is joined from. Moved above kSolverStudy, this would
// read a string that is not constructed yet. Type is left out because the study classes that share
// the text differ in it.
const std::string kSimulationStudy =
    kSolverStudy +
    "; GeneratorVersion=''; Geometry=[]; Transformations=[]; Loads=[]; LoadCases=[]; "
    "GravityLoad={GravityLoad}; "
    "Constraints=[]; Materials=[]; SolutionParameters=[]; AttributesAssignment=[]; "
    "DesignationsAssignment=[]; "
    "Status=0; ErrorMessage=''; Attributes=[]; SolverMessages=[]; Convergence=ptr";
// The blank before the last "=" belongs to the property's name, since describe() puts the "="
// directly after the name. The same blank ends the relationship key "attributes " in
// studyProject(); tidying it away here would make the problem definition rows fail.
const std::string kProblemDefinition =
    "Name=''; Description=''; Version=14.159.1; SolverStudies=[]; SolutionParameters=[]; "
    "AttributesAssignment=[]; DesignationsAssignment=[]; Attributes =[]";
// These five properties stand in the middle of the ProblemDefinitionStudySimulation row but at the
// start of the ShapeGenerationSetup row, so the text has no separator at either end.
const std::string kStudySetup =
    "Loads=[]; LoadCases=[]; GravityLoad={GravityLoad}; Constraints=[]; Materials=[]";
// The three project classes are expected to differ in Type alone. The default Version is also part
// of kSolverStudy and kProblemDefinition, so a new default has to be entered in all three strings.
const std::string kProject =
    "Name=''; Description=''; Version=14.159.1; ProblemDefinitionStudies=[]; Geometry=[]; "
    "ApplicationData=[]; "
    "Thumbnail=kind 20";
// Type is part of this text, unlike in the study strings: the structural summaries are all
// expected to start with code 1, and the ones with more results add them behind it.
const std::string kStructural =
    "Type=1; Data=null; Mass=0; MinimumFactorOfSafety=0; Material=''; Volume=0; MaximumVonMisesStress=0; "
    "MaximumDisplacement=0; MaximumOverhangAngle=0; MinimumMemberThickness=0";
// Three classes use this row unchanged, so they are expected to add no property of their own to
// the fluid summary.
const std::string kFluid =
    "Type=2; Data=null; Material=''; Volume=0; PressureDrop=0; MinimalPressure=0; MaximalPressure=0; "
    "MinimalVelocity=0; MaximalVelocity=0; VorticityPercentage=0";
// Type 5 is the attribute type OptimizationLimit, as the loading test further down confirms by
// name for the displacement limit.
const std::string kLimit = "Type=5; Name=''; Description=''";
// SolverCFD does not use this text, because it lists its properties in another order and starts
// with a Resolution of 0 instead of 1.
const std::string kSolverFields = "Name=''; Resolution=1; ResolutionType=0; MaterialId=''";

// Each row lists inherited properties before the class's own, in table order, and the comparison
// goes by position. A property added to a base class therefore has to be entered in the row of
// each class derived from it, at the place where the base's properties end, or in the shared
// string those rows are built from. A change of order alone also fails, though no value has
// changed.
const Golden kGolden[] = {
    // Solver parameters
    {"SolverParameterBase", "Type=0"},
    {"SolverParameterAlternativeOutcomes", "Type=1; GenerateMultipleOutcomes=false"},
    {"SolverParameterResolution", "Type=2; Resolution=1; ResolutionType=0"},
    {"SolverParameterInertialRelief", "Type=3; Value=false"},
    {"SolverParameterInjectionMoldingAnalysis", "Type=5; AnalysisType=0; ProcessParameters=[]"},
    {"SolverParameterNumberOfIterations", "Type=6; NumberOfIterations=1"},
    {"SolverParameterQuellinAnalysis", "Type=7; SolverType=0"},
    {"SolverParameterEnvironmentTemperature", "Type=8; Value=0"},
    {"SolverParameterCFDAnalysis", "Type=9; AnalysisType=0"},
    {"SolverParameterMaximumElementLength", "Type=10; Value=0"},
    {"SolverParameterNodesDensity", "Type=11; NodesDensity=1"},
    {"SolverParameterTypeOfSection", "Type=12; SectionType=0"},
    {"SolverParameterSectionDiameters", "Type=13; OuterDiametersPreferred=[]; OuterDiametersAll=[]"},
    {"SolverParameterMaterialId", "Type=14; MaterialId=''"},
    {"SolverParameterMaterialReductionOnly", "Type=15; Value=false"},
    // Solvers
    {"SolverBase", "Name=''"},
    {"Solver", "Name=''; SolverParameters=[]"},
    {"SolverVarnik", "Name=''; NodesDensity=1; MinimumDiameter=0.005; SectionType=0; MaterialId=''"},
    {"SolverCFD",
     "Name=''; NumberOfIterations=1; AnalysisType=0; ResolutionType=0; Resolution=0; "
     "EnvironmentTemperature=0; MaterialId=''; BoundingBoxType=2; BoundingBoxPercent=10; BoundingBoxMin=10; "
     "GPU=true"},
    {"SolverHalvern", kSolverFields + "; SymmetryPlanes=[]"},
    {"SolverQuellin", kSolverFields + "; SymmetryPlanes=[]; SolverType=0"},
    {"SolverInjectionMolding", "Name=''; AnalysisType=0; ProcessParameters=[]"},
    {"SolverRX9",
     kSolverFields +
         "; SymmetryPlanes=[]; WorkflowType=0; PreventRigidBodyMotion=false; PortTransitionId=''; "
         "MaterialReductionOnly=false"},
    {"SolverMorvekTO", kSolverFields + "; PreventRigidBodyMotion=false; SymmetryPlanes=[]"},
    // Optimisation objectives, limits and local state variables
    {"OptimizationObjectiveBase", "OptimizationLimits=[]"},
    {"OptimizationObjectiveMassTarget",
     "OptimizationLimits=[]; SafetyFactor=0; TargetMassReductionPercentage=0; TargetMass=0"},
    {"OptimizationObjectiveMaximizeStiffness",
     "OptimizationLimits=[]; SafetyFactor=0; TargetMassReductionPercentage=0; TargetMass=0"},
    {"OptimizationObjectiveMinimizeFluidVolume", "OptimizationLimits=[]; TargetPressureDrop=0"},
    {"OptimizationObjectiveMinimizeMass", "OptimizationLimits=[]; SafetyFactor=0"},
    {"OptimizationObjectiveMinimizePressureDrop",
     "OptimizationLimits=[]; TargetVolumeReductionPercentage=0; TargetVolume=0"},
    {"OptimizationLimitBase", kLimit},
    {"OptimizationBucklingSafetyFactorLimit", kLimit + "; SafetyFactor=0"},
    {"OptimizationDisplacementLimit",
     kLimit + "; HasMaximumX=true; HasMaximumY=true; HasMaximumZ=true; MaximumX=0; MaximumY=0; MaximumZ=0; "
              "DisplacementType=0"},
    {"OptimizationModalFrequencyLimit", kLimit + "; MinimumFrequency=0"},
    {"LocalStateVariableBase", "Name=''; Description=''; OptimizationLimitId=''"},
    {"LocalStateVariableDisplacement",
     "Name=''; Description=''; OptimizationLimitId=''; DisplacementVector={Vector3d}"},
    // Solution state variables
    {"SolutionStateVariablesBase", "Type=0; Data=null"},
    {"SolutionStateVariablesStructural", kStructural},
    {"SolutionStateVariablesFluid", kFluid},
    {"SolutionStateVariablesCFD",
     "Type=0; Data=null; MaximumTemperature=0; Temperatures=[]; MaximumTemperaturePerBody=[]; "
     "AnalysisStopCriterion=0; "
     "NumberOfSolvedIterations=0; GlobalMassBalance=0"},
    {"SolutionStateVariablesHalvern", kStructural},
    {"SolutionStateVariablesRX9", kStructural +
                                      "; BucklingSafetyFactor=0; BucklingCriticalLoadCases=[]; Frequency=0; "
                                      "MaximumGlobalDisplacementX=0; MaximumGlobalDisplacementY=0; "
                                      "MaximumGlobalDisplacementZ=0; LocalStateVariables=[]"},
    {"SolutionStateVariablesMorvekTO",
     kStructural + "; Frequency=0; MaximumGlobalDisplacementX=0; MaximumGlobalDisplacementY=0; "
                   "MaximumGlobalDisplacementZ=0; BucklingSafetyFactor=0"},
    {"SolutionStateVariablesVarnik",
     kStructural +
         "; MinimumMemberDiameter=0; MaximumMemberDiameter=0; MinimumMemberLength=0; MaximumMemberLength=0; "
         "MinimumBucklingFactorOfSafety=0; FrameDensity=0"},
    {"SolutionStateVariablesQuellin", kFluid},
    {"SolutionStateVariablesRX9Fluid", kFluid},
    // Process conditions
    {"ProcessConditionsBase", "Type=0; ProductionVolume=0"},
    {"ProcessConditions",
     "Type=0; ProductionVolume=0; MinimumWallThickness=0; MaximumOverhangAngle=0; MakeDirection={Vector3d}"},
    {"ProcessConditionsUnrestricted", "Type=1; ProductionVolume=0"},
    {"ProcessConditionsAdditive", "Type=2; ProductionVolume=0"},
    {"ProcessConditionsMilling",
     "Type=3; ProductionVolume=0; MillingType=0; ToolDiameter=0; HeadDiameter=0; ToolLength=0; "
     "MillingDirections=[]; ToolCornerRadius=0; MinimumMaterialThickness=0"},
    {"ProcessConditionsCutting", "Type=4; ProductionVolume=0; CuttingDirection={Vector3d}"},
    {"ProcessConditionsFrame", "Type=5; ProductionVolume=0"},
    {"ProcessConditionsDieCasting",
     "Type=6; ProductionVolume=0; DieCastingDraftAngle=0; DieCastingEjectionDirections=[]; "
     "DieCastingMinimumThickness=0; DieCastingMaximumThickness=0; DieCastingDraftType=0; "
     "DieCastingMaxThicknessType=0"},
    // Simulation parameters: the attribute type SimulationParameter (7), then the family's code
    {"SimulationParameterBase", "Type=7; SimulationParameterType=0"},
    {"LinearStaticStress", "Type=7; SimulationParameterType=1; IsRigidBody=false"},
    {"ModalFrequencies",
     "Type=7; SimulationParameterType=2; IsNumberOfModesOn=false; NumberOfModes=0; FrequencyRangeUpper=*; "
     "FrequencyRangeLower=*; IsComputePreloadedModes=false"},
    {"LinearBuckling", "Type=7; SimulationParameterType=3; NumberOfModes=0"},
    {"SteadyThermal", "Type=7; SimulationParameterType=4; GlobalInitialTemperature=0"},
    {"ThermalStress",
     "Type=7; SimulationParameterType=5; DefaultStressFreeReferenceTemperature=0; IsRigidBodyModes=false"},
    {"NonlinearStaticStress", "Type=7; SimulationParameterType=6; NumberOfSteps=0; IsRigidBodyModes=false"},
    {"SurfaceContactSettings", "Type=7; SimulationParameterType=7; Tolerance=0; ShellGapToleranceRatio=0"},
    {"ShapeOptimization",
     "Type=7; SimulationParameterType=8; OptimizationIterationTolerance=0; IsRigidBodyModes=false; "
     "MassTarget=0; VolumeFraction=0; MaximizeStiffness=false; IsPreserveLCEntityBoundaries=false; "
     "MinimumMemberSize=0"},
    {"EventSimulation",
     "Type=7; SimulationParameterType=9; SolveType=0; NumberOfQuasiStaticSteps=0; TotalEventDuration=0; "
     "NumberOfResultIntervals=0; NumberOfSaveHistoryIntervals=0; NumberOfSaveHistoryRestartIntervals=0; "
     "Heartbeat=0; TimeStepReductionFactor=0"},
    {"AdaptiveMeshRefinementSettings",
     "Type=7; SimulationParameterType=10; MaxNumberOfMeshRefinements=0; AdaptiveMeshRefinementThreshold=0; "
     "RefinementThreshold=0; TargetResultComponent=0; GlobalRefinement=false; Mode=0"},
    {"DampingSettings",
     "Type=7; SimulationParameterType=11; DampingType=0; RayleighDampingMassProportionalAlpha=0; "
     "RayleighDampingStiffnessProportionalBeta=0"},
    {"RequestedResults", "Type=7; SimulationParameterType=12; Results=[]"},
    {"PreserveBoundary", "Type=7; SimulationParameterType=13; Name=''; PreserveType=ptr"},
    {"ElementDeletionCriteria",
     "Type=7; SimulationParameterType=14; Name=''; ElementDeletionCriteriaType=1; Value=0"},
    {"RigidBody", "Type=7; SimulationParameterType=15"},
    {"ShapeOptimizationSymmetryPlanes",
     "Type=7; SimulationParameterType=0; Name=''; PlaneTypes=[]; PlaneCenterAndAxis={PointVectorsPlane3d}"},
    {"ShellSettings", "Type=7; SimulationParameterType=17; Thickness=0"},
    // Injection-moulding settings: the attribute type InjectionMoldingParameter (6), then the code
    {"InjectionMoldingParameterBase", "Type=6; InjectionMoldingParameterType=0"},
    {"InjectionLocation",
     "Type=6; InjectionMoldingParameterType=1; MaterialTsetId=''; MaterialId=''; Attributes=[]"},
    {"InjectionLocationRealised",
     "Type=6; InjectionMoldingParameterType=1; MaterialTsetId=''; MaterialId=''; Attributes=[]; "
     "XYZ={Point3d}; Normal={Vector3d}"},
    {"Tcode", "Type=6; InjectionMoldingParameterType=2; TcodeId=0; Description=''; Values=[]"},
    {"TcodeEdit",
     "Type=6; InjectionMoldingParameterType=2; TcodeId=0; Description=''; Values=[]; Name=''; Units=[]; "
     "Labels=[]; "
     "DisplayFormats=[]; Defaults=[]; MinimumValue=[]; MinimumValueLessThanEqualTo=[]; MaximumValue=[]; "
     "MaximumValueGreaterThanEqualTo=[]"},
    {"Tset",
     "Type=6; InjectionMoldingParameterType=3; TsetId=0; TsetSubId=0; Description=''; Name=''; Tcodes=[]"},
    {"InjectionMoldingProfile",
     "Type=6; InjectionMoldingParameterType=4; InjectionMoldingProfileType=0; Profile=[]"},
    {"InjectionMoldingProcessSetting", "Type=6; InjectionMoldingParameterType=5; SettingType=0; Value=0"},
    {"VisualSurface", "Type=6; InjectionMoldingParameterType=6; Attributes=[]"},
    {"InjectionMoldingMessageParameter", "Description=''; UnitCategory=0; DataString=''; DataNumber=0"},
    // Solver studies
    {"SolverStudyBase", "Type=0; " + kSolverStudy},
    {"SolverStudySimulation", "Type=2; " + kSimulationStudy},
    {"SolverStudy", "Type=1; " + kSimulationStudy +
                        "; OptimizationObjective=ptr; ProcessConditions=ptr; PortTransitions=[]"},
    {"SolverStudyInjectionMolding", "Type=12; " + kSimulationStudy + "; PmxFile=kind 20"},
    // Problem definitions and study setup
    {"ProblemDefinitionStudyBase", "Type=0; " + kProblemDefinition},
    {"ProblemDefinitionStudy",
     "Type=1; " + kProblemDefinition +
         "; ShapeGenerationSetup={ShapeGenerationSetup}; VariationSpecification={VariationSpecification}; "
         "StudyOptimizationData={StudyOptimizationData}"},
    {"ProblemDefinitionStudySimulation", "Type=2; " + kProblemDefinition + "; " + kStudySetup +
                                             "; MeshSettingsVariables=ptr; VolumetricModels=[]"},
    {"ShapeGenerationSetup",
     kStudySetup +
         "; Transformations=[]; OptimizationObjectives=[]; ProcessesConditions=[]; PortTransitions=[]"},
    {"StudyOptimizationData", "InitialShapeVolume=0"},
    {"VariationSpecification",
     "GeometryVariations=[]; LoadVariations=[]; ConstraintVariations=[]; MaterialVariations=[]; "
     "OptimizationVariations=[]; ProcessConditionsVariations=[]; PortTransitionVariations=[]"},
    {"OptimizationVariation", "Name=''; Description=''; OptimizationObjectiveId=''"},
    {"ProcessConditionsVariation", "Name=''; Description=''; ProcessConditionsId=''"},
    // Project classes
    {"ProjectBase", "Type=0; " + kProject},
    {"Project", "Type=1; " + kProject},
    {"ProjectSimulation", "Type=2; " + kProject},
};

// The text is taken by value, so the change is made to a copy and the class name in kGolden keeps
// its spelling for the later comparison.
std::string lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, and a plain char may be
  // negative; the detour over unsigned char rules that out.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Each row goes through the factory once: the object made for the name is turned into a list by
// describe(), the row into another by split(), and the two are compared item by item. A mismatch
// of one value is reported and the loop goes on; a missing class or a different number of
// properties ends the test, so later rows are then not looked at.
TEST(StudiesSchemaTest, EveryClassStartsWithItsTypeCodesAndDefaults) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(g.className);
    // The lower-case name has to find the class, while loadEntry() further down passes the stored
    // spelling with its capitals; between them the tests use the factory with both.
    std::shared_ptr<TrevalonUniqueObject> object = createObject(lower(g.className));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->typeName(), g.className);
    EXPECT_EQ(object->state(), New);
    // describe() leaves the id out, so this is the place where a new object is checked to have
    // one.
    EXPECT_FALSE(object->id().isUndefined());
    const std::vector<std::string> expected = split(g.properties);
    const std::vector<std::string> actual = describe(*object);
    // The loop below indexes the actual list by positions of the expected one, so equal sizes are
    // a precondition and the check has to be fatal. On failure the full actual list is printed,
    // which shows what was added or lost.
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (size_t i = 0; i < expected.size(); ++i) {
      // A row item ending in "=*" has only its key compared. For "FrequencyRangeUpper=*" the
      // actual item is cut after its "=" at index 19, which leaves the 20 characters
      // "FrequencyRangeUpper=", and the expected item loses its last character, which leaves the
      // same. The size test keeps the subtraction from wrapping round on a shorter item and
      // requires a key before the mark.
      if (expected[i].size() > 2 && expected[i].substr(expected[i].size() - 2) == "=*") {
        EXPECT_EQ(actual[i].substr(0, actual[i].find('=') + 1),
                  expected[i].substr(0, expected[i].size() - 1));
      } else {
        EXPECT_EQ(actual[i], expected[i]);
      }
    }
  }
}

// These are the two members whose rows carry a star, so their start value is checked here. isnan
// is needed because NaN equals nothing, not even another NaN, and EXPECT_EQ would fail on the
// right value.
TEST(StudiesSchemaTest, ModalFrequencyBoundsStartAsNaN) {
  ModalFrequencies modal;
  EXPECT_TRUE(std::isnan(modal.getFrequencyRangeUpper()));
  EXPECT_TRUE(std::isnan(modal.getFrequencyRangeLower()));
}

// The base classes of the families can be built with a code, with or without a type name in front.
// The checks hold the two apart: the code is stored as given, whereas the name never changes what
// typeName() returns.
TEST(StudiesSchemaTest, FamilyBasesStoreTheCodeTheyAreGiven) {
  EXPECT_EQ(SolverParameterBase(SolverParameterType::MaterialId).getType(), 14);
  // The code 4 belongs to no class in kGolden and the name to none at all, yet both are accepted:
  // the object stays a SolverParameterBase by its C++ type.
  EXPECT_EQ(SolverParameterBase("SolverParameterX", 4).typeName(), "SolverParameterBase");
  EXPECT_EQ(ProcessConditionsBase(ProcessConditionsType::Milling).getType(), 3);

  // The attribute type of a family stays its own whatever code the family stores.
  SimulationParameterBase parameter(SimulationParameterType::ShapeOptimizationSymmetryPlanes);
  // Such an object carries two codes. Here the family's code is 16, while the attribute type stays
  // the 7 that the simulation parameter rows of kGolden start with.
  EXPECT_EQ(parameter.getSimulationParameterType(), 16);
  EXPECT_EQ(parameter.getType(), AttributeType::SimulationParameter);
  InjectionMoldingParameterBase moulding("Whatever", InjectionMoldingParameterType::Tset);
  EXPECT_EQ(moulding.getInjectionMoldingParameterType(), 3);
  EXPECT_EQ(moulding.getType(), AttributeType::InjectionMoldingParameter);
  EXPECT_EQ(moulding.typeName(), "InjectionMoldingParameterBase");

  // Given the name and the code of a more special study, the object still reports the class it was
  // built as. Code that has to know the real class must not go by getType(), since 12 is found
  // here on a plain SolverStudySimulation.
  SolverStudySimulation study("SolverStudyInjectionMolding", SimulationType::InjectionMolding);
  EXPECT_EQ(study.getType(), 12);
  EXPECT_EQ(study.typeName(), "SolverStudySimulation");
  EXPECT_EQ(study.getStatus(), SolverStudyStatusType::Created);
  // One enumeration, SimulationType, supplies the codes of solver studies, problem definitions and
  // projects alike, so a renumbering there reaches all three families.
  EXPECT_EQ(SolverStudySimulation(SimulationType::Modal).getType(), 4);
  EXPECT_EQ(ProblemDefinitionStudySimulation(SimulationType::Buckling).getType(), 8);
  ProblemDefinitionStudySimulation named("Named", SimulationType::Thermal);
  EXPECT_EQ(named.getType(), 6);
  EXPECT_EQ(named.typeName(), "ProblemDefinitionStudySimulation");
  EXPECT_EQ(ProjectBase(SimulationType::Simulation).getType(), 2);
}

// The three parts are members of the study and not shared objects, yet each has an id of its own.
// A copy is the same object in terms of identity: it takes over the study's id and those of its
// parts instead of making new ones, so original and copy cannot be told apart by id.
TEST(StudiesSchemaTest, EmbeddedPartsOfAShapeGenerationStudyKeepTheirIdsThroughACopy) {
  ProblemDefinitionStudy study;
  const std::vector<std::string> ids = {study.id().str(), study.getShapeGenerationSetup().id().str(),
                                        study.getVariationSpecification().id().str(),
                                        study.getStudyOptimizationData().id().str()};
  // Compares each pair once, six comparisons for the four ids. Equal ids within one study would
  // make the checks on the copy below meaningless, because a mix-up of parts could not be seen.
  for (size_t i = 0; i < ids.size(); ++i) {
    for (size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]);
  }
  ProblemDefinitionStudy copy(study);
  EXPECT_EQ(copy.id().str(), ids[0]);
  EXPECT_EQ(copy.getShapeGenerationSetup().id().str(), ids[1]);
  EXPECT_EQ(copy.getVariationSpecification().id().str(), ids[2]);
  EXPECT_EQ(copy.getStudyOptimizationData().id().str(), ids[3]);
  EXPECT_TRUE(copy.equals(study, false, false));
}

// The order of the changes matters: the copies start equal, the name is changed and must make no
// difference, and only then is a second property changed that must. With the second change made
// first, the result for the name would say nothing.
TEST(StudiesSchemaTest, ComparisonIgnoresNamesOnlyAndClonesShareLimits) {
  OptimizationDisplacementLimit a;
  OptimizationDisplacementLimit b(a);
  b.setName("other");
  EXPECT_TRUE(a.equals(b, false, false));
  b.setDescription("other");
  EXPECT_FALSE(a.equals(b, false, false));

  // The same rule in another family: a new name leaves two parameter sets equal, a different
  // TsetSubId does not.
  Tset set;
  Tset other(set);
  other.setName("renamed");
  EXPECT_TRUE(set.equals(other, false, false));
  other.setTsetSubId(2);
  EXPECT_FALSE(set.equals(other, false, false));

  OptimizationObjectiveMassTarget objective;
  ASSERT_EQ(objective.getOptimizationLimits().add(std::make_shared<OptimizationDisplacementLimit>()), 0);
  // clone() returns the base type, so the cast below also proves that the clone kept its real
  // class. The pointer from the cast owns nothing; it is valid only as long as clone lives.
  std::shared_ptr<TrevalonObject> clone = objective.clone();
  auto* copy = dynamic_cast<OptimizationObjectiveMassTarget*>(clone.get());
  ASSERT_NE(copy, nullptr);
  // at() yields a pointer, so equality here means one and the same limit object. A limit changed
  // through the clone is changed in the original too.
  EXPECT_EQ(copy->getOptimizationLimits().at(0), objective.getOptimizationLimits().at(0));
}

// A values array can change without its owner being told. The test follows one pattern: save the
// owner, set the array to not loaded, add a value, and ask the owner. Each array gets an owner
// that is still unmodified, since an earlier change would make the answer true by itself.
TEST(StudiesSchemaTest, ValuesArraysMakeTheirOwnerModified) {
  SolverParameterSectionDiameters diameters;
  diameters.markSaved();
  EXPECT_FALSE(diameters.isModified());
  diameters.getOuterDiametersAll().add(0.01);
  // Saving the array takes back the effect of the add above, so the owner counts as unmodified
  // again although its array now holds a value.
  diameters.getOuterDiametersAll().markSaved();
  EXPECT_FALSE(diameters.isModified());
  diameters.getOuterDiametersAll().setLoaded(false);
  diameters.getOuterDiametersAll().add(0.02);
  // isModified() says true while state() still says Saved. Adding to the array does not touch the
  // owner's own state; the change is found only by asking the array. Code that decides by state()
  // alone would miss it.
  EXPECT_TRUE(diameters.isModified());
  EXPECT_EQ(diameters.state(), Saved);

  // A subclass's test asks the arrays its base declares as well.
  TcodeEdit edit;
  edit.markSaved();
  edit.getValues().setLoaded(false);
  // Shows that setLoaded(false) is no change in itself, so the true result after the next line is
  // owed to the added value.
  EXPECT_FALSE(edit.isModified());
  edit.getValues().add(1.5);
  EXPECT_TRUE(edit.isModified());
  // A new object is needed, because edit already counts as modified and would answer true even if
  // the array of its own class were never asked.
  TcodeEdit bounds;
  bounds.markSaved();
  bounds.getMaximumValueGreaterThanEqualTo().setLoaded(false);
  bounds.getMaximumValueGreaterThanEqualTo().add(true);
  EXPECT_TRUE(bounds.isModified());

  RequestedResults requested;
  requested.markSaved();
  requested.getResults().setLoaded(false);
  // The rule is not limited to numbers and bools: this array holds enumeration values.
  requested.getResults().add(MeshFieldType(1));
  EXPECT_TRUE(requested.isModified());

  // The RX9 summary asks its id array, not its objects array.
  SolutionStateVariablesRX9 summary;
  summary.markSaved();
  summary.getLocalStateVariables().setLoaded(false);
  summary.getLocalStateVariables().add(LocalStateVariableDisplacement());
  // This check has to come before the id array is touched. After that the summary is modified
  // anyway, and it could no longer be seen that the objects array had no effect.
  EXPECT_FALSE(summary.isModified());
  summary.getBucklingCriticalLoadCases().setLoaded(false);
  summary.getBucklingCriticalLoadCases().add(TrevalonUniqueId::create("case"));
  EXPECT_TRUE(summary.isModified());
}

// Each entry gives the text, whether it is accepted, and the value expected afterwards. Letter
// case does not matter, but the spelling does.
TEST(StudiesSchemaTest, EnumerationsParseTheirOwnNamesOnly) {
  // The accepted texts are the enumeration's names, which are not always class names: code 7 is
  // read from "SolverQuellinType", while the class with that code, SolverParameterQuellinAnalysis,
  // is no name here. Code that wants a type code from a class name cannot rely on this parse.
  expectParses<SolverParameterType>({{"RX9WorkflowType", true, 4},
                                     {"SolverQuellinType", true, 7},
                                     {"SolverParameterQuellinAnalysis", false, 0},
                                     {"sectiontype", true, 12}});
  expectParses<SolverQuellinOptimizationMethodType>({{"sera", true, 2}});
  expectParses<ResolutionType>({{"Specified", true, 2}});
  // Only the spelling with one l is a name; a file with "Cancelled" would not give status 4.
  expectParses<SolverStudyStatusType>({{"DONE", true, 3}, {"Canceled", true, 4}, {"Cancelled", false, 0}});
  expectParses<SimulationParameterType>(
      {{"preservetype", true, 13}, {"PreserveBoundary", false, 0}, {"ShellSettings", true, 17}});
  // A refused text is expected to give 1 here, not 0 as elsewhere: this enumeration has no name
  // for 0, its first value is NegativeVolume at 1, and a new ElementDeletionCriteria starts with 1
  // as well.
  expectParses<ElementDeletionCriteriaType>({{"PrincipalStrain", true, 4}, {"Nothing", false, 1}});
  // A name may also carry its enumeration in front, in the form
  // "OptimizationDisplacementType::Local".
  expectParses<OptimizationDisplacementType>(
      {{"GLOBAL", true, 1}, {"OptimizationDisplacementType::Local", true, 2}, {"Sideways", false, 0}});
  expectParses<ProcessConditionsMillingType>({{"twoaxis", true, 4}});
  expectParses<ProcessConditionsDieCastingDraftType>({{"UNDERCUTLENGTH", true, 3}});
  expectParses<InjectionMoldingProcessSettingType>({{"COOLINTERMEDIATERESULTSNUMBER", true, 10}});
  // Both texts lead to 0, once as a real value and once as a refusal. The value alone therefore
  // does not tell whether the parse succeeded; the result flag has to be asked.
  expectParses<CFDAnalysisStopCriterionType>({{"AllIterationsSolved", true, 0}, {"Undefined", false, 0}});
}

// The opposite direction to the parse test: a number is set and its name is asked for. Several
// cases use a value below the highest one, so the two answers cannot be mixed up unseen.
TEST(StudiesSchemaTest, EnumerationsNameTheirValuesAndKnowTheirHighest) {
  struct Case {
    // Held by the base type, so that one table and one loop can serve all the enumerations. Each
    // case has an object of its own, and no value set for one case is left over in the next.
    std::shared_ptr<TrevalonEnum> e;
    int32_t value;
    const char* name;
    // A property of the enumeration, not of the value set: Canceled and Unresolved, 4 and 6, both
    // expect 6.
    int highest;
  };
  const Case cases[] = {
      {std::make_shared<SolverParameterType>(), 15, "MaterialReductionOnly", 15},
      {std::make_shared<CFDAnalysisType>(), 2, "FlowAndTemperature", 2},
      {std::make_shared<ResolutionType>(), 1, "Factor", 2},
      {std::make_shared<SectionType>(), 2, "Tube", 2},
      {std::make_shared<SolverQuellinOptimizationMethodType>(), 3, "Hybrid", 3},
      {std::make_shared<InjectionMoldingAnalysisType>(), 2, "FillPackWarp", 2},
      {std::make_shared<BoundingBoxType>(), 1, "PreserveVoxelSize", 2},
      {std::make_shared<RX9WorkflowType>(), 4, "KOLT", 4},
      {std::make_shared<OptimizationDisplacementType>(), 2, "Local", 2},
      {std::make_shared<SolutionStateVariablesType>(), 2, "Fluid", 2},
      {std::make_shared<CFDAnalysisStopCriterionType>(), 6, "FlowFieldScalarsConverged", 6},
      {std::make_shared<ProcessConditionsType>(), 0, "None", 6},
      {std::make_shared<ProcessConditionsMillingType>(), 0, "TwoPointFiveAxis", 4},
      {std::make_shared<ProcessConditionsDieCastingDraftType>(), 2, "UndercutDepth", 3},
      {std::make_shared<ProcessConditionsDieCastingMaxThicknessType>(), 4, "SignedDistance", 4},
      {std::make_shared<SimulationParameterType>(), 13, "PreserveType", 17},
      {std::make_shared<SimulationParameterType>(), 18, "", 17},
      {std::make_shared<ElementDeletionCriteriaType>(), 0, "", 4},
      {std::make_shared<ElementDeletionCriteriaType>(), 1, "NegativeVolume", 4},
      {std::make_shared<DampingType>(), 1, "Rayleigh", 1},
      {std::make_shared<InjectionMoldingParameterType>(), 6, "VisualSurface", 6},
      {std::make_shared<InjectionMoldingProcessSettingType>(), 7, "FillInjectionFlowRate", 10},
      {std::make_shared<InjectionMoldingProfileType>(), 4, "FillSpeedVsStrokeProfile", 4},
      {std::make_shared<SolverStudyStatusType>(), 4, "Canceled", 6},
      {std::make_shared<SolverStudyStatusType>(), 6, "Unresolved", 6},
  };
  for (const Case& c : cases) {
    c.e->setValue(c.value);
    // A number without a name gives an empty text, not a null pointer or a failure: 18 is one past
    // the last simulation parameter, and 0 is unnamed among the deletion criteria. EXPECT_STREQ
    // compares the characters, where EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(c.e->toName(false), c.name) << c.value;
    EXPECT_EQ(c.e->highestValue(), c.highest) << c.name;
  }
}

// Loads one entry into a new object of its stored type.
template <typename T>
std::shared_ptr<T> loadEntry(TrevalonCache& cache, const std::string& text, TrevalonMessages& messages,
                             int32_t expectedCode = MessageCode::Ok) {
  // The object is made by the factory from the stored "type" and not as a T, just as when a
  // project is read. T may thus be a base class of what is stored, and the caller gets the real
  // object behind a pointer to that base.
  TrevalonJson entry(parseJson(text));
  std::shared_ptr<TrevalonUniqueObject> object = createObject(entry.value()["type"].asString());
  auto typed = std::dynamic_pointer_cast<T>(object);
  // A fatal assertion is not possible here, because it returns without a value and so works only
  // in functions that return void. A wrong or unknown type therefore comes back as null, and the
  // callers check for that with ASSERT_NE before they use the result.
  EXPECT_NE(typed, nullptr) << text;
  if (typed == nullptr) return typed;
  // An unexpected result code is reported together with the collected messages, but the object is
  // still returned, so the caller's own checks run as well.
  EXPECT_EQ(typed->load(cache, entry, messages, nullptr), expectedCode)
      << messages.toText(true, true, true, true);
  return typed;
}

// An entry has the last word over what the constructor set, but only for the members it names. The
// test takes entries of several families, some with a code that does not fit their class and some
// with no code at all.
TEST(StudiesSchemaTest, StoredCodesReplaceTheConstructorsAndMissingMembersKeepTheirDefaults) {
  // Nothing is put into the cache: each entry is passed to load() directly, and none of them has
  // relationships to follow.
  TrevalonCache cache("/project", StorageMode::SingleFile);
  TrevalonMessages messages;
  auto milling = loadEntry<ProcessConditionsMilling>(
      cache, R"({"type": "ProcessConditionsMilling", "id": "m1", "attributes": {"Type": "Cutting"}})",
      messages);
  ASSERT_NE(milling, nullptr);
  // The constructor sets 3 for milling, the entry says Cutting, and 4 is what remains. The class
  // is decided by "type" alone, so code and class may disagree after loading and neither is
  // adjusted to the other.
  EXPECT_EQ(milling->getType(), ProcessConditionsType::Cutting);
  EXPECT_EQ(milling->typeName(), "ProcessConditionsMilling");
  auto kept = loadEntry<ProcessConditionsMilling>(
      cache, R"({"type": "ProcessConditionsMilling", "id": "m2", "attributes": {"ToolDiameter": 6}})",
      messages);
  ASSERT_NE(kept, nullptr);
  // This entry has no "Type", so the constructor's code stays.
  EXPECT_EQ(kept->getType(), ProcessConditionsType::Milling);
  EXPECT_EQ(kept->getToolDiameter(), 6.0);

  auto quellin = loadEntry<SolverParameterBase>(
      cache,
      R"({"type": "SolverParameterQuellinAnalysis", "id": "q1", "attributes": {"Type": "RX9WorkflowType"}})",
      messages);
  ASSERT_NE(quellin, nullptr);
  // The name stands for 4, although a new object of this class starts with 7.
  EXPECT_EQ(quellin->getType(), SolverParameterType::RX9WorkflowType);

  auto limit = loadEntry<OptimizationDisplacementLimit>(cache, R"({"type": "OptimizationDisplacementLimit",
      "id": "l1", "attributes": {"HasMaximumX": false, "MaximumZ": 0.25, "DisplacementType": "Local"}})",
                                                        messages);
  ASSERT_NE(limit, nullptr);
  EXPECT_FALSE(limit->getHasMaximumX());
  EXPECT_TRUE(limit->getHasMaximumY());  // absent: the constructor's true stays
  EXPECT_EQ(limit->getMaximumZ(), 0.25);
  EXPECT_EQ(limit->getDisplacementType(), OptimizationDisplacementType::Local);
  // The entry holds no "Type", so the limit keeps the attribute type its constructor gave it.
  EXPECT_EQ(limit->getType(), AttributeType::OptimizationLimit);

  auto modal = loadEntry<ModalFrequencies>(cache, R"({"type": "ModalFrequencies", "id": "f1", "attributes":
      {"Type": "Load", "FrequencyRangeUpper": null, "NumberOfModes": 12, "IsNumberOfModesOn": true}})",
                                           messages);
  ASSERT_NE(modal, nullptr);
  // A JSON null must not turn into 0, which would be a real frequency bound. NaN is also the start
  // value, so the check does not tell whether null was read as NaN or passed over.
  EXPECT_TRUE(std::isnan(modal->getFrequencyRangeUpper()));
  EXPECT_EQ(modal->getNumberOfModes(), 12u);
  EXPECT_TRUE(modal->getIsNumberOfModesOn());
  EXPECT_EQ(modal->getType(), AttributeType::Load);  // the stored attribute type, not the family's
  EXPECT_EQ(modal->getSimulationParameterType(), SimulationParameterType::ModalFrequencies);
  // Codes that do not fit the class count as valid input: none of the loads above may have
  // reported an error.
  EXPECT_TRUE(messages.errors().empty());
}

// A name the enumeration does not know is neither an error nor replaced by a default. It gets a
// new number beyond the known ones, and an information message tells of it. The second entry is
// the counterpart, where the class name is a known name as well.
TEST(StudiesSchemaTest, UnknownCodeNamesAreKeptAndReported) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  TrevalonMessages messages;
  auto preserve = loadEntry<PreserveBoundary>(cache, R"({"type": "PreserveBoundary", "id": "p1", "attributes":
      {"SimulationParameterType": "PreserveBoundary"}})",
                                              messages);
  ASSERT_NE(preserve, nullptr);
  // 17 is the highest declared code, so a greater number can only be one given to the unknown
  // name. The exact number is left open on purpose, because nothing should depend on it.
  EXPECT_GT(preserve->getSimulationParameterType(), 17);
  // Only the number is passed on to this new enumeration object, and it still finds the text. The
  // unknown name is thus kept with the enumeration and not merely inside the loaded object.
  SimulationParameterType code(preserve->getSimulationParameterType());
  EXPECT_STREQ(code.toName(true), "PreserveBoundary");
  // Exactly one message is expected, and the count is taken before the second load, which uses the
  // same list. The check is fatal because the next lines read element 0.
  ASSERT_EQ(messages.infos().size(), 1u);
  EXPECT_EQ(messages.infos()[0].code(), 3);
  EXPECT_NE(messages.infos()[0].text().find("'PreserveBoundary'"), std::string::npos);

  auto planes = loadEntry<ShapeOptimizationSymmetryPlanes>(
      cache, R"({"type": "ShapeOptimizationSymmetryPlanes", "id": "s1", "attributes":
      {"SimulationParameterType": "ShapeOptimizationSymmetryPlanes"}})",
      messages);
  ASSERT_NE(planes, nullptr);
  // The 16 comes from the entry: a new object of this class starts with 0, as its row in kGolden
  // shows.
  EXPECT_EQ(planes->getSimulationParameterType(), 16);
}

// Free data may stand at two places in an entry, next to "attributes" or inside it. The first
// entry fills both with different content, which shows the order of precedence; the second has
// only the inner one, which is then used.
TEST(StudiesSchemaTest, FreeDataIsTakenFromTheEntryBeforeItsAttributes) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  TrevalonMessages messages;
  auto own = loadEntry<SolutionStateVariablesBase>(cache, R"({"type": "SolutionStateVariablesRX9", "id": "v1",
      "Data": {"from": "entry"}, "attributes": {"Type": "Fluid", "Data": {"from": "attributes"}}})",
                                                   messages);
  ASSERT_NE(own, nullptr);
  // With the order turned round this would read "attributes". The outer place wins for Data only:
  // Type is still taken from the inner object, as the next check shows.
  EXPECT_EQ(own->getData().value()["from"].asString(), "entry");
  EXPECT_EQ(own->getType(), SolutionStateVariablesType::Fluid);
  auto attributes = loadEntry<SolutionStateVariablesBase>(
      cache, R"({"type": "SolutionStateVariablesCFD", "id": "v2", "attributes": {"Data": [1, "two"]}})",
      messages);
  ASSERT_NE(attributes, nullptr);
  // Free data need not be an object; here it is an array of mixed values, and its second element
  // is read back.
  EXPECT_EQ(attributes->getData().value()[1].asString(), "two");
}

// A loaded object has to turn Modified through its setters, the counterpart to the arrays above,
// where only isModified() notices a change.
TEST(StudiesSchemaTest, SettersMarkALoadedObjectModified) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  TrevalonMessages messages;
  auto location = loadEntry<InjectionLocation>(
      cache, R"({"type": "InjectionLocation", "id": "i1", "attributes": {"MaterialId": "mat-1"}})", messages);
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->state(), Loaded);
  EXPECT_EQ(location->getMaterialId().str(), "mat-1");
  // The entry does not name the parameter set, so the id stays undefined, which is what the table
  // default checked at the end of this test refers to.
  EXPECT_TRUE(location->getMaterialTsetId().isUndefined());
  EXPECT_EQ(location->getInjectionMoldingParameterType(), InjectionMoldingParameterType::InjectionLocation);
  // The value set is the one already there. The object becomes Modified all the same, so a setter
  // does not compare old and new; a caller that wants to avoid a needless modification has to
  // compare beforehand.
  location->setMaterialTsetId(location->getMaterialTsetId());
  EXPECT_EQ(location->state(), Modified);

  // The one table default of these tables: the writer leaves out the undefined parameter set.
  const PropertyDescriptor* record = location->propertyTable().table;
  // The following checks go by position in the class's own table, so the first record has to be
  // the expected one. If a property is put in front, the test stops here and does not judge the
  // wrong record.
  ASSERT_STREQ(record->name, "MaterialTsetId");
  EXPECT_EQ(record->hasDefault, 1u);
  EXPECT_STREQ(record->defaultText, "TrevalonUniqueId::Undefined()");
  // The next record in the table is MaterialId. It has no default although it is an id too, so the
  // two ids of this class are not treated alike.
  EXPECT_EQ(record[1].hasDefault, 0u);
}

// A project root with one simulation problem definition whose study attributes, solvers and solver
// study are linked through relationships, as a project folder holds them.
TrevalonCache studyProject() {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  // The id is given twice, as the key in the cache and inside the text, and both have to match the
  // id used in the relationships that lead to the entry. The cache is captured by reference, so
  // the entries land in the object that is returned.
  auto add = [&cache](const std::string& id, const std::string& text) {
    cache.setObjectJson(id, parseJson(text));
  };
  // Relationship keys are in lower case here, while the property names in the tables have
  // capitals.
  add("root", R"({"type": "ProjectSimulation", "id": "root", "attributes": {"Type": "Simulation",
      "Name": "Bracket", "Version": "14.159.1"},
      "relationships": {"problemdefinitionstudies": {"data": [{"type": "ProblemDefinitionStudySimulation",
      "id": "pd"}]}}})");
  // The two keys "attributes " and "attributes" differ only in the trailing blank and are separate
  // members of the JSON object. Only the second one links "ignored", so that entry shows up in the
  // study if the keys are ever confused. Two ModalFrequencies are linked, with another attribute
  // in front of the second, so that a search by type has a choice to make.
  add("pd", R"({"type": "ProblemDefinitionStudySimulation", "id": "pd", "attributes": {"Type": "Modal",
      "Name": "Modes", "Description": "First modes"},
      "relationships": {
        "attributes ": {"data": [{"type": "ModalFrequencies", "id": "modal-1"},
                                 {"type": "AdaptiveMeshRefinementSettings", "id": "amr"},
                                 {"type": "LinearBuckling", "id": "buckling"},
                                 {"type": "ModalFrequencies", "id": "modal-2"},
                                 {"type": "InjectionLocation", "id": "gate"}]},
        "attributes": {"data": [{"type": "LinearStaticStress", "id": "ignored"}]},
        "solutionparameters": {"data": [{"type": "Solver", "id": "solver"}, {"type": "SolverCFD", "id": "cfd"}]},
        "solverstudies": {"data": [{"type": "SolverStudySimulation", "id": "ss"}]}}})");
  add("modal-1",
      R"({"type": "ModalFrequencies", "id": "modal-1", "attributes": {"Type": "SimulationParameter",
      "SimulationParameterType": "ModalFrequencies", "IsNumberOfModesOn": true, "NumberOfModes": 8,
      "FrequencyRangeUpper": null, "FrequencyRangeLower": 1.5}})");
  // The 99 is a marker: it appears in the test below only if the search takes the later of the
  // two.
  add("modal-2", R"({"type": "ModalFrequencies", "id": "modal-2", "attributes": {"NumberOfModes": 99}})");
  add("amr", R"({"type": "AdaptiveMeshRefinementSettings", "id": "amr", "attributes": {
      "MaxNumberOfMeshRefinements": 4, "AdaptiveMeshRefinementThreshold": 0.02, "RefinementThreshold": 0.5,
      "GlobalRefinement": true, "Mode": 2}})");
  add("buckling", R"({"type": "LinearBuckling", "id": "buckling", "attributes": {"NumberOfModes": 3}})");
  add("gate", R"({"type": "InjectionLocation", "id": "gate", "attributes": {"MaterialId": "mat-1"}})");
  // The entry exists in the cache, so its absence from the loaded study cannot be explained by a
  // link that leads nowhere.
  add("ignored", R"({"type": "LinearStaticStress", "id": "ignored", "attributes": {}})");
  add("solver", R"({"type": "Solver", "id": "solver", "attributes": {"Name": "generic"},
      "relationships": {"solverparameters": {"data": [{"type": "SolverParameterResolution", "id": "res"},
                                                      {"type": "SolverParameterNumberOfIterations", "id": "it"}]}}})");
  add("res", R"({"type": "SolverParameterResolution", "id": "res", "attributes": {"Type": "Resolution",
      "Resolution": 0.5, "ResolutionType": "Specified"}})");
  // "Type" is left out on purpose here, unlike in the entry above, to test that the class's own
  // code remains.
  add("it",
      R"({"type": "SolverParameterNumberOfIterations", "id": "it", "attributes": {"NumberOfIterations": 40}})");
  // GPU is given the opposite of its default of true, so a value that was not read would be
  // noticed; the bounding box members are left out to test their defaults.
  add("cfd", R"({"type": "SolverCFD", "id": "cfd", "attributes": {"GPU": false}})");
  add("ss", R"({"type": "SolverStudySimulation", "id": "ss", "attributes": {"Type": "Simulation",
      "Status": "Done", "ErrorMessage": ""}})");
  return cache;
}

// Only the root entry is handed to load(); everything else is reached by following the
// relationships through the cache, down to the parameters of a solver. The test then goes through
// the loaded tree level by level and at the end adds a solver study, as happens after a solve.
TEST(StudiesSchemaTest, AStudyLoadsWithItsAttributesSolversAndSolverStudy) {
  TrevalonCache cache = studyProject();
  TrevalonJson entry;
  ASSERT_EQ(cache.getObjectJson("root", entry), MessageCode::Ok);
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_EQ(project.load(cache, entry, messages, nullptr), MessageCode::Ok)
      << messages.toText(true, true, true, true);
  EXPECT_EQ(project.getName(), "Bracket");
  ASSERT_EQ(project.getProblemDefinitionStudies().size(), 1u);
  // The array hands out a pointer to the base class and keeps the object itself. The pointer owns
  // nothing, so it must not be used after the project has gone or the study has been taken out.
  auto* study = dynamic_cast<ProblemDefinitionStudySimulation*>(project.getProblemDefinitionStudies().at(0));
  ASSERT_NE(study, nullptr);
  // The stored code Modal, 4, replaces the 2 that the class starts with.
  EXPECT_EQ(study->getType(), SimulationType::Modal);
  EXPECT_EQ(study->getDescription(), "First modes");

  // Only the key with the blank fills the study attributes.
  const TrevalonObjectsArray<Attribute>& attributes = study->getAttributes();
  // Five links stand under the key with the blank and one under the key without it. A count of six
  // would mean that both were read.
  ASSERT_EQ(attributes.size(), 5u);
  auto modal = attributes.firstOfType<ModalFrequencies>();
  ASSERT_NE(modal, nullptr);
  // Of the two ModalFrequencies the search returns the one linked first, so the order of the links
  // in the file matters and has to be kept.
  EXPECT_EQ(modal->id().str(), "modal-1");
  EXPECT_EQ(modal->getNumberOfModes(), 8u);
  EXPECT_TRUE(std::isnan(modal->getFrequencyRangeUpper()));
  EXPECT_EQ(modal->getFrequencyRangeLower(), 1.5);
  auto refinement = attributes.firstOfType<AdaptiveMeshRefinementSettings>();
  ASSERT_NE(refinement, nullptr);
  EXPECT_EQ(refinement->getMaxNumberOfMeshRefinements(), 4u);
  EXPECT_EQ(refinement->getAdaptiveMeshRefinementThreshold(), 0.02);
  EXPECT_EQ(refinement->getRefinementThreshold(), 0.5);
  EXPECT_TRUE(refinement->getGlobalRefinement());
  EXPECT_EQ(refinement->getMode(), 2u);
  auto buckling = attributes.firstOfType<LinearBuckling>();
  ASSERT_NE(buckling, nullptr);
  EXPECT_EQ(buckling->getNumberOfModes(), 3u);
  auto gate = attributes.firstOfType<InjectionLocation>();
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->getMaterialId().str(), "mat-1");
  // firstOfType() gives null when no element has the type, so a caller has to test the result
  // before using it.
  EXPECT_EQ(attributes.firstOfType<LinearStaticStress>(), nullptr);

  ASSERT_EQ(study->getSolutionParameters().size(), 2u);
  auto generic = study->getSolutionParameters().firstOfType<Solver>();
  ASSERT_NE(generic, nullptr);
  // These links are one level further down, in the solver's own entry, which shows that loading
  // goes on through each linked object.
  ASSERT_EQ(generic->getSolverParameters().size(), 2u);
  auto resolution = generic->getSolverParameters().firstOfType<SolverParameterResolution>();
  ASSERT_NE(resolution, nullptr);
  EXPECT_EQ(resolution->getResolution(), 0.5);
  EXPECT_EQ(resolution->getResolutionType(), ResolutionType::Specified);
  auto iterations = generic->getSolverParameters().firstOfType<SolverParameterNumberOfIterations>();
  ASSERT_NE(iterations, nullptr);
  EXPECT_EQ(iterations->getNumberOfIterations(), 40);
  EXPECT_EQ(iterations->getType(), SolverParameterType::NumberOfIterations);  // absent: the class's own
  auto cfd = study->getSolutionParameters().firstOfType<SolverCFD>();
  ASSERT_NE(cfd, nullptr);
  EXPECT_FALSE(cfd->getGPU());
  // The entry names only GPU, so the bounding box keeps the constructor's minimum of 10.
  EXPECT_EQ(cfd->getBoundingBoxMin(), 10);

  ASSERT_EQ(study->getSolverStudies().size(), 1u);
  auto solverStudy = study->getSolverStudies().firstOfType<SolverStudySimulation>();
  ASSERT_NE(solverStudy, nullptr);
  EXPECT_EQ(solverStudy->getStatus(), SolverStudyStatusType::Done);
  // The state is set on linked objects too and not only on the one load() was called for.
  EXPECT_EQ(solverStudy->state(), Loaded);

  // A new solver study, named after the study, is added and its outcome set.
  SolverStudySimulation added;
  added.setName(study->getName());
  added.setDescription(study->getDescription());
  added.setStatus(SolverStudyStatusType::Failed);
  added.setErrorMessage("no mesh");
  EXPECT_EQ(added.state(), New);
  // One solver study is already there, so the new one gets index 1, which add() returns. Its
  // values are set before the add because the checks below read the element held by the array, not
  // the local object.
  ASSERT_EQ(study->getSolverStudies().add(added), 1);
  // The array itself counts as modified after the add, so the addition can be noticed without
  // looking at its elements.
  EXPECT_EQ(study->getSolverStudies().state(), Modified);
  auto* stored = dynamic_cast<SolverStudySimulation*>(study->getSolverStudies().at(1));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->getStatus(), SolverStudyStatusType::Failed);
  EXPECT_EQ(stored->getName(), "Modes");
  EXPECT_TRUE(messages.errors().empty());
}

// The array is declared for the base class Tcode, but its elements are built from the type named
// in each link, so an edited parameter keeps the members that only TcodeEdit has.
TEST(StudiesSchemaTest, ParameterSetsLoadEachCodedParameterByItsStoredClass) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  cache.setObjectJson("set",
                      parseJson(R"({"type": "Tset", "id": "set", "attributes": {"TsetId": 7, "TsetSubId": 2},
      "relationships": {"tcodes": {"data": [{"type": "Tcode", "id": "c1"}, {"type": "TcodeEdit", "id": "c2"}]}}})"));
  cache.setObjectJson("c1", parseJson(R"({"type": "Tcode", "id": "c1", "attributes": {"TcodeId": 10100}})"));
  cache.setObjectJson("c2",
                      parseJson(R"({"type": "TcodeEdit", "id": "c2", "attributes": {"Name": "Melt"}})"));
  TrevalonMessages messages;
  // The set's entry is passed as text; c1 and c2 stand in it only as type and id, and their
  // attributes come from the cache entries above. These have to be put in before the load.
  auto set =
      loadEntry<Tset>(cache, R"({"type": "Tset", "id": "set", "attributes": {"TsetId": 7, "TsetSubId": 2},
      "relationships": {"tcodes": {"data": [{"type": "Tcode", "id": "c1"}, {"type": "TcodeEdit", "id": "c2"}]}}})",
                      messages);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->getTsetSubId(), 2u);
  ASSERT_EQ(set->getTcodes().size(), 2u);
  EXPECT_EQ(set->getTcodes().at(0)->typeName(), "Tcode");
  EXPECT_EQ(set->getTcodes().at(0)->getTcodeId(), 10100u);
  // The cast succeeds only if the second element was built as a TcodeEdit. Built as a plain Tcode
  // it would have no place for the name "Melt".
  auto* edit = dynamic_cast<TcodeEdit*>(set->getTcodes().at(1));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->getName(), "Melt");
  // Both classes share the family code for a coded parameter, so this code does not tell a Tcode
  // from a TcodeEdit; the class has to be asked, as the cast above does.
  EXPECT_EQ(edit->getInjectionMoldingParameterType(), InjectionMoldingParameterType::Tcode);
}

}  // namespace
}  // namespace TrevalonDataModel
