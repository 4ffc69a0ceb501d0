// The generated study attributes: loads, constraints, contacts, connectors, point masses,
// temperatures, vents, port transitions, materials and material behaviours. New objects made by the
// type factory against the documented tables (keys in order, defaults, element types, type codes),
// the enumerations, copies that share their pointed-to parts, and reading from JSON entries.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/persistence/ExternalFile.h"
#include "datamodel/persistence/TrevalonArray.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/schema/common/Attribute.h"
#include "datamodel/schema/common/AttributeType.h"
#include "datamodel/schema/common/PairFloat64.h"
#include "datamodel/schema/geometry/GeometryAssignment.h"
#include "datamodel/schema/geometry/GeometryIdealizationBase.h"
#include "datamodel/schema/loads/AngularAcceleration.h"
#include "datamodel/schema/loads/AngularVelocity.h"
#include "datamodel/schema/loads/BearingLoad.h"
#include "datamodel/schema/loads/BoltConnector.h"
#include "datamodel/schema/loads/BoltConnectorPreloadType.h"
#include "datamodel/schema/loads/BoltConnectorType.h"
#include "datamodel/schema/loads/Constraint.h"
#include "datamodel/schema/loads/ConstraintBase.h"
#include "datamodel/schema/loads/ConstraintDOFType.h"
#include "datamodel/schema/loads/ConstraintType.h"
#include "datamodel/schema/loads/Contact.h"
#include "datamodel/schema/loads/ContactPenetrationType.h"
#include "datamodel/schema/loads/ContactType.h"
#include "datamodel/schema/loads/ConvectionLoad.h"
#include "datamodel/schema/loads/CoordinateSystemType.h"
#include "datamodel/schema/loads/FlowVelocityLoad.h"
#include "datamodel/schema/loads/ForceLoad.h"
#include "datamodel/schema/loads/GravityLoad.h"
#include "datamodel/schema/loads/HeatPowerLoad.h"
#include "datamodel/schema/loads/HeatSink.h"
#include "datamodel/schema/loads/HeatSourceLoad.h"
#include "datamodel/schema/loads/HydrostaticPressureLoad.h"
#include "datamodel/schema/loads/InternalHeatLoad.h"
#include "datamodel/schema/loads/LinearAcceleration.h"
#include "datamodel/schema/loads/LinearVelocity.h"
#include "datamodel/schema/loads/LoadBase.h"
#include "datamodel/schema/loads/LoadType.h"
#include "datamodel/schema/loads/Material.h"
#include "datamodel/schema/loads/MaterialAppearance.h"
#include "datamodel/schema/loads/MaterialFluid.h"
#include "datamodel/schema/loads/MaterialFluidBehaviorBase.h"
#include "datamodel/schema/loads/MaterialFluidBehaviorIsotropic.h"
#include "datamodel/schema/loads/MaterialHardeningRuleType.h"
#include "datamodel/schema/loads/MaterialManufacturing.h"
#include "datamodel/schema/loads/MaterialMechanicalBehaviorBase.h"
#include "datamodel/schema/loads/MaterialPhysical.h"
#include "datamodel/schema/loads/MaterialPhysicalAdvancedBase.h"
#include "datamodel/schema/loads/MaterialPhysicalAdvancedIsotropicBase.h"
#include "datamodel/schema/loads/MaterialPhysicalHyperelasticExperimentalDataType.h"
#include "datamodel/schema/loads/MaterialPhysicalPlastic.h"
#include "datamodel/schema/loads/MaterialSpecificBase.h"
#include "datamodel/schema/loads/MaterialSpecificMetal.h"
#include "datamodel/schema/loads/MaterialTemperatureDependant.h"
#include "datamodel/schema/loads/MaterialTemperatureDependantBehaviorBase.h"
#include "datamodel/schema/loads/MaterialThermal.h"
#include "datamodel/schema/loads/MaterialThermalBehaviorBase.h"
#include "datamodel/schema/loads/MaterialYieldCriterionType.h"
#include "datamodel/schema/loads/MomentLoad.h"
#include "datamodel/schema/loads/PointMassType.h"
#include "datamodel/schema/loads/PortTransition.h"
#include "datamodel/schema/loads/PortTransitionType.h"
#include "datamodel/schema/loads/PrescribedDisplacementConstraint.h"
#include "datamodel/schema/loads/PrescribedRotationConstraint.h"
#include "datamodel/schema/loads/PrescribedRotationType.h"
#include "datamodel/schema/loads/PrescribedTranslationConstraint.h"
#include "datamodel/schema/loads/PrescribedTranslationType.h"
#include "datamodel/schema/loads/PressureLoad.h"
#include "datamodel/schema/loads/RadiationLoad.h"
#include "datamodel/schema/loads/RemoteConstraint.h"
#include "datamodel/schema/loads/RemoteForceLoad.h"
#include "datamodel/schema/loads/RemoteMomentLoad.h"
#include "datamodel/schema/loads/RigidBodyConnectorType.h"
#include "datamodel/schema/loads/TemperatureLoad.h"
#include "datamodel/schema/loads/TotalHeatGenerationLoad.h"
#include "datamodel/schema/loads/TransientForceLoad.h"
#include "datamodel/schema/loads/TransientPressureLoad.h"
#include "datamodel/schema/loads/VolumetricFlowSource.h"
#include "datamodel/schema/studies/ProcessConditionsType.h"
#include "tests/datamodel/JsonTestSupport.h"
#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

using orvtest::parseJson;

// std::to_chars without a precision writes the shortest text that reads back as the same double,
// so 9.809655 becomes "9.809655" and 0.002 becomes "0.002", where std::to_string would give
// "0.002000". The tables are compared as text, so every expected number must be written in this
// shortest form. A NaN comes out as "nan", which the bolt's table depends on.
std::string number(double value) {
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating null, so the returned end pointer has to bound the text.
  return std::string(text, result.ptr);
}

