// The unit categories: every documented value and name, parsing and kept names.
#include "datamodel/core/UnitCategoryType.h"

#include "datamodel/core/TextHelpers.h"

#include <gtest/gtest.h>

namespace TrevalonDataModel {
namespace {

// The documented table, written out by hand.
const char* const kNames[] = {
    "Undefined",
    "Number",
    "Ratio",
    "Percentage",
    "Acceleration",
    "Angle",
    "Area",
    "Curvature",
    "Conductivity",
    "Density",
    "Displacement",
    "ElectricalCurrentDensity",
    "Energy",
    "Force",
    "Frequency",
    "HeatFlux",
    "Length",
    "MagneticVectorPotential",
    "Mass",
    "Moment",
    "NanoscopicLength",
    "NucleiNumberDensity",
    "Power",
    "PowerDensity",
    "Pressure",
    "SpecificHeat",
    "ShearRate",
    "SolidAngle",
    "Stiffness",
    "Temperature",
    "Tesla",
    "ThermalDiffusivity",
    "ThermalExpansion",
    "Time",
    "Velocity",
    "Viscosity",
    "Volume",
    "VolumetricFlowRate",
    "Voltage",
    "ThermalGradient",
    "NormalizedThickness",
};

TEST(UnitCategoryTypeTest, EveryValueHasItsName) {
  // The position in the table is the value, so the size has to be right before the loop reads up
  // to index 40. A new category must be added at its own position, and the limits here changed
  // with it.
  ASSERT_EQ(std::size(kNames), 41u);
  for (int32_t value = 0; value <= 40; ++value) {
    UnitCategoryType e(value);
    EXPECT_STREQ(e.toName(false), kNames[value]);
    UnitCategoryType parsed;
    // Parsing the lower-case name shows that letter case is ignored. The temporary string lives
    // until the end of the full expression, so the pointer is valid during the call.
    ASSERT_TRUE(parsed.parse(toLower(kNames[value]).c_str(), false)) << kNames[value];
    EXPECT_EQ(parsed.value(), value);
  }
  EXPECT_EQ(UnitCategoryType().highestValue(), 40);
  EXPECT_STREQ(UnitCategoryType(17).toName(false), "MagneticVectorPotential");
}

TEST(UnitCategoryTypeTest, ParseFormsOfOneName) {
  // The name may carry its type as a prefix, and all three forms give 15, the position of HeatFlux
  // in the table.
  for (const char* text : {"UnitCategoryType::HeatFlux", "heatflux", "HEATFLUX"}) {
    UnitCategoryType e;
    ASSERT_TRUE(e.parse(text, false)) << text;
    EXPECT_EQ(e.value(), 15);
  }
}

TEST(UnitCategoryTypeTest, UnknownNamesAreKeptFrom41) {
  UnitCategoryType e;
  EXPECT_FALSE(e.parse("Luminance", false));
  // With false as the second argument an unknown name is refused and the value stays 0.
  EXPECT_EQ(e.value(), 0);
  ASSERT_TRUE(e.parse("Luminance", true));
  // A kept name gets the first number after the highest known value, 40.
  EXPECT_EQ(e.value(), 41);
  EXPECT_STREQ(e.toName(true), "Luminance");
  // A kept name is given out only on request; otherwise the result is an empty text, not a null
  // pointer. The same holds for 42, for which no name was kept.
  EXPECT_STREQ(e.toName(false), "");
  EXPECT_STREQ(UnitCategoryType(42).toName(true), "");
}

}  // namespace
}  // namespace TrevalonDataModel
