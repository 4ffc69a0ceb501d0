// The physical unit category of a numeric result or parameter (the UnitCategory member of mesh
// fields and message parameters). Highest value 40; "UnitCategoryType" is its key among kept names.
#pragma once

#include "datamodel/core/TrevalonEnum.h"

namespace TrevalonDataModel {

class UnitCategoryType : public TrevalonEnum {
 public:
  enum : int32_t {
    Undefined = 0,
    Number = 1,
    Ratio = 2,
    Percentage = 3,
    Acceleration = 4,
    Angle = 5,
    Area = 6,
    Curvature = 7,
    Conductivity = 8,
    Density = 9,
    Displacement = 10,
    ElectricalCurrentDensity = 11,
    Energy = 12,
    Force = 13,
    Frequency = 14,
    HeatFlux = 15,
    Length = 16,
    MagneticVectorPotential = 17,
    Mass = 18,
    Moment = 19,
    NanoscopicLength = 20,
    NucleiNumberDensity = 21,
    Power = 22,
    PowerDensity = 23,
    Pressure = 24,
    SpecificHeat = 25,
    ShearRate = 26,
    SolidAngle = 27,
    Stiffness = 28,
    Temperature = 29,
    Tesla = 30,
    ThermalDiffusivity = 31,
    ThermalExpansion = 32,
    Time = 33,
    Velocity = 34,
    Viscosity = 35,
    Volume = 36,
    VolumetricFlowRate = 37,
    Voltage = 38,
    ThermalGradient = 39,
    NormalizedThickness = 40,
  };

  UnitCategoryType() = default;
  explicit UnitCategoryType(int32_t value) : TrevalonEnum(value) {}

  static constexpr const char* kClassName = "UnitCategoryType";

  const char* toName(bool resolveUnknown) const override;
  bool parse(const char* text, bool keepUnknown) override;
  int highestValue() const override { return NormalizedThickness; }
};

}  // namespace TrevalonDataModel