// An objects array as "objects<T>" and a values array as "values<V>", with "(empty)" or their size; a
// pointer as "ptr<T>" with "(set)"
// when it holds a pointee; T is found by trying the instances these tables use.
std::string describeContainer(TrevalonObject& member) {
// Tries one element class as an array and then as a pointer, and returns from the enclosing
// function on the first match. #T pastes the class name into the text, so an empty
// TrevalonObjectsArray<PairFloat64> gives "objects<PairFloat64>(empty)". A pointer that holds
// nothing gives the bare "ptr<T>", which is the form the rows for new objects expect.
#define ORV_TRY(T)                                                                   \
  if (auto* array = dynamic_cast<TrevalonObjectsArray<T>*>(&member))                 \
    return std::string("objects<" #T ">") +                                          \
           (array->empty() ? "(empty)" : "(" + std::to_string(array->size()) + ")"); \
  if (auto* pointer = dynamic_cast<TrevalonPtr<T>*>(&member))                        \
    return std::string("ptr<" #T ">") + (pointer->get() != nullptr ? "(set)" : "");
  // A property whose element class is not in this list falls through to the text at the end of the
  // function and then fails its table comparison. When a table gains a container of a new element
  // class, that class needs a line here as well as its include.
  ORV_TRY(PairFloat64)
  ORV_TRY(Attribute)
  ORV_TRY(GeometryAssignment)
  ORV_TRY(GeometryIdealizationBase)
  ORV_TRY(MaterialSpecificBase)
  ORV_TRY(MaterialAppearance)
  ORV_TRY(MaterialFluid)
  ORV_TRY(MaterialManufacturing)
  ORV_TRY(MaterialTemperatureDependant)
  ORV_TRY(MaterialPhysical)
  ORV_TRY(MaterialMechanicalBehaviorBase)
  ORV_TRY(MaterialThermalBehaviorBase)
  ORV_TRY(MaterialFluidBehaviorBase)
  ORV_TRY(MaterialTemperatureDependantBehaviorBase)
  ORV_TRY(MaterialPhysicalAdvancedBase)
#undef ORV_TRY
  if (auto* values = dynamic_cast<TrevalonArray<double>*>(&member))
    return std::string("values<double>") +
           (values->empty() ? "(empty)" : "(" + std::to_string(values->size()) + ")");
  if (auto* values = dynamic_cast<TrevalonArray<ProcessConditionsType>*>(&member))
    return std::string("values<ProcessConditionsType>") +
           (values->empty() ? "(empty)" : "(" + std::to_string(values->size()) + ")");
  // Returned as text instead of asserting, so the mismatch shows up in the caller's comparison,
  // next to the property's key and the class under test.
  return "container of an unexpected element class";
}

// One property of object as "Key=value": texts quoted, ids "nil" or their text, enumerations by
// name (a value without a name as #n), numbers shortest, embedded objects by class, containers by
// element class with "(empty)" or their size.
std::string describe(TrevalonObject& object, const PropertyDescriptor& record) {
  // Each memberOf call below resolves its member against this base, not against object directly,
  // so the descriptor and the base have to belong to the same object.
  TrevalonObject& base = *object.propertyBase();
  std::string text = std::string(record.name) + "=";
  // The member type decides how the value is read. The property kind is consulted for embedded
  // objects, because arrays, pointers, external files and plain parts all arrive as
  // MemberType::Object, and for the fallback text.
  switch (record.memberType) {
    case MemberType::Text:
      return text + "'" + record.memberOf<std::string>(base) + "'";
    case MemberType::UniqueId: {
      const TrevalonUniqueId& id = record.memberOf<TrevalonUniqueId>(base);
      return text + (id.isUndefined() ? "nil" : id.str());
    }
    case MemberType::Enum: {
      const TrevalonEnum& e = record.memberOf<TrevalonEnum>(base);
      // With false, toName gives an empty text for a value that has no documented name, even if a
      // name read from a newer file was kept for it. Such a value is printed by number: a
      // PrescribedTranslationType of 0 would read "#0", and one holding a kept unknown name "#4".
      const std::string name = e.toName(false);
      return text + (name.empty() ? "#" + std::to_string(e.value()) : name);
    }
    case MemberType::Bool:
      return text + (record.memberOf<bool>(base) ? "true" : "false");
    case MemberType::Int32:
      return text + std::to_string(record.memberOf<int32_t>(base));
    case MemberType::Double:
      return text + number(record.memberOf<double>(base));
    case MemberType::Object: {
      TrevalonObject& member = record.memberOf<TrevalonObject>(base);
      // Containers must be picked out before the plain case at the end, which would print the
      // container's own type name and lose the element class and the size.
      if (record.kind == PropertyKind::Array || record.kind == PropertyKind::ObjectPointer) {
        return text + describeContainer(member);
      }
      if (record.kind == PropertyKind::ExternalFile) {
        // A member that is marked as an external file but is of another class gives "?", so the
        // row fails with a visible text and no null pointer is followed.
        auto* file = dynamic_cast<ExternalFile*>(&member);
        return text + (file == nullptr              ? "?"
                       : file->sourceFile().empty() ? "ExternalFile(no source)"
                                                    : "ExternalFile");
      }
      // An embedded part is described by its class alone. A row with
      // "DirectionUnitVector=Vector3d" therefore says nothing about the components of the vector;
      // tests that care about them have to read them through the getters.
      return text + member.typeName();
    }
    default:
      // No expected row contains such a text, so a property of a member type not handled above
      // makes its table comparison fail and shows the number of its kind.
      return text + "kind " + std::to_string(static_cast<int>(record.kind));
  }
}

// The own properties of object, in table order.
std::vector<std::string> ownProperties(TrevalonObject& object) {
  std::vector<std::string> described;
  // A table is a plain array closed by an end record, and a class may have no table at all. In
  // both the null and the empty case the result is an empty list, which the rows with {} expect.
  // Base tables are not visited, so a row lists just what its own class adds.
  for (const PropertyDescriptor* r = object.propertyTable().table; r != nullptr && !r->isEnd(); ++r) {
    described.push_back(describe(object, *r));
  }
  return described;
}

// The type codes along object's whole chain: the attribute kind and the family codes.
std::string typeCodes(TrevalonObject& object) {
  std::vector<PropertyTableEntry> chain;
  // Walks from the object's class up to its root through the base getters. An entry without a base
  // getter is followed by an empty entry, which ends the loop after the root itself has been
  // visited. An entry that has no table but does have a base getter does not stop the walk.
  for (PropertyTableEntry entry = object.propertyTable();
       entry.table != nullptr || entry.baseGetter != nullptr;
       entry = entry.baseGetter ? entry.baseGetter() : PropertyTableEntry{}) {
    // Inserting at the front turns the walk around, so the root's codes come first. A ForceLoad
    // gives "Type=Load LoadType=Force", not the reverse.
    chain.insert(chain.begin(), entry);
  }
  std::string codes;
  for (const PropertyTableEntry& entry : chain) {
    for (const PropertyDescriptor* r = entry.table; r != nullptr && !r->isEnd(); ++r) {
      const std::string key = r->name;
      // Matches the exact keys wherever they occur in the chain. ContactType and ConnectorType are
      // not among them, so those settings appear in the own properties alone. An object without
      // such a key, such as a material part, gives an empty text.
      if (key == "Type" || key == "LoadType" || key == "ConstraintType") {
        codes += (codes.empty() ? "" : " ") + describe(object, *r);
      }
    }
  }
  return codes;
}

// One expected row for a class the factory can make: its exact type name, the class whose table
// its own table must chain to, the text typeCodes gives, and the text of its own properties. The
// properties are compared as a whole list, so a changed order, an extra key or another default
// fails the row.
struct ClassCase {
  const char* name;
  const char* base;
  const char* codes;
  std::vector<std::string> own;
};

const std::string kLoadBase[] = {"Name=''", "Description=''", "LoadCaseId=nil", "IsVariant=false"};

// Makes an object for each row through the type factory and compares it with the row. The function
// has to return void because ASSERT_NE leaves it with a plain return. If the factory does not know
// a class, the remaining rows are not checked, but the calling test carries on after the call.
void expectClasses(const std::vector<ClassCase>& cases) {
  for (const ClassCase& c : cases) {
    std::string lower = c.name;
    // The factory is asked for "heatsink" where the row says "HeatSink", which shows that the
    // lookup ignores case while typeName still answers with the exact spelling. The cast to
    // unsigned char is needed because std::tolower is undefined for negative char values.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::shared_ptr<TrevalonUniqueObject> object = createObject(lower);
    ASSERT_NE(object, nullptr) << c.name;
    EXPECT_EQ(object->typeName(), c.name);
    EXPECT_EQ(object->state(), New) << c.name;
    // A new object has its own id before anything is loaded into it.
    EXPECT_FALSE(object->id().isUndefined()) << c.name;
    EXPECT_EQ(typeCodes(*object), c.codes) << c.name;
    EXPECT_EQ(ownProperties(*object), c.own) << c.name;
    // The table chains to the documented base class's table.
    std::shared_ptr<TrevalonUniqueObject> base = createObject(c.base);
    // The getter is called without a null test, so each row has to name a class that has a base
    // table getter.
    const PropertyTableEntry baseEntry = object->propertyTable().baseGetter();
    if (base != nullptr) {
      // Compares addresses, not contents: the class must chain to the very table of its base, and
      // a table with equal records elsewhere would not do. Comparing the base's own getter as well
      // tells two bases apart even when neither has a table and both pointers are null.
      EXPECT_EQ(baseEntry.table, base->propertyTable().table) << c.name << " : " << c.base;
      EXPECT_EQ(baseEntry.baseGetter, base->propertyTable().baseGetter) << c.name << " : " << c.base;
    } else {
      // Reached when the factory makes no object for the base's name. The one base accepted here
      // is TrevalonUniqueObject, recognised by the address of its table getter, so a misspelt base
      // name in a row fails and does not slip through.
      EXPECT_EQ(std::string(c.base), "TrevalonUniqueObject") << c.name;
      EXPECT_EQ(object->propertyTable().baseGetter, &TrevalonUniqueObject::staticPropertyTable) << c.name;
    }
  }
}

// The attribute kind comes from Attribute's table and the load code from LoadBase's table, so each
// load shows both codes although its own row lists neither. A derived load changes the value of
// LoadType and adds no second property for it. This is why RemoteMomentLoad, two steps below
// LoadBase, still shows a single LoadType.
TEST(LoadsSchemaTest, NewLoadsHoldTheDocumentedTablesAndCodes) {
  // Shared by the loads that add a magnitude and a direction to LoadBase and nothing more:
  // FlowVelocityLoad, LinearAcceleration and MomentLoad.
  const std::vector<std::string> magnitudeDirection = {"Magnitude=0", "DirectionUnitVector=Vector3d"};
  const std::vector<std::string> axis = {"Magnitude=0", "DirectionUnitVector=Vector3d",
                                         "AxisLocation=Vector3d"};
  // LimitTarget carries no "(set)", so a new force load points to nothing. PerEntity starts as
  // true while ActAlongNormal starts as false, so these two defaults must not be treated alike.
  const std::vector<std::string> force = {"Magnitude=0", "DirectionUnitVector=Vector3d",
                                          "ActAlongNormal=false", "LimitTarget=ptr<GeometryIdealizationBase>",
                                          "PerEntity=true"};
  // The curve is all that a transient load adds. Its magnitude and direction belong to ForceLoad
  // or PressureLoad and are therefore not repeated in these rows.
  const std::vector<std::string> curve = {"MultiplierCurveData=objects<PairFloat64>(empty)"};
  // Keys are compared character by character. The blank before the equals sign in the
  // TotalHeatGenerationLoad row is part of the stored key, and removing it would make the row
  // fail. GravityLoad is the one load here whose magnitude does not start at 0.
  expectClasses({
      {"LoadBase",
       "Attribute",
       "Type=Load LoadType=Undefined",
       {"Name=''", "Description=''", "LoadCaseId=nil", "LoadType=Undefined", "IsVariant=false"}},
      {"AngularAcceleration", "LoadBase", "Type=Load LoadType=AngularAcceleration", axis},
      {"AngularVelocity", "LoadBase", "Type=Load LoadType=AngularVelocity", axis},
      {"BearingLoad",
       "LoadBase",
       "Type=Load LoadType=Bearing",
       {"Magnitude=0", "Angle=0", "DirectionUnitVector=Vector3d"}},
      {"ConvectionLoad",
       "LoadBase",
       "Type=Load LoadType=Convection",
       {"Convection=0", "AmbientTemperature=0"}},
      {"FlowVelocityLoad", "LoadBase", "Type=Load LoadType=FlowVelocity", magnitudeDirection},
      {"ForceLoad", "LoadBase", "Type=Load LoadType=Force", force},
      {"GravityLoad",
       "LoadBase",
       "Type=Load LoadType=Gravity",
       {"IsOn=false", "Magnitude=9.809655", "DirectionUnitVector=Vector3d"}},
      {"HeatSink",
       "LoadBase",
       "Type=Load LoadType=HeatSink",
       {"DirectionUnitVector=Vector3d", "FinGapSize=0", "Simplify=true"}},
      {"HeatSourceLoad", "LoadBase", "Type=Load LoadType=HeatSource", {"Heat=0"}},
      {"HydrostaticPressureLoad",
       "LoadBase",
       "Type=Load LoadType=HydrostaticPressure",
       {"FluidName=''", "FluidDensity=0", "Location=Point3d"}},
      {"InternalHeatLoad",
       "LoadBase",
       "Type=Load LoadType=InternalHeat",
       {"Heat=0", "TemperatureDependent=objects<PairFloat64>(empty)"}},
      {"LinearAcceleration", "LoadBase", "Type=Load LoadType=LinearAcceleration", magnitudeDirection},
      {"MomentLoad", "LoadBase", "Type=Load LoadType=Moment", magnitudeDirection},
      {"PressureLoad", "LoadBase", "Type=Load LoadType=Pressure", {"Magnitude=0"}},
      {"RadiationLoad",
       "LoadBase",
       "Type=Load LoadType=Radiation",
       {"Absorptivity=0", "Emissivity=0", "AmbientTemperature=0"}},
      {"RemoteForceLoad",
       "LoadBase",
       "Type=Load LoadType=RemoteForce",
       {"Magnitude=0", "DirectionUnitVector=Vector3d", "Position=Point3d"}},
      {"TemperatureLoad", "LoadBase", "Type=Load LoadType=Temperature", {"Temperature=0"}},
      {"TotalHeatGenerationLoad",
       "LoadBase",
       "Type=Load LoadType=TotalHeatGeneration",
       {"Magnitude =0", "TemperatureDependent=objects<PairFloat64>(empty)"}},
      {"VolumetricFlowSource",
       "LoadBase",
       "Type=Load LoadType=VolumetricFlowSource",
       {"FlowRate=0", "Simplify=true", "DirectionUnitVector=Vector3d"}},
      {"RemoteMomentLoad", "MomentLoad", "Type=Load LoadType=RemoteMoment", {"Position=Point3d"}},
      {"LinearVelocity", "LoadBase", "Type=Load LoadType=LinearVelocity", {"VelocityComponents=Vector3d"}},
      {"HeatPowerLoad", "LoadBase", "Type=Load LoadType=HeatPower", {"Magnitude=0"}},
      // The transient loads store their base class's code, not TransientForce or TransientPressure.
      {"TransientForceLoad", "ForceLoad", "Type=Load LoadType=Force", curve},
      {"TransientPressureLoad", "PressureLoad", "Type=Load LoadType=Pressure", curve},
  });
}

// The constraints form deeper chains than most loads. PrescribedTranslationConstraint adds its
// velocity, acceleration and curve to the displacement it inherits from
// PrescribedDisplacementConstraint, whereas PrescribedRotationConstraint sits directly on
// ConstraintBase and lists its angle itself. In ConstraintBase's table the code comes first, while
// LoadBase has its code after LoadCaseId, and the comparison keeps to each order.
TEST(LoadsSchemaTest, NewConstraintsHoldTheDocumentedTablesAndCodes) {
  // A new constraint leaves every direction Undefined, which is a value of its own beside Fixed
  // and Release. RemoteConstraint inherits these seven properties, so its own row holds just the
  // position.
  const std::vector<std::string> dofs = {"UX=Undefined",           "UY=Undefined", "UZ=Undefined",
                                         "RX=Undefined",           "RY=Undefined", "RZ=Undefined",
                                         "CoordinateSystem=Global"};
  expectClasses({
      {"ConstraintBase",
       "Attribute",
       "Type=Constraint ConstraintType=Undefined",
       {"ConstraintType=Undefined", "Name=''", "Description=''", "LoadCaseId=nil", "IsVariant=false"}},
      {"Constraint", "ConstraintBase", "Type=Constraint ConstraintType=Undefined", dofs},
      {"RemoteConstraint", "Constraint", "Type=Constraint ConstraintType=Remote", {"Position=Point3d"}},
      {"PrescribedDisplacementConstraint",
       "ConstraintBase",
       "Type=Constraint ConstraintType=Undefined",
       {"Displacement=Vector3d"}},
      {"PrescribedTranslationConstraint",
       "PrescribedDisplacementConstraint",
       "Type=Constraint ConstraintType=PrescribedTranslation",
       {"PrescribedTranslationType=Displacement", "Velocity=Vector3d", "Acceleration=Vector3d",
        "MultiplierCurveData=objects<PairFloat64>(empty)"}},
      {"PrescribedRotationConstraint",
       "ConstraintBase",
       "Type=Constraint ConstraintType=PrescribedRotation",
       {"PrescribedRotationType=Angle", "Angle=Vector3d", "RotationalVelocity=Vector3d",
        "RotationalAcceleration=Vector3d", "MultiplierCurveData=objects<PairFloat64>(empty)"}},
  });
}

TEST(LoadsSchemaTest, NewContactsConnectorsAndOtherAttributesHoldTheDocumentedTables) {
  // Temperature, CriticalComponentTemperature and Vent are attributes whose kind stays Undefined,
  // so their class cannot be told from the Type value. In the connector rows the kind of connector
  // is an own property and not part of the codes, which read just "Type=Connector".
  expectClasses({
      {"Contact",
       "Attribute",
       "Type=Contact",
       {"Name=''", "ContactType=Bonded", "PenetrationType=Symmetric",
        "PrimaryGeometryAssignments=GeometryAssignment", "SecondaryGeometryAssignments=GeometryAssignment",
        "Friction=0", "ActivationDistance=0", "CapTolerance=0", "UseMaxActivationDistance=false",
        "StiffnessScalingFactor=0", "MaxRadialActivationDistance=0", "MaxNormalActivationDistance=0",
        "MaxAllowablePenetrationDistance=0", "MaxPenetrationSurfaceOffset=0", "FrictionalStiffness=0",
        "ThermalConductance=0", "MaxAllowableAdjustmentRatio=0", "FractionOfMaxAllowablePenetration=0",
        "MaxAllowableSlip=0"}},
      {"ConnectorBase", "Attribute", "Type=Connector", {"Name=''", "Description=''"}},
      {"RigidBodyConnector",
       "ConnectorBase",
       "Type=Connector",
       {"ConnectorType=RigidBody", "GridPoint=GeometryAssignment",
        "Entities=objects<GeometryAssignment>(empty)", "UX=Undefined", "UY=Undefined", "UZ=Undefined",
        "RX=Undefined", "RY=Undefined", "RZ=Undefined"}},
      {"PointMass",
       "Attribute",
       "Type=PointMass",
       {"Mass=0", "Distance=Vector3d", "Bodies=objects<GeometryAssignment>(empty)", "Name=''",
        "PointMassType=Automatic"}},
      {"Temperature", "Attribute", "Type=Undefined", {"Temperature=0"}},
      {"CriticalComponentTemperature", "Attribute", "Type=Undefined", {"CriticalComponentTemperature=0"}},
      {"Vent", "Attribute", "Type=Undefined", {"PassRatio=0", "GapSize=0", "Simplify=true"}},
      // No attribute: its Type is its own setting.
      {"PortTransition", "TrevalonUniqueObject", "Type=Raw", {"Type=Raw"}},
  });

  // The bolt is checked outside expectClasses, property by property, so a failure names the one
  // key that differs instead of printing two lists of 21 texts. Its base table is not compared
  // here; its codes show that it is a connector attribute.
  std::shared_ptr<TrevalonUniqueObject> bolt = createObject("boltconnector");
  ASSERT_NE(bolt, nullptr);
  EXPECT_EQ(typeCodes(*bolt), "Type=Connector");
  std::vector<std::string> own = ownProperties(*bolt);
  // Comparing as text lets the NaN default of TorqueCoefficient match "nan", which a comparison of
  // the doubles would not. The washer heights and the thread length have defaults other than 0,
  // and Material is a plain text here, not a link to a Material object.
  const std::vector<std::string> documented = {"BoltHeadLocation=GeometryAssignment",
                                               "BoltType=WithNut",
                                               "BoltDiameter=0",
                                               "BoltLength=0",
                                               "HasHeadWasher=false",
                                               "HeadWasherHeight=0.002",
                                               "HeadWasherDiameter=0",
                                               "NutLocation=GeometryAssignment",
                                               "HasNutWasher=false",
                                               "NutWasherHeight=0.002",
                                               "NutWasherDiameter=0",
                                               "ThreadsLocation=GeometryAssignment",
                                               "ThreadLength=0.02",
                                               "PreloadType=Axial",
                                               "PreloadValue=0",
                                               "TorqueCoefficient=nan",
                                               "Material=''",
                                               "ElasticModulus=0",
                                               "PoissonRatio=0",
                                               "ThermalExpansionCoefficient=0",
                                               "Density=0"};
  // The sizes must agree before the loop, which uses own's size to index documented and would run
  // past its end if own were longer.
  ASSERT_EQ(own.size(), documented.size());
  for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i], documented[i]);
}

