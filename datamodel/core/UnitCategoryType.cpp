// Names of the unit categories.
#include "datamodel/core/UnitCategoryType.h"

namespace TrevalonDataModel {

namespace {

// Each number and name here repeats an enumerator of UnitCategoryType in the header, from 0 to 40
// without gaps. A new category needs the enumerator, an entry here and, when it becomes the
// highest, a changed highestValue.
constexpr EnumName kNames[] = {
    {0, "Undefined"},
    {1, "Number"},
    {2, "Ratio"},
    {3, "Percentage"},
    {4, "Acceleration"},
    {5, "Angle"},
    {6, "Area"},
    {7, "Curvature"},
    {8, "Conductivity"},
    {9, "Density"},
    {10, "Displacement"},
    {11, "ElectricalCurrentDensity"},
    {12, "Energy"},
    {13, "Force"},
    {14, "Frequency"},
    {15, "HeatFlux"},
    {16, "Length"},
    {17, "MagneticVectorPotential"},
    {18, "Mass"},
    {19, "Moment"},
    {20, "NanoscopicLength"},
    {21, "NucleiNumberDensity"},
    {22, "Power"},
    {23, "PowerDensity"},
    {24, "Pressure"},
    {25, "SpecificHeat"},
    {26, "ShearRate"},
    {27, "SolidAngle"},
    {28, "Stiffness"},
    {29, "Temperature"},
    {30, "Tesla"},
    {31, "ThermalDiffusivity"},
    {32, "ThermalExpansion"},
    {33, "Time"},
    {34, "Velocity"},
    {35, "Viscosity"},
    {36, "Volume"},
    {37, "VolumetricFlowRate"},
    {38, "Voltage"},
    {39, "ThermalGradient"},
    {40, "NormalizedThickness"},
};

}  // namespace

// Looks the value up in the same table that parse uses, so a name added to kNames serves both
// directions.
const char* UnitCategoryType::toName(bool resolveUnknown) const {
  return nameWithNames(kNames, kClassName, resolveUnknown);
}

// The 0 handed on is the number of Undefined in kNames; kClassName is the same key that toName
// passes.
bool UnitCategoryType::parse(const char* text, bool keepUnknown) {
  return parseWithNames(kNames, kClassName, 0, text, keepUnknown);
}

}  // namespace TrevalonDataModel
