// Unit names by category.
#include "datamodel/core/DisplayUnitSetting.h"

#include "datamodel/core/UnitCategoryType.h"

namespace TrevalonDataModel {

namespace {

using U = UnitCategoryType;

// In these tables a name's position is the unit number that makeUnitSetting takes, and its text is
// what ends up in unitType. Adding a name anywhere but at the end changes which unit the later
// numbers select. This table holds one entry, so unit number 0 is in range for Number, unlike for
// a category that has no table at all.
constexpr const char* kNumber[] = {""};
constexpr const char* kPercentage[] = {"Percent"};
// Acceleration, area, displacement and volume list their units in the same order of metres,
// centimetres, millimetres, feet and inches, so number 3 selects the feet-based unit in all four.
constexpr const char* kAcceleration[] = {"MetersPerSquareSecond", "CentimetersPerSquareSecond",
                                         "MillimetersPerSquareSecond", "FeetPerSquareSecond",
                                         "InchesPerSquareSecond"};
constexpr const char* kAngle[] = {"DecimalDegrees", "Radians"};
constexpr const char* kArea[] = {"SquareMeters", "SquareCentimeters", "SquareMillimeters", "SquareFeet",
                                 "SquareInches"};
constexpr const char* kCurvature[] = {"OnePerMeter"};
constexpr const char* kConductivity[] = {"WattsPerMeterKelvin", "WattsPerMeterCelsius",
                                         "BtuPerHourFootFahrenheit"};
constexpr const char* kDensity[] = {"KilogramsPerCubicMeter", "PoundsMassPerCubicFoot",
                                    "PoundsMassPerCubicInch"};
// Shorter than the length list, which has two more names. The numbers of the two lists agree only
// up to 2: number 3 is Feet here but Microns in kLength, so a unit number has meaning only
// together with its category.
constexpr const char* kDisplacement[] = {"Meters", "Centimeters", "Millimeters", "Feet", "Inches"};
constexpr const char* kElectricalCurrentDensity[] = {"AmperesPerSquareMeter"};
constexpr const char* kEnergy[] = {"Joules", "KiloJoules", "MegaJoules", "Btu", "KiloBtu"};
// Eight names, so the valid numbers run from 0 to 7, and makeUnitSetting leaves the unit name
// empty from 8 on.
constexpr const char* kForce[] = {"Newtons",         "KiloNewtons", "MegaNewtons", "PoundsForce",
                                  "KiloPoundsForce", "TonsForce",   "Dynes",       "OuncesForce"};
constexpr const char* kFrequency[] = {"Hertz"};
constexpr const char* kHeatFlux[] = {"WattsPerSquareMeter"};
constexpr const char* kLength[] = {"Meters", "Centimeters", "Millimeters", "Microns",
                                   "Feet",   "Inches",      "Mils"};
constexpr const char* kMagneticVectorPotential[] = {"VoltSecondsPerMeter"};
// Number 0 is Grams here, and Kilograms is number 1.
constexpr const char* kMass[] = {"Grams", "Kilograms", "TonsMass", "PoundsMass", "SlugsMass", "OuncesMass"};
constexpr const char* kMoment[] = {"NewtonsMeters", "NewtonsMillimeters", "KiloNewtonsMeters",
                                   "PoundsForceInches", "PoundsForceFeet"};
constexpr const char* kNanoscopicLength[] = {"Meters"};
constexpr const char* kNucleiNumberDensity[] = {"OnePerCubicMeter"};
constexpr const char* kPower[] = {"Watt"};
constexpr const char* kPowerDensity[] = {"WattsPerCubicMeter"};
constexpr const char* kPressure[] = {
    "Pascals", "KiloPascals", "MegaPascals", "PoundsForcePerSquareInch", "KiloPoundsForcePerSquareInch",
    "Bars"};
// The Kelvin and Celsius forms are separate entries, so numbers 0 and 1 differ in name, and the
// kilojoule pair follows in the same order as 2 and 3.
constexpr const char* kSpecificHeat[] = {"JoulesPerKilogramKelvin", "JoulesPerKilogramCelsius",
                                         "KiloJoulesPerKilogramKelvin", "KiloJoulesPerKilogramCelsius",
                                         "BtuPerPoundMassFahrenheit"};
constexpr const char* kShearRate[] = {"OnePerSecond"};
constexpr const char* kStiffness[] = {"NewtonsPerMeter", "KiloNewtonsPerMeter", "PoundsForcePerInch",
                                      "PoundsForcePerFoot"};
constexpr const char* kTemperature[] = {"Kelvin"};
constexpr const char* kTesla[] = {"Teslas"};
constexpr const char* kThermalDiffusivity[] = {"SquareMetersPerSecond"};
// Three units here against the single Kelvin of kTemperature: a number that is valid for
// expansion, such as 2, is out of range for temperature.
constexpr const char* kThermalExpansion[] = {"OnePerKelvin", "OnePerCelsius", "OnePerFahrenheit"};
constexpr const char* kTime[] = {"Seconds"};
constexpr const char* kVelocity[] = {"MetersPerSecond"};
constexpr const char* kViscosity[] = {"PascalSeconds"};
constexpr const char* kVolume[] = {"CubicMeters", "CubicCentimeters", "CubicMillimeters", "CubicFeet",
                                   "CubicInches"};
constexpr const char* kVolumetricFlowRate[] = {"CubicMetersPerSecond"};
constexpr const char* kVoltage[] = {"Volts"};
constexpr const char* kThermalGradient[] = {"KelvinPerMeter"};

}  // namespace

// Each return turns a whole array into a span, which takes its length from the array, so a name
// added to a table is counted without a change here. The arrays have static storage, so the span
// stays valid for the life of the program and the caller frees nothing. A new category needs both
// a table and a case.
std::span<const char* const> unitNames(int32_t category) {
  switch (category) {
    case U::Number:
      return kNumber;
    case U::Percentage:
      return kPercentage;
    case U::Acceleration:
      return kAcceleration;
    case U::Angle:
      return kAngle;
    case U::Area:
      return kArea;
    case U::Curvature:
      return kCurvature;
    case U::Conductivity:
      return kConductivity;
    case U::Density:
      return kDensity;
    case U::Displacement:
      return kDisplacement;
    case U::ElectricalCurrentDensity:
      return kElectricalCurrentDensity;
    case U::Energy:
      return kEnergy;
    case U::Force:
      return kForce;
    case U::Frequency:
      return kFrequency;
    case U::HeatFlux:
      return kHeatFlux;
    case U::Length:
      return kLength;
    case U::MagneticVectorPotential:
      return kMagneticVectorPotential;
    case U::Mass:
      return kMass;
    case U::Moment:
      return kMoment;
    case U::NanoscopicLength:
      return kNanoscopicLength;
    case U::NucleiNumberDensity:
      return kNucleiNumberDensity;
    case U::Power:
      return kPower;
    case U::PowerDensity:
      return kPowerDensity;
    case U::Pressure:
      return kPressure;
    case U::SpecificHeat:
      return kSpecificHeat;
    case U::ShearRate:
      return kShearRate;
    case U::Stiffness:
      return kStiffness;
    case U::Temperature:
      return kTemperature;
    case U::Tesla:
      return kTesla;
    case U::ThermalDiffusivity:
      return kThermalDiffusivity;
    case U::ThermalExpansion:
      return kThermalExpansion;
    case U::Time:
      return kTime;
    case U::Velocity:
      return kVelocity;
    case U::Viscosity:
      return kViscosity;
    case U::Volume:
      return kVolume;
    case U::VolumetricFlowRate:
      return kVolumetricFlowRate;
    case U::Voltage:
      return kVoltage;
    case U::ThermalGradient:
      return kThermalGradient;
    // The empty span has size 0, so callers can test an index against the size without treating
    // unlisted categories separately.
    default:
      return {};
  }
}

// Only the unit number is checked. The category, accuracy and symbol flag go into the setting as
// given, even when the category has no unit list.
DisplayUnitSetting makeUnitSetting(int32_t category, double accuracy, bool showSymbol, int unit) {
  std::span<const char* const> names = unitNames(category);
  std::string unitType;
  // An index past the end of a span is undefined behaviour, so the range test has to come before
  // the access. For Angle, with two names, 1 gives "Radians", while 2 and -1 leave unitType empty.
  // With an empty list every number fails the test.
  if (unit >= 0 && static_cast<size_t>(unit) < names.size()) unitType = names[static_cast<size_t>(unit)];
  return DisplayUnitSetting(category, accuracy, showSymbol, std::move(unitType));
}

}  // namespace TrevalonDataModel