// A NaN is not equal to itself under ==, so a plain comparison of members would make every new
// bolt differ from its own copy. The test holds equals to treating two NaN values as equal.
TEST(LoadsSchemaTest, ANewBoltHasANaNTorqueCoefficientAndEqualsItsCopy) {
  BoltConnector bolt;
  EXPECT_TRUE(std::isnan(bolt.getTorqueCoefficient()));
  BoltConnector copy(bolt);
  EXPECT_TRUE(copy.equals(bolt, false, false));
}

TEST(LoadsSchemaTest, NewMaterialsAndTheirPartsHoldTheDocumentedTables) {
  // Mechanical and Thermal are embedded and exist in every new Material, so they show their class
  // name. The other parts are pointers and start empty. The parts are no attributes: they chain
  // straight to TrevalonUniqueObject and have no type codes, hence the empty texts.
  // StressFreeReferenceTemperature starts at -999, not at 0.
  expectClasses({
      {"Material",
       "Attribute",
       "Type=Material",
       {"Name=''", "Description=''", "Mechanical=MaterialMechanical", "Thermal=MaterialThermal",
        "Specific=ptr<MaterialSpecificBase>", "Appearance=ptr<MaterialAppearance>",
        "Fluid=ptr<MaterialFluid>", "EnglishName=''", "Manufacturing=ptr<MaterialManufacturing>",
        "TemperatureDependant=ptr<MaterialTemperatureDependant>", "Physical=ptr<MaterialPhysical>"}},
      {"MaterialMechanical", "TrevalonUniqueObject", "", {"Behavior=ptr<MaterialMechanicalBehaviorBase>"}},
      {"MaterialThermal",
       "TrevalonUniqueObject",
       "",
       {"ExpansionCoeficient=0", "TransmitsLight=true", "Behavior=ptr<MaterialThermalBehaviorBase>",
        "StressFreeReferenceTemperature=-999"}},
      {"MaterialAppearance",
       "TrevalonUniqueObject",
       "",
       {"LibraryId=''", "VesprinId=''", "ExternalAppearance=ExternalFile(no source)"}},
      {"MaterialFluid", "TrevalonUniqueObject", "", {"Behavior=ptr<MaterialFluidBehaviorBase>"}},
      {"MaterialManufacturing",
       "TrevalonUniqueObject",
       "",
       {"ProcessConditionsTypes=values<ProcessConditionsType>(empty)"}},
      {"MaterialTemperatureDependant",
       "TrevalonUniqueObject",
       "",
       {"Behavior=ptr<MaterialTemperatureDependantBehaviorBase>"}},
      {"MaterialPhysical",
       "TrevalonUniqueObject",
       "",
       {"Advanced=ptr<MaterialPhysicalAdvancedBase>", "AssetId=''", "LibraryId=''"}},
  });
}

TEST(LoadsSchemaTest, NewMaterialBehavioursHoldTheDocumentedTables) {
  // Appended to a key to give the text of an empty curve: "Density" becomes
  // "Density=objects<PairFloat64>(empty)".
  const std::string pairs = "=objects<PairFloat64>(empty)";
  // MaterialThermalBehaviorBase has no properties of its own, so the isotropic and the orthotropic
  // class each list these six in their own tables, after their conductivities. The insertions
  // below keep that order, which the comparison depends on.
  const std::vector<std::string> thermal = {"SpecificHeat=0", "Emissivity=0",   "Permeability=0",
                                            "Porosity=0",     "Reflectivity=0", "ElectricalResistivity=0"};
  std::vector<std::string> thermalIsotropic = {"ThermalConductivity=0"};
  thermalIsotropic.insert(thermalIsotropic.end(), thermal.begin(), thermal.end());
  std::vector<std::string> thermalOrthotropic = {"ThermalConductivityX=0", "ThermalConductivityY=0",
                                                 "ThermalConductivityZ=0"};
  thermalOrthotropic.insert(thermalOrthotropic.end(), thermal.begin(), thermal.end());
  // The elastoplastic and the plastic model share these four settings, but the bases above them
  // have no own properties. Each row must therefore carry them in full, after the one property in
  // which the two models differ: a modulus or a strain-stress curve.
  const std::vector<std::string> plasticSettings = {"HardeningRule=Isotropic", "YieldCriterion=VonMises",
                                                    "InitialYieldStress=0", "InternalFrictionAngle=0"};
  std::vector<std::string> elastoplastic = {"TangentModulus=0"};
  elastoplastic.insert(elastoplastic.end(), plasticSettings.begin(), plasticSettings.end());
  std::vector<std::string> plastic = {"StrainStressData" + pairs};
  plastic.insert(plastic.end(), plasticSettings.begin(), plasticSettings.end());
  // Rows with {} are bases that add no property, yet the factory makes objects of them too.
  // Because the class name and the base table are compared as well, such rows still check
  // something.
  expectClasses({
      {"MaterialMechanicalBehaviorBase", "TrevalonUniqueObject", "", {}},
      {"MaterialMechanicalBehaviorIsotropic",
       "MaterialMechanicalBehaviorBase",
       "",
       {"Density=0", "YoungModulus=0", "PoissonRatio=0", "ShearModulus=0"}},
      {"MaterialMechanicalBehaviorOrthotropic",
       "MaterialMechanicalBehaviorBase",
       "",
       {"Density=0", "YoungModulusX=0", "YoungModulusY=0", "YoungModulusZ=0", "PoissonRatioX=0",
        "PoissonRatioY=0", "PoissonRatioZ=0", "ShearModulusX=0", "ShearModulusY=0", "ShearModulusZ=0"}},
      {"MaterialThermalBehaviorBase", "TrevalonUniqueObject", "", {}},
      {"MaterialThermalBehaviorIsotropic", "MaterialThermalBehaviorBase", "", thermalIsotropic},
      {"MaterialThermalBehaviorOrthotropic", "MaterialThermalBehaviorBase", "", thermalOrthotropic},
      {"MaterialFluidBehaviorBase", "TrevalonUniqueObject", "", {}},
      {"MaterialFluidBehaviorIsotropic",
       "MaterialFluidBehaviorBase",
       "",
       {"DynamicViscosity=0", "GasConstant=0", "DensityCorrelationCoefficients=values<double>(empty)"}},
      {"MaterialTemperatureDependantBehaviorBase", "TrevalonUniqueObject", "", {}},
      {"MaterialTemperatureDependantBehaviorIsotropic",
       "MaterialTemperatureDependantBehaviorBase",
       "",
       {"Density" + pairs, "SpecificHeat" + pairs, "ThermalConductivity" + pairs,
        "ThermalExpansionCoefficient" + pairs, "YoungModulus" + pairs, "PoissonRatio" + pairs,
        "YieldStrength" + pairs, "UltimateTensileStrength" + pairs, "ShearModulus" + pairs}},
      {"MaterialPhysicalAdvancedBase", "TrevalonUniqueObject", "", {}},
      {"MaterialPhysicalAdvancedIsotropicBase", "MaterialPhysicalAdvancedBase", "", {}},
      {"MaterialPhysicalElastic", "MaterialPhysicalAdvancedIsotropicBase", "", {"StrainStressData" + pairs}},
      {"MaterialPhysicalElastoplastic", "MaterialPhysicalAdvancedIsotropicBase", "", elastoplastic},
      {"MaterialPhysicalPlastic", "MaterialPhysicalAdvancedIsotropicBase", "", plastic},
      {"MaterialPhysicalHyperelastic",
       "MaterialPhysicalAdvancedBase",
       "",
       {"ExperimentalDataType=Constants", "ConstantA01=0", "ConstantA10=0", "ConstantD1=0",
        "IsSimpleTensionCompression=false", "SimpleTensionCompressionData" + pairs,
        "IsPureVolumetricCompression=false", "PureVolumetricCompressionData" + pairs, "IsSimpleShear=false",
        "SimpleShearData" + pairs, "IsPureShear=false", "PureShearData" + pairs, "IsEquibiaxialTensor=false",
        "EquibiaxialTensorData" + pairs}},
      {"MaterialSpecificBase", "TrevalonUniqueObject", "", {}},
      {"MaterialSpecificConcrete",
       "MaterialSpecificBase",
       "",
       {"Compression=0", "ShearStressModification=0", "Lightweight=true", "YieldStrength=0",
        "TensileStrength=0"}},
      {"MaterialSpecificMetal",
       "MaterialSpecificBase",
       "",
       {"YieldStrength=0", "TensileStrength=0", "ThermallyTreated=true"}},
      {"MaterialSpecificThermoplastic",
       "MaterialSpecificBase",
       "",
       {"Attributes=objects<Attribute>(empty)", "MinimumMoldTemperature=0", "MaximumMoldTemperature=0",
        "RecommendedMoldTemperature=0", "MinimumMeltTemperature=0", "MaximumMeltTemperature=0",
        "RecommendedMeltTemperature=0", "EnergyIndicator=0", "FillingQuality=0", "PackingQuality=0",
        "WarpageQuality=0", "FamilyName=''", "GradeCode=''", "Supplier=''", "Structure=''", "Manufacturer=''",
        "TradeName=''", "FamilyAbbreviation=''", "Filler=''"}},
  });
}

TEST(LoadsSchemaTest, FamilyBasesStoreTheCodeTheyAreGivenAndTheirAttributeKind) {
  // TransientForce is written by name here and checked as 21 below, so a renumbering of the
  // constants would be noticed. These numbers also appear in the enumeration and fixture tests,
  // which have to change together with them.
  LoadBase load(LoadType::TransientForce);
  EXPECT_EQ(load.getLoadType(), 21);
  EXPECT_EQ(load.getType(), AttributeType::Load);
  EXPECT_EQ(load.typeName(), "LoadBase");
  // The name passed to the constructor does not become the type name: the object still answers
  // "LoadBase", while the code given with it is stored.
  LoadBase named("SomeLoad", 24);
  EXPECT_EQ(named.getLoadType(), 24);
  EXPECT_EQ(named.typeName(), "LoadBase");

  // Pin is a code that none of the constraint classes in the table above starts with, so
  // ConstraintBase cannot have taken it from a default.
  ConstraintBase constraint(ConstraintType::Pin);
  EXPECT_EQ(constraint.getConstraintType(), 3);
  EXPECT_EQ(constraint.getType(), AttributeType::Constraint);
}

// The classes that take a code of their family instead of their own: LoadBase and every load that
// stores a code of its own; ConstraintBase and the two constraints that store its code 0. The loads and
// constraints whose constructors pass a code of their own to their base take none.
template <typename C>
concept TakesACode = std::is_constructible_v<C, const char*, int32_t> &&
    std::is_constructible_v<C, int32_t> && !std::is_convertible_v<int32_t, C>;
// Checked while compiling, so a constructor that disappears breaks the build before any test runs.
// The concept also asks that the constructor from a bare code be explicit: an int32_t must not
// turn into a load unnoticed, for instance when passed as an argument.
static_assert(TakesACode<LoadBase> && TakesACode<AngularAcceleration> && TakesACode<AngularVelocity> &&
              TakesACode<BearingLoad> && TakesACode<ConvectionLoad> && TakesACode<FlowVelocityLoad> &&
              TakesACode<ForceLoad> && TakesACode<GravityLoad> && TakesACode<HeatPowerLoad> &&
              TakesACode<HeatSink> && TakesACode<HeatSourceLoad> && TakesACode<HydrostaticPressureLoad> &&
              TakesACode<InternalHeatLoad> && TakesACode<LinearAcceleration> && TakesACode<LinearVelocity> &&
              TakesACode<MomentLoad> && TakesACode<PressureLoad> && TakesACode<RadiationLoad> &&
              TakesACode<RemoteForceLoad> && TakesACode<RemoteMomentLoad> && TakesACode<TemperatureLoad> &&
              TakesACode<TotalHeatGenerationLoad> && TakesACode<VolumetricFlowSource>);
// The same demands for the constraint family. PrescribedDisplacementConstraint belongs here
// because it passes no code of its own and stays Undefined when new.
static_assert(TakesACode<ConstraintBase> && TakesACode<Constraint> &&
              TakesACode<PrescribedDisplacementConstraint>);
// The concept is not met as soon as one of its conditions fails, so these classes must not offer
// both constructors with the explicit form. Each of them has a base that does take a code, and
// that ability is not passed on to them.
static_assert(!TakesACode<TransientForceLoad> && !TakesACode<TransientPressureLoad> &&
              !TakesACode<RemoteConstraint> && !TakesACode<PrescribedTranslationConstraint> &&
              !TakesACode<PrescribedRotationConstraint>);

// C made from a code alone and from a class name and a code stores that code and keeps its type name and
// its attribute kind.
template <typename C, typename Family>
void expectTakesCode(const char* name, int32_t (Family::*code)() const, int32_t attributeKind) {
  // A code outside the enumeration must come back unchanged: 1000 is not cut down to the highest
  // value or turned into 0. Code points to a member of the family base, so C has to derive from
  // Family. The parentheses around the member access are needed because the call would otherwise
  // bind first.
  const C fromCode(1000);  // no class stores it
  EXPECT_EQ((fromCode.*code)(), 1000) << name;
  EXPECT_EQ(fromCode.getType(), attributeKind) << name;
  EXPECT_EQ(fromCode.typeName(), name);
  // The second constructor gets a name that is no class and a code both families know, 3, which is
  // Bearing for loads and Pin for constraints. The stored code is the one given, while the type
  // name stays that of C.
  const C named("Elsewhere", 3);
  EXPECT_EQ((named.*code)(), 3) << name;
  EXPECT_EQ(named.getType(), attributeKind) << name;
  EXPECT_EQ(named.typeName(), name);
}

TEST(LoadsSchemaTest, LoadsAndConstraintsMadeFromACodeStoreIt) {
  // Covers the same 23 loads and three constraints as the static assertions above: those show that
  // the constructors exist, this shows what they store. A class that starts to take a code belongs
  // in both lists.
  expectTakesCode<LoadBase>("LoadBase", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<AngularAcceleration>("AngularAcceleration", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<AngularVelocity>("AngularVelocity", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<BearingLoad>("BearingLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<ConvectionLoad>("ConvectionLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<FlowVelocityLoad>("FlowVelocityLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<ForceLoad>("ForceLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<GravityLoad>("GravityLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<HeatPowerLoad>("HeatPowerLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<HeatSink>("HeatSink", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<HeatSourceLoad>("HeatSourceLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<HydrostaticPressureLoad>("HydrostaticPressureLoad", &LoadBase::getLoadType,
                                           AttributeType::Load);
  expectTakesCode<InternalHeatLoad>("InternalHeatLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<LinearAcceleration>("LinearAcceleration", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<LinearVelocity>("LinearVelocity", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<MomentLoad>("MomentLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<PressureLoad>("PressureLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<RadiationLoad>("RadiationLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<RemoteForceLoad>("RemoteForceLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<RemoteMomentLoad>("RemoteMomentLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<TemperatureLoad>("TemperatureLoad", &LoadBase::getLoadType, AttributeType::Load);
  expectTakesCode<TotalHeatGenerationLoad>("TotalHeatGenerationLoad", &LoadBase::getLoadType,
                                           AttributeType::Load);
  expectTakesCode<VolumetricFlowSource>("VolumetricFlowSource", &LoadBase::getLoadType, AttributeType::Load);
  // From here the family changes: it is deduced from the member pointer, so the calls need
  // getConstraintType as well as the Constraint kind.
  expectTakesCode<ConstraintBase>("ConstraintBase", &ConstraintBase::getConstraintType,
                                  AttributeType::Constraint);
  expectTakesCode<Constraint>("Constraint", &ConstraintBase::getConstraintType, AttributeType::Constraint);
  expectTakesCode<PrescribedDisplacementConstraint>(
      "PrescribedDisplacementConstraint", &ConstraintBase::getConstraintType, AttributeType::Constraint);
}

TEST(LoadsSchemaTest, CopiesKeepBothCodesAsTheyAre) {
  TransientForceLoad load;
  TrevalonCache cache("/project", StorageMode::SingleFile);
  TrevalonMessages messages;
  // Both stored codes differ from what the constructor sets, Load and Force. A copy that ran the
  // constructor and took over the other members alone would show those two defaults, so the checks
  // below could not pass by chance.
  TrevalonJson entry(parseJson(R"({"type": "TransientForceLoad", "id": "l1",
      "attributes": {"Type": "Contact", "LoadType": "TransientForce"}})"));
  ASSERT_EQ(load.load(cache, entry, messages, nullptr), MessageCode::Ok);
  std::shared_ptr<TrevalonObject> clone = load.clone();
  auto* copy = dynamic_cast<TransientForceLoad*>(clone.get());
  ASSERT_NE(copy, nullptr);
  // The attribute kind is taken as stored and not matched against the class, so a load may report
  // Contact. The copy has to repeat even that.
  EXPECT_EQ(copy->getType(), AttributeType::Contact);
  EXPECT_EQ(copy->getLoadType(), LoadType::TransientForce);
  // A clone keeps the id of its source; it is not given a new one.
  EXPECT_EQ(copy->id().str(), "l1");
  EXPECT_TRUE(copy->equals(load, false, false));
}

// One enumeration with its expected highest value and the names of its values, where an empty name
// stands for a value without one. The pointer is to the common base, so that enumerations of
// different classes fit into one array.
struct EnumCase {
  std::shared_ptr<TrevalonEnum> e;
  int32_t highest;
  std::vector<std::pair<int32_t, const char*>> names;
};

TEST(LoadsSchemaTest, EnumerationsNameExactlyTheirDocumentedValues) {
  // The prescribed translation and rotation types have no name for 0 and start at 1, so their
  // first entries hold an empty text. The other lists begin with a named 0.
  const EnumCase cases[] = {
      {std::make_shared<LoadType>(),
       24,
       {{0, "Undefined"},
        {1, "AngularAcceleration"},
        {2, "AngularVelocity"},
        {3, "Bearing"},
        {4, "Convection"},
        {5, "FlowVelocity"},
        {6, "Force"},
        {7, "Gravity"},
        {8, "HeatSink"},
        {9, "HeatSource"},
        {10, "HydrostaticPressure"},
        {11, "InternalHeat"},
        {12, "LinearAcceleration"},
        {13, "Moment"},
        {14, "Pressure"},
        {15, "Radiation"},
        {16, "RemoteForce"},
        {17, "Temperature"},
        {18, "TotalHeatGeneration"},
        {19, "VolumetricFlowSource"},
        {20, "RemoteMoment"},
        {21, "TransientForce"},
        {22, "TransientPressure"},
        {23, "LinearVelocity"},
        {24, "HeatPower"}}},
      {std::make_shared<ConstraintType>(),
       6,
       {{0, "Undefined"},
        {1, "Fixed"},
        {2, "Frictionless"},
        {3, "Pin"},
        {4, "PrescribedTranslation"},
        {5, "PrescribedRotation"},
        {6, "Remote"}}},
      {std::make_shared<ConstraintDOFType>(), 2, {{0, "Undefined"}, {1, "Fixed"}, {2, "Release"}}},
      {std::make_shared<CoordinateSystemType>(), 2, {{0, "Global"}, {1, "Local"}, {2, "LocalCylindrical"}}},
      {std::make_shared<PrescribedTranslationType>(),
       3,
       {{0, ""}, {1, "Displacement"}, {2, "Velocity"}, {3, "Acceleration"}}},
      {std::make_shared<PrescribedRotationType>(),
       3,
       {{0, ""}, {1, "Angle"}, {2, "RotationalVelocity"}, {3, "RotationalAcceleration"}}},
      {std::make_shared<ContactType>(),
       5,
       {{0, "Bonded"}, {1, "Separation"}, {2, "Sliding"}, {3, "Rough"}, {4, "OffsetBonded"}, {5, "Free"}}},
      {std::make_shared<ContactPenetrationType>(), 1, {{0, "Symmetric"}, {1, "Unsymmetric"}}},
      {std::make_shared<BoltConnectorType>(), 1, {{0, "WithNut"}, {1, "ThreadedHole"}}},
      {std::make_shared<BoltConnectorPreloadType>(), 1, {{0, "Axial"}, {1, "Torque"}}},
      {std::make_shared<RigidBodyConnectorType>(), 1, {{0, "RigidBody"}, {1, "Interpolated"}}},
      {std::make_shared<PointMassType>(), 1, {{0, "Automatic"}, {1, "Manual"}}},
      {std::make_shared<PortTransitionType>(), 1, {{0, "Raw"}, {1, "Smooth"}}},
      {std::make_shared<MaterialHardeningRuleType>(),
       2,
       {{0, "Isotropic"}, {1, "Kinematic"}, {2, "CombinedIsotropicKinematic"}}},
      {std::make_shared<MaterialYieldCriterionType>(),
       3,
       {{0, "VonMises"}, {1, "Tresca"}, {2, "MohrCoulomb"}, {3, "DruckerPrager"}}},
      {std::make_shared<MaterialPhysicalHyperelasticExperimentalDataType>(),
       1,
       {{0, "Constants"}, {1, "Curves"}}},
  };
  for (const EnumCase& c : cases) {
    EXPECT_EQ(c.e->highestValue(), c.highest);
    for (const auto& [value, name] : c.names) {
      // The case is const but the enumeration it points to is not, so one object is set to each
      // value in turn. Both forms of toName must agree on documented values; the flag makes a
      // difference for names kept from a file.
      c.e->setValue(value);
      EXPECT_STREQ(c.e->toName(false), name) << value;
      EXPECT_STREQ(c.e->toName(true), name) << value;
    }
    // The value above the highest has no name unless a newer file's name was kept for it.
    c.e->setValue(c.highest + 1);
    // For LoadType this asks for 25 and for a type with two values for 2. These objects have
    // parsed no text, so no kept name can answer.
    EXPECT_STREQ(c.e->toName(false), "") << c.highest;
  }
}

// A text to parse, the result parse must return and the value the enumeration must hold
// afterwards, also when parse fails.
struct ParseCase {
  std::shared_ptr<TrevalonEnum> e;
  const char* text;
  bool result;
  int32_t value;
};

TEST(LoadsSchemaTest, EnumerationsParseTheirNamesFromTheirStartingValue) {
  // Names match without regard to case and may be prefixed with the enumeration's own name, as in
  // "LoadType::HeatPower". They must match in full: "HeatPowerLoad", "Released" and "Mohr Coulomb"
  // with its blank are refused. After a refusal the value is the type's starting value, which is 0
  // for most but 1 for the prescribed translation and rotation types.
  const ParseCase cases[] = {
      {std::make_shared<LoadType>(), "HeatPower", true, 24},
      {std::make_shared<LoadType>(), "hEATpOWER", true, 24},
      {std::make_shared<LoadType>(), "LoadType::HeatPower", true, 24},
      {std::make_shared<LoadType>(), "HeatPowerLoad", false, 0},
      {std::make_shared<LoadType>(), "BearingLoad", false, 0},
      {std::make_shared<PrescribedTranslationType>(), "velocity", true, 2},
      {std::make_shared<PrescribedTranslationType>(), "Jerk", false, 1},
      {std::make_shared<PrescribedRotationType>(), "Spin", false, 1},
      {std::make_shared<ConstraintDOFType>(), "Released", false, 0},
      {std::make_shared<ConstraintDOFType>(), "RELEASE", true, 2},
      {std::make_shared<CoordinateSystemType>(), "localcylindrical", true, 2},
      {std::make_shared<MaterialYieldCriterionType>(), "vonmises", true, 0},
      {std::make_shared<MaterialYieldCriterionType>(), "VONMISES", true, 0},
      {std::make_shared<MaterialYieldCriterionType>(), "MaterialYieldCriterionType::VonMises", true, 0},
      {std::make_shared<MaterialYieldCriterionType>(), "Mohr Coulomb", false, 0},
      {std::make_shared<MaterialYieldCriterionType>(), "druckerprager", true, 3},
      {std::make_shared<PortTransitionType>(), "SMOOTH", true, 1},
  };
  for (const ParseCase& c : cases) {
    // The value is set to 77 first so that the result has to come from parse. "Spin" must take a
    // PrescribedRotationType from 77 to 1; if a failed parse left the value alone, 77 would show.
    c.e->setValue(77);
    // With false, an unknown name is a failure. The next test passes true, with which an unknown
    // name is kept.
    EXPECT_EQ(c.e->parse(c.text, false), c.result) << c.text;
    EXPECT_EQ(c.e->value(), c.value) << c.text;
  }
}

TEST(LoadsSchemaTest, APrescribedTranslationKeepsAnUnknownNameAboveItsHighestValue) {
  PrescribedTranslationType type;
  // With true an unknown name counts as a success. The value becomes one above the highest, here 3
  // + 1 = 4, and the text is stored beside it. toName(true) gives that text back, while
  // toName(false) answers for documented names alone and stays empty.
  ASSERT_TRUE(type.parse("JerkFromTheFuture", true));
  EXPECT_EQ(type.value(), 4);
  EXPECT_STREQ(type.toName(true), "JerkFromTheFuture");
  EXPECT_STREQ(type.toName(false), "");
  MaterialHardeningRuleType rule;
  // Here the number above the highest, 2 + 1 = 3, is set directly. No text was parsed, so there is
  // no name to give.
  rule.setValue(3);
  EXPECT_STREQ(rule.toName(false), "");
}

TEST(LoadsSchemaTest, MaterialCopiesShareThePointedToPartsAndCopyTheEmbeddedOnes) {
  Material source;
  auto metal = std::make_shared<MaterialSpecificMetal>();
  // The pointer takes the shared_ptr and shares ownership with metal, so the test can go on
  // comparing against the same object after the copy.
  ASSERT_TRUE(source.getSpecific().set(metal));
  // Moves one embedded value away from its default, so that the equality check below needs the
  // copy to have taken over the thermal part's contents.
  source.getThermal().setExpansionCoeficient(1.5e-5);

  std::shared_ptr<TrevalonObject> clone = source.clone();
  auto* copy = dynamic_cast<Material*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->id(), source.id());
  // The same address, not just an equal object: source and copy point to one metal part.
  EXPECT_EQ(copy->getSpecific().get(), metal.get());
  // The embedded part is a separate object at another address but carries the same id, so an id
  // alone does not tell the two apart.
  EXPECT_EQ(copy->getThermal().id(), source.getThermal().id());
  EXPECT_NE(&copy->getThermal(), &source.getThermal());
  EXPECT_TRUE(copy->equals(source, false, false));

  // A change inside the shared part shows in the source; one inside the embedded part does not.
  auto* copiedMetal = dynamic_cast<MaterialSpecificMetal*>(copy->getSpecific().get());
  ASSERT_NE(copiedMetal, nullptr);
  // Written through the copy and read through the pointer the test has held since the start.
  // Whoever changes a pointed-to part of a copied material changes it for every material that
  // shares it.
  copiedMetal->setYieldStrength(250e6);
  EXPECT_EQ(metal->getYieldStrength(), 250e6);
  copy->getThermal().setStressFreeReferenceTemperature(20.0);
  EXPECT_EQ(source.getThermal().getStressFreeReferenceTemperature(), -999.0);
  // The difference comes from the thermal part alone. The metal part was changed as well, but both
  // sides hold the same object, so it cannot make them unequal.
  EXPECT_FALSE(copy->equals(source, false, false));

  // Names are ignored by the comparison; the English name is not.
  Material renamed(source);
  renamed.setName("Steel");
  EXPECT_TRUE(renamed.equals(source, false, false));
  renamed.setEnglishName("Steel");
  EXPECT_FALSE(renamed.equals(source, false, false));
  EXPECT_EQ(source.getName(), "");
}

TEST(LoadsSchemaTest, AdvancedModelsBelongToTheirFamilies) {
  // One name is given in lower case and one as spelt in the class; the factory accepts both.
  std::shared_ptr<TrevalonUniqueObject> plastic = createObject("materialphysicalplastic");
  std::shared_ptr<TrevalonUniqueObject> hyperelastic = createObject("MaterialPhysicalHyperelastic");
  ASSERT_NE(plastic, nullptr);
  ASSERT_NE(hyperelastic, nullptr);
  // The plastic model sits below the isotropic family base, the hyperelastic one directly below
  // the advanced base. Code that looks for isotropic models by this cast will therefore not find a
  // hyperelastic one, although both can be held by a MaterialPhysical.
  EXPECT_NE(std::dynamic_pointer_cast<MaterialPhysicalAdvancedIsotropicBase>(plastic), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<MaterialPhysicalAdvancedIsotropicBase>(hyperelastic), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MaterialPhysicalAdvancedBase>(hyperelastic), nullptr);

  MaterialPhysical physical;
  // The factory returns the common base class, so a cast is needed before the pointer accepts the
  // model. The cast shares ownership with plastic, and the check after it shows that the model
  // itself is held and not a copy of it.
  EXPECT_TRUE(physical.getAdvanced().set(std::dynamic_pointer_cast<MaterialPhysicalAdvancedBase>(plastic)));
  EXPECT_EQ(physical.getAdvanced().get(), plastic.get());
}

// One entry read into a new object of its class; the checks see the object as loaded.
struct ReadCase {
  // A whole entry. Its type selects the class to create and its id is compared after loading, so
  // both must be present.
  const char* json;
  // The checks cast to a reference, so an object of the wrong class throws std::bad_cast and fails
  // the test without a null check of its own.
  std::function<void(TrevalonUniqueObject&)> check;
  // A stored key that is no property of the class, kept and reported as such.
  const char* foreignKey = nullptr;
};

// Each entry stores a few values, and its check reads those along with some that were not stored.
// That way a load which skips a key and a load which resets the others to something else both show
// up.
TEST(LoadsSchemaTest, AttributesReadTheirStoredValuesAndKeepTheRestAtTheirDefaults) {
  const ReadCase cases[] = {
      // A stored code wins over the class's own, in both directions.
      {R"({"type": "TransientForceLoad", "id": "t1", "attributes": {"LoadType": "TransientForce",
          "Magnitude": 3.5, "PerEntity": false}})",
       [](TrevalonUniqueObject& o) {
         // The class itself starts with Force, 6, so 21 can only have come from the entry.
         // ActAlongNormal is not stored and has to stay false.
         auto& load = dynamic_cast<TransientForceLoad&>(o);
         EXPECT_EQ(load.getLoadType(), 21);
         EXPECT_EQ(load.getType(), AttributeType::Load);
         EXPECT_EQ(load.getMagnitude(), 3.5);
         EXPECT_FALSE(load.getPerEntity());
         EXPECT_FALSE(load.getActAlongNormal());
       }},
      {R"({"type": "TransientForceLoad", "id": "t2", "attributes": {"Name": "F1"}})",
       [](TrevalonUniqueObject& o) {
         // With no LoadType in the entry, the code set by the constructor stays and the object
         // reports Force although its class is TransientForceLoad. The class, not the code, tells
         // whether a load is transient.
         auto& load = dynamic_cast<TransientForceLoad&>(o);
         EXPECT_EQ(load.getLoadType(), LoadType::Force);
         EXPECT_EQ(load.getName(), "F1");
         EXPECT_TRUE(load.getPerEntity());
       }},
      {R"({"type": "ForceLoad", "id": "f1", "attributes": {"LoadType": "Pressure"}})",
       [](TrevalonUniqueObject& o) { EXPECT_EQ(dynamic_cast<ForceLoad&>(o).getLoadType(), 14); }},
      // The key with its trailing blank is the property; the one without is not.
      {R"({"type": "TotalHeatGenerationLoad", "id": "h1", "attributes": {"Magnitude ": 7.25}})",
       [](TrevalonUniqueObject& o) {
         EXPECT_EQ(dynamic_cast<TotalHeatGenerationLoad&>(o).getMagnitude(), 7.25);
       }},
      {R"({"type": "TotalHeatGenerationLoad", "id": "h2", "attributes": {"Magnitude": 7.25}})",
       [](TrevalonUniqueObject& o) {
         // The stored value must not find its way into the property. It is also reported, as the
         // expected foreign key asks.
         EXPECT_EQ(dynamic_cast<TotalHeatGenerationLoad&>(o).getMagnitude(), 0.0);
       },
       "Magnitude"},
      {R"({"type": "GravityLoad", "id": "g1", "attributes": {"IsOn": true}})",
       [](TrevalonUniqueObject& o) {
         auto& gravity = dynamic_cast<GravityLoad&>(o);
         EXPECT_TRUE(gravity.getIsOn());
         EXPECT_EQ(gravity.getMagnitude(), 9.809655);
       }},
      {R"({"type": "BoltConnector", "id": "b1", "attributes": {"TorqueCoefficient": null,
          "HeadWasherHeight": 0.004, "PreloadType": "torque", "Material": "Steel"}})",
       [](TrevalonUniqueObject& o) {
         // A null stands for NaN and must not be read as 0. The head washer's height changes from
         // 0.002 to 0.004 while the nut washer keeps its own default, and the lower-case "torque"
         // is matched without regard to case.
         auto& bolt = dynamic_cast<BoltConnector&>(o);
         EXPECT_TRUE(std::isnan(bolt.getTorqueCoefficient()));
         EXPECT_EQ(bolt.getHeadWasherHeight(), 0.004);
         EXPECT_EQ(bolt.getNutWasherHeight(), 0.002);
         EXPECT_EQ(bolt.getPreloadType(), BoltConnectorPreloadType::Torque);
         EXPECT_EQ(bolt.getMaterial(), "Steel");
         EXPECT_EQ(bolt.getType(), AttributeType::Connector);
       }},
      {R"({"type": "PrescribedTranslationConstraint", "id": "p1",
          "attributes": {"Type": "Constraint", "PrescribedTranslationType": "Acceleration"}})",
       [](TrevalonUniqueObject& o) {
         // Two settings with similar names: the entry gives the translation type, and the
         // constraint type keeps the code the constructor set.
         auto& constraint = dynamic_cast<PrescribedTranslationConstraint&>(o);
         EXPECT_EQ(constraint.getPrescribedTranslationType(), PrescribedTranslationType::Acceleration);
         EXPECT_EQ(constraint.getConstraintType(), ConstraintType::PrescribedTranslation);
       }},
      // The usual spelling with a double f is no property of the thermal part.
      {R"({"type": "MaterialThermal", "id": "m1", "attributes": {"ExpansionCoefficient": 2e-5,
          "TransmitsLight": false}})",
       [](TrevalonUniqueObject& o) {
         // One unknown key does not stop the rest of the entry: TransmitsLight is still read,
         // while the expansion coefficient stays at 0.
         auto& thermal = dynamic_cast<MaterialThermal&>(o);
         EXPECT_EQ(thermal.getExpansionCoeficient(), 0.0);
         EXPECT_FALSE(thermal.getTransmitsLight());
         EXPECT_EQ(thermal.getStressFreeReferenceTemperature(), -999.0);
       },
       "ExpansionCoefficient"},
      {R"({"type": "MaterialThermal", "id": "m2", "attributes": {"ExpansionCoeficient": 2e-5,
          "StressFreeReferenceTemperature": 20}})",
       [](TrevalonUniqueObject& o) {
         auto& thermal = dynamic_cast<MaterialThermal&>(o);
         EXPECT_EQ(thermal.getExpansionCoeficient(), 2e-5);
         EXPECT_TRUE(thermal.getTransmitsLight());
         EXPECT_EQ(thermal.getStressFreeReferenceTemperature(), 20.0);
       }},
      {R"({"type": "PortTransition", "id": "pt", "attributes": {"Type": "Smooth"}})",
       [](TrevalonUniqueObject& o) { EXPECT_EQ(dynamic_cast<PortTransition&>(o).getType(), 1); }},
  };
  for (const ReadCase& c : cases) {
    // Each case gets its own cache and messages, so that a report from one entry cannot satisfy or
    // spoil the checks of another. Nothing is put into the cache, which is enough because these
    // entries link to no other object.
    TrevalonCache cache("/project", StorageMode::SingleFile);
    TrevalonJson entry(parseJson(c.json));
    std::shared_ptr<TrevalonUniqueObject> object = createObject(entry.value()["type"].asString());
    ASSERT_NE(object, nullptr) << c.json;
    TrevalonMessages messages;
    ASSERT_EQ(object->load(cache, entry, messages, nullptr), MessageCode::Ok) << c.json;
    // A case without a foreign key must load in complete silence, not just without errors. A case
    // with one must give a single information of code 3 with the key in parentheses, for example
    // "(Magnitude)". The size is asserted first because the lines after it index the list.
    if (c.foreignKey == nullptr) {
      EXPECT_TRUE(messages.isEmpty()) << messages.toText(true, true, true, true);
    } else {
      ASSERT_EQ(messages.infos().size(), 1u) << messages.toText(true, true, true, true);
      EXPECT_EQ(messages.infos()[0].code(), 3);
      EXPECT_NE(messages.infos()[0].text().find("(" + std::string(c.foreignKey) + ")"), std::string::npos)
          << messages.infos()[0].text();
    }
    EXPECT_EQ(object->id().str(), entry.value()["id"].asString());
    // The state moves from New, as the factory leaves it, to Loaded, and the id of the entry
    // replaces the one the object was created with.
    EXPECT_EQ(object->state(), Loaded) << c.json;
    c.check(*object);
  }
}

TEST(LoadsSchemaTest, AnUnknownSettingNameIsKeptWithAnInformationMessage) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  // "Rough" is a documented name and "Sideways" is not, so one entry shows both paths side by
  // side.
  TrevalonJson entry(parseJson(R"({"type": "Contact", "id": "c1",
      "attributes": {"ContactType": "Rough", "PenetrationType": "Sideways"}})"));
  Contact contact;
  TrevalonMessages messages;
  // An unknown name does not make the load fail. The result is still Ok and the report is an
  // information, so a caller who looks at the result alone will not notice it.
  ASSERT_EQ(contact.load(cache, entry, messages, nullptr), MessageCode::Ok);
  EXPECT_EQ(contact.getContactType(), ContactType::Rough);
  // The highest ContactPenetrationType is 1, so the unknown name is stored as 2. Code that
  // switches over this value has to expect a number outside the documented ones.
  EXPECT_EQ(contact.getPenetrationType(), 2);  // the highest value plus one
  EXPECT_EQ(contact.getType(), AttributeType::Contact);
  ASSERT_EQ(messages.infos().size(), 1u);
  EXPECT_EQ(messages.infos()[0].code(), 3);
  EXPECT_NE(messages.infos()[0].text().find("Enum 'PenetrationType' contains value 'Sideways'"),
            std::string::npos);
}

TEST(LoadsSchemaTest, ValueArraysReadByNameAndMarkTheirOwnersModified) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  TrevalonMessages messages;
  MaterialManufacturing manufacturing;
  // The names in a value array are matched without regard to case, as single settings are, which
  // is why "milling" is accepted. The order of the entry is kept.
  TrevalonJson entry(parseJson(R"({"type": "MaterialManufacturing", "id": "mm",
      "attributes": {"ProcessConditionsTypes": ["Additive", "milling", "DieCasting"]}})"));
  ASSERT_EQ(manufacturing.load(cache, entry, messages, nullptr), MessageCode::Ok)
      << messages.toText(true, true, true, true);
  ASSERT_EQ(manufacturing.getProcessConditionsTypes().size(), 3u);
  EXPECT_EQ(manufacturing.getProcessConditionsTypes().at(0).value(), ProcessConditionsType::Additive);
  EXPECT_EQ(manufacturing.getProcessConditionsTypes().at(1).value(), ProcessConditionsType::Milling);
  EXPECT_EQ(manufacturing.getProcessConditionsTypes().at(2).value(), ProcessConditionsType::DieCasting);
  EXPECT_EQ(manufacturing.state(), Loaded);
  // Filling the array while loading must not count as a change.
  EXPECT_FALSE(manufacturing.isModified());
  manufacturing.getProcessConditionsTypes().add(ProcessConditionsType(ProcessConditionsType::Frame));
  // The state and the modified mark are separate: after the addition the object is still Loaded,
  // and isModified alone tells of the change. The array has to pass the change on to its owner for
  // this to work.
  EXPECT_EQ(manufacturing.state(), Loaded);
  EXPECT_TRUE(manufacturing.isModified());

  MaterialFluidBehaviorIsotropic fluid;
  // The null in the middle must keep its place as NaN. Dropping it would leave two coefficients
  // and move -3 from index 2 to index 1.
  TrevalonJson fluidEntry(parseJson(R"({"type": "MaterialFluidBehaviorIsotropic", "id": "fl",
      "attributes": {"GasConstant": 287.05, "DensityCorrelationCoefficients": [1.2, null, -3]}})"));
  ASSERT_EQ(fluid.load(cache, fluidEntry, messages, nullptr), MessageCode::Ok)
      << messages.toText(true, true, true, true);
  EXPECT_EQ(fluid.getGasConstant(), 287.05);
  ASSERT_EQ(fluid.getDensityCorrelationCoefficients().size(), 3u);
  EXPECT_EQ(fluid.getDensityCorrelationCoefficients().at(0), 1.2);
  EXPECT_TRUE(std::isnan(fluid.getDensityCorrelationCoefficients().at(1)));
  EXPECT_FALSE(fluid.isModified());
  // Cutting the array down to its first value is a change like an addition and marks the owner
  // too. It leaves 1.2 alone in the array, the starting point for the copy below.
  fluid.getDensityCorrelationCoefficients().truncate(1);
  EXPECT_TRUE(fluid.isModified());

  // A copy holds its own values.
  MaterialFluidBehaviorIsotropic copy(fluid);
  // The copy goes from one value to two while the array of fluid stays at one.
  copy.getDensityCorrelationCoefficients().add(4.0);
  EXPECT_EQ(fluid.getDensityCorrelationCoefficients().size(), 1u);
  EXPECT_EQ(copy.getDensityCorrelationCoefficients().size(), 2u);
}

TEST(LoadsSchemaTest, EmbeddedPartsLoadFromTheirOwnEntries) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  // The cache holds each entry under its id, and a relationship names the type and id of the part
  // to fetch. The relationship keys are the property names in lower case, "thermal" for Thermal
  // and "directionunitvector" for DirectionUnitVector, while attribute keys keep their capitals.
  cache.setObjectJson("mat-1", parseJson(R"({"type": "Material", "id": "mat-1",
      "attributes": {"Type": "Material", "Name": "Steel", "EnglishName": "Steel"},
      "relationships": {"thermal": {"data": {"type": "MaterialThermal", "id": "th-1"}}}})"));
  cache.setObjectJson("th-1", parseJson(R"({"type": "MaterialThermal", "id": "th-1",
      "attributes": {"ExpansionCoeficient": 1.2e-5}})"));
  cache.setObjectJson("grav-1",
                      parseJson(R"({"type": "GravityLoad", "id": "grav-1", "attributes": {"IsOn": true},
      "relationships": {"directionunitvector": {"data": {"type": "Vector3d", "id": "dir-1"}}}})"));
  cache.setObjectJson("dir-1", parseJson(R"({"type": "Vector3d", "id": "dir-1", "attributes": {"Z": -1}})"));

  TrevalonJson entry;
  TrevalonMessages messages;
  ASSERT_EQ(cache.getObjectJson("mat-1", entry), MessageCode::Ok);
  Material material;
  // Taken before the load because the entry has no link for the mechanical part. An embedded part
  // without a link must keep the object and id it was created with.
  const std::string mechanicalId = material.getMechanical().id().str();
  ASSERT_EQ(material.load(cache, entry, messages, nullptr), MessageCode::Ok)
      << messages.toText(true, true, true, true);
  EXPECT_EQ(material.getName(), "Steel");
  EXPECT_EQ(material.getType(), AttributeType::Material);
  // The thermal part existed before the load with an id of its own and now carries the id from its
  // entry. Values that entry does not store keep their defaults.
  EXPECT_EQ(material.getThermal().id().str(), "th-1");
  EXPECT_EQ(material.getThermal().getExpansionCoeficient(), 1.2e-5);
  EXPECT_EQ(material.getThermal().getStressFreeReferenceTemperature(), -999.0);
  EXPECT_TRUE(material.getThermal().getTransmitsLight());
  EXPECT_EQ(material.getMechanical().id().str(), mechanicalId);
  // A pointer differs from an embedded part here: without a link it stays empty, so callers have
  // to test it before use.
  EXPECT_EQ(material.getSpecific().get(), nullptr);

  // The entry variable is used again and now holds the gravity load's JSON; material has finished
  // loading from it.
  ASSERT_EQ(cache.getObjectJson("grav-1", entry), MessageCode::Ok);
  GravityLoad gravity;
  ASSERT_EQ(gravity.load(cache, entry, messages, nullptr), MessageCode::Ok)
      << messages.toText(true, true, true, true);
  EXPECT_EQ(gravity.getDirectionUnitVector().id().str(), "dir-1");
  // The direction comes from the linked entry, while the magnitude, which is stored nowhere, stays
  // at its default.
  EXPECT_EQ(gravity.getDirectionUnitVector().getZ(), -1.0);
  EXPECT_EQ(gravity.getMagnitude(), 9.809655);
}

// A material whose specific part is stored under a class this library does not know, with a
// physical part holding a plastic model, and a second material with a known specific part.
TrevalonCache materialProject() {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  // mat-1 links to spec-1 and phys-1, phys-1 to plastic-1 and plastic-1 to pt-1, so loading one
  // material has to follow three levels of links.
  cache.setObjectJson("mat-1", parseJson(R"({"type": "Material", "id": "mat-1", "attributes": {"Name": "PA6"},
      "relationships": {
        "specific": {"data": {"type": "MaterialSpecificCeramicFromTheFuture", "id": "spec-1"}},
        "physical": {"data": {"type": "MaterialPhysical", "id": "phys-1"}}}})"));
  cache.setObjectJson("spec-1", parseJson(R"({"type": "MaterialSpecificCeramicFromTheFuture", "id": "spec-1",
      "attributes": {"Hardness": 9.5}})"));
  cache.setObjectJson("phys-1", parseJson(R"({"type": "MaterialPhysical", "id": "phys-1",
      "attributes": {"AssetId": "asset-7"},
      "relationships": {"advanced": {"data": {"type": "MaterialPhysicalPlastic", "id": "plastic-1"}}}})"));
  // An array's relationship holds a list under "data", while that of a pointer or an embedded part
  // holds a single link object.
  cache.setObjectJson("plastic-1", parseJson(R"({"type": "MaterialPhysicalPlastic", "id": "plastic-1",
      "attributes": {"HardeningRule": "Kinematic", "YieldCriterion": "DruckerPrager", "InitialYieldStress": 4e7},
      "relationships": {"strainstressdata": {"data": [{"type": "PairFloat64", "id": "pt-1"}]}}})"));
  cache.setObjectJson("pt-1", parseJson(R"({"type": "PairFloat64", "id": "pt-1",
      "attributes": {"First": 0.01, "Second": 2e7}})"));
  // Its attributes are empty on purpose of the checks: what the material has comes through its one
  // link, to a part of a known class.
  cache.setObjectJson("mat-2", parseJson(R"({"type": "Material", "id": "mat-2", "attributes": {},
      "relationships": {"specific": {"data": {"type": "MaterialSpecificMetal", "id": "metal-1"}}}})"));
  cache.setObjectJson("metal-1", parseJson(R"({"type": "MaterialSpecificMetal", "id": "metal-1",
      "attributes": {"YieldStrength": 2.5e8}})"));
  return cache;
}

TEST(LoadsSchemaTest, MaterialPartsLoadIntoTheirPointersAndAnUnknownPartAsItsBase) {
  TrevalonCache cache = materialProject();
  TrevalonJson entry;
  TrevalonMessages messages;
  ASSERT_EQ(cache.getObjectJson("mat-1", entry), MessageCode::Ok);
  Material material;
  // The unknown part is information, no error.
  ASSERT_GE(material.load(cache, entry, messages, nullptr), 0) << messages.toText(true, true, true, true);
  EXPECT_EQ(material.getName(), "PA6");
  EXPECT_TRUE(messages.errors().empty()) << messages.toText(true, true, true, true);

  // The unknown class is held as the pointer's base, under its stored type name.
  MaterialSpecificBase* specific = material.getSpecific().get();
  ASSERT_NE(specific, nullptr);
  // typeid on the dereferenced pointer gives the class of the object itself, so this demands
  // exactly the base and not something derived from it. The null check before it is needed, since
  // typeid on a dereferenced null pointer throws.
  EXPECT_EQ(typeid(*specific), typeid(MaterialSpecificBase));
  // An object standing in for an unknown class answers with the stored name, so typeName alone
  // does not tell which C++ class it is. Compare the type or the property table for that.
  EXPECT_EQ(specific->typeName(), "MaterialSpecificCeramicFromTheFuture");
  EXPECT_EQ(specific->id().str(), "spec-1");
  EXPECT_TRUE(messages.contains(3));

  MaterialPhysical* physical = material.getPhysical().get();
  ASSERT_NE(physical, nullptr);
  EXPECT_EQ(physical->getAssetId(), "asset-7");
  // The pointer is declared with the advanced base, but the class of the object comes from the
  // type in the link, so the cast to the plastic model must succeed.
  auto* plastic = dynamic_cast<MaterialPhysicalPlastic*>(physical->getAdvanced().get());
  ASSERT_NE(plastic, nullptr);
  EXPECT_NE(dynamic_cast<MaterialPhysicalAdvancedIsotropicBase*>(plastic), nullptr);
  EXPECT_EQ(plastic->getHardeningRule(), MaterialHardeningRuleType::Kinematic);
  EXPECT_EQ(plastic->getYieldCriterion(), MaterialYieldCriterionType::DruckerPrager);
  EXPECT_EQ(plastic->getInitialYieldStress(), 4e7);
  // The last level: the curve's point has an entry of its own and is reached through the plastic
  // model's relationship.
  ASSERT_EQ(plastic->getStrainStressData().size(), 1u);
  EXPECT_EQ(plastic->getStrainStressData().at(0)->getSecond(), 2e7);

  // Parts without a link stay empty.
  EXPECT_EQ(material.getAppearance().get(), nullptr);
  EXPECT_EQ(material.getFluid().get(), nullptr);

  ASSERT_EQ(cache.getObjectJson("mat-2", entry), MessageCode::Ok);
  Material metal;
  // A fresh list, because the first one already holds the information about the unknown part.
  TrevalonMessages metalMessages;
  ASSERT_EQ(metal.load(cache, entry, metalMessages, nullptr), MessageCode::Ok)
      << metalMessages.toText(true, true, true, true);
  auto* known = dynamic_cast<MaterialSpecificMetal*>(metal.getSpecific().get());
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(known->getYieldStrength(), 2.5e8);
  // ThermallyTreated is not in the entry and has to stay true, the default of a new metal part.
  EXPECT_TRUE(known->getThermallyTreated());
}

// One object of each load and constraint class, linked from one owner's "Attributes" array; each
// stores its own class's code, except the transient loads, which store TransientForce and
// TransientPressure.
TEST(LoadsSchemaTest, AStudysLoadsAndConstraintsLoadAsTheirOwnClassesWithTheStoredCodes) {
  // The fixture has an owner entry with the links and a list of the entries they point to. Its
  // order and contents are tied to the two tables below, so a new class has to be added in both
  // places.
  const Json::Value fixture =
      parseJson(orvtest::readFile(std::string(ORV_FIXTURES_DIR) + "/datamodel/loads/study-attributes.json"));
  TrevalonCache cache("/project", StorageMode::SingleFile);
  cache.setObjectJson("study-1", fixture["owner"]);
  // Each entry is filed under its own id, where the array looks it up when it follows the owner's
  // links. The owner itself is filed as "study-1", the id passed to the load below.
  for (const Json::Value& entry : fixture["entries"]) cache.setObjectJson(entry["id"].asString(), entry);

  // The array is loaded on its own, with no study object around it. The descriptor made here gives
  // it the property name under which to look for the links in the owner's entry.
  TrevalonObjectsArray<Attribute> attributes;
  const PropertyDescriptor record{
      "Attributes", "Attributes", "Attributes", nullptr, PropertyKind::Array, MemberType::Object, 0, nullptr};
  TrevalonMessages messages;
  ASSERT_EQ(attributes.loadRelationships(cache, record, "study-1", messages, nullptr), MessageCode::Ok)
      << messages.toText(true, true, true, true);
  // Storing TransientForce in a class whose new objects say Force is ordinary data and must give
  // no message at all.
  EXPECT_TRUE(messages.isEmpty()) << messages.toText(true, true, true, true);

  struct Expected {
    // Used twice for each object: as the expected type name and as the Name stored in the fixture.
    const char* type;
    int32_t code;
  };
  // Listed in the order in which the objects come out of the array, not by code, because the loops
  // below walk both together. The transient loads expect 21 and 22 here, while new objects of
  // these classes start with 6 and 14.
  const Expected loads[] = {
      {"AngularAcceleration", 1},
      {"AngularVelocity", 2},
      {"BearingLoad", 3},
      {"ConvectionLoad", 4},
      {"FlowVelocityLoad", 5},
      {"ForceLoad", 6},
      {"GravityLoad", 7},
      {"HeatSink", 8},
      {"HeatSourceLoad", 9},
      {"HydrostaticPressureLoad", 10},
      {"InternalHeatLoad", 11},
      {"LinearAcceleration", 12},
      {"MomentLoad", 13},
      {"PressureLoad", 14},
      {"RadiationLoad", 15},
      {"RemoteForceLoad", 16},
      {"TemperatureLoad", 17},
      {"TotalHeatGenerationLoad", 18},
      {"VolumetricFlowSource", 19},
      {"RemoteMomentLoad", 20},
      {"LinearVelocity", 23},
      {"HeatPowerLoad", 24},
      {"TransientForceLoad", 21},
      {"TransientPressureLoad", 22},
      {"LoadBase", 0},
  };
  const Expected constraints[] = {
      {"ConstraintBase", 0},
      {"Constraint", 1},
      {"RemoteConstraint", 6},
      {"PrescribedDisplacementConstraint", 0},
      {"PrescribedTranslationConstraint", 4},
      {"PrescribedRotationConstraint", 5},
  };
  // 25 loads and 6 constraints make 31 objects. This is asserted before the loops, which then read
  // the array by index.
  ASSERT_EQ(attributes.size(), std::size(loads) + std::size(constraints));
  size_t index = 0;
  // index runs on through both loops: the loads take 0 to 24 and the constraints 25 to 30.
  // Swapping the loops would pair the objects with the wrong rows.
  for (const Expected& expected : loads) {
    auto* load = dynamic_cast<LoadBase*>(attributes.at(index++));
    ASSERT_NE(load, nullptr) << expected.type;
    EXPECT_EQ(load->typeName(), expected.type);
    // The type name is a text that an object of an unknown class would carry too. The same table
    // address as an object from the factory shows that the load really is of this class.
    EXPECT_EQ(createObject(expected.type)->propertyTable().table, load->propertyTable().table)
        << expected.type;
    EXPECT_EQ(load->getType(), AttributeType::Load) << expected.type;
    EXPECT_EQ(load->getLoadType(), expected.code) << expected.type;
    EXPECT_EQ(load->getName(), expected.type);
    EXPECT_EQ(load->getLoadCaseId().str(), "case-1") << expected.type;
    EXPECT_TRUE(load->getIsVariant()) << expected.type;
    EXPECT_EQ(load->state(), Loaded) << expected.type;
  }
  for (const Expected& expected : constraints) {
    auto* constraint = dynamic_cast<ConstraintBase*>(attributes.at(index++));
    ASSERT_NE(constraint, nullptr) << expected.type;
    EXPECT_EQ(constraint->typeName(), expected.type);
    EXPECT_EQ(createObject(expected.type)->propertyTable().table, constraint->propertyTable().table)
        << expected.type;
    EXPECT_EQ(constraint->getType(), AttributeType::Constraint) << expected.type;
    EXPECT_EQ(constraint->getConstraintType(), expected.code) << expected.type;
    EXPECT_EQ(constraint->getName(), expected.type);
    EXPECT_TRUE(constraint->getIsVariant()) << expected.type;
  }
}

}  // namespace
}  // namespace TrevalonDataModel
