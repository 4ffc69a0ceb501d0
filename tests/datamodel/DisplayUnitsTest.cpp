// Unit names by category, the unit-setting maker and the display-units document.
#include "datamodel/core/DisplayUnits.h"

#include <gtest/gtest.h>

#include "datamodel/core/UnitCategoryType.h"
#include "datamodel/schema/common/DisplayUnitsItem.h"

namespace TrevalonDataModel {
namespace {

// Checks the number of names and both ends of each list. The position of a name matters, because
// makeUnitSetting picks units by index.
TEST(DisplayUnitsTest, UnitNamesByCategory) {
  struct Case {
    int32_t category;
    size_t count;
    const char* first;
    const char* last;
  } cases[] = {
      {UnitCategoryType::Number, 1, "", ""},
      {UnitCategoryType::Percentage, 1, "Percent", "Percent"},
      {UnitCategoryType::Acceleration, 5, "MetersPerSquareSecond", "InchesPerSquareSecond"},
      {UnitCategoryType::Force, 8, "Newtons", "OuncesForce"},
      {UnitCategoryType::Length, 7, "Meters", "Mils"},
      {UnitCategoryType::Mass, 6, "Grams", "OuncesMass"},
      {UnitCategoryType::Pressure, 6, "Pascals", "Bars"},
      {UnitCategoryType::Power, 1, "Watt", "Watt"},
      {UnitCategoryType::NanoscopicLength, 1, "Meters", "Meters"},
      {UnitCategoryType::Stiffness, 4, "NewtonsPerMeter", "PoundsForcePerFoot"},
      {UnitCategoryType::ThermalGradient, 1, "KelvinPerMeter", "KelvinPerMeter"},
      {UnitCategoryType::Undefined, 0, nullptr, nullptr},
      {UnitCategoryType::Ratio, 0, nullptr, nullptr},
      {UnitCategoryType::SolidAngle, 0, nullptr, nullptr},
      {UnitCategoryType::NormalizedThickness, 0, nullptr, nullptr},
      {41, 0, nullptr, nullptr},
      {-1, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto names = unitNames(c.category);
    ASSERT_EQ(names.size(), c.count) << c.category;
    // A category without a list gives an empty container, on which front and back must not be
    // called.
    if (c.count == 0) continue;
    EXPECT_STREQ(names.front(), c.first) << c.category;
    EXPECT_STREQ(names.back(), c.last) << c.category;
  }
  // Every other category with a list: 37 in all.
  int withList = 0;
  // The range 0 to 40 has 41 values, so 37 with a list leaves exactly four without one. A category
  // added to the range or given a list changes this count.
  for (int32_t category = 0; category <= 40; ++category) withList += unitNames(category).empty() ? 0 : 1;
  EXPECT_EQ(withList, 37);
}

// The last argument is an index into the names of the category. Force has eight, 0 to 7: 5 gives
// TonsForce, while 8 and -1 fall outside and give an empty unit type, with the category still set.
TEST(DisplayUnitsTest, MakeUnitSetting) {
  DisplayUnitSetting tons = makeUnitSetting(UnitCategoryType::Force, 0.01, true, 5);
  EXPECT_EQ(tons.category, 13);
  EXPECT_EQ(tons.unitType, "TonsForce");
  EXPECT_DOUBLE_EQ(tons.accuracy, 0.01);
  EXPECT_TRUE(tons.showSymbol);
  DisplayUnitSetting outside = makeUnitSetting(UnitCategoryType::Force, 1.0, false, 8);
  EXPECT_EQ(outside.category, 13);
  EXPECT_EQ(outside.unitType, "");
  EXPECT_EQ(makeUnitSetting(UnitCategoryType::Force, 1.0, false, -1).unitType, "");
  // Number has a single name, which is itself empty. Index 0 finds it and 1 and 7 are out of
  // range, so the result is the same text for two different reasons.
  for (int unit : {0, 1, 7})
    EXPECT_EQ(makeUnitSetting(UnitCategoryType::Number, 1.0, false, unit).unitType, "");
  EXPECT_EQ(makeUnitSetting(UnitCategoryType::Angle, 1.0, false, 1).unitType, "Radians");
}

TEST(DisplayUnitsTest, DocumentWithoutSettingsHasNullUnits) {
  Json::Value document = makeDisplayUnitsDocument({}, {true, 0.5, true});
  EXPECT_TRUE(document["Units"].isNull());
  ASSERT_TRUE(document.isMember("Units"));
  // A const reference, because reading a missing member through it adds nothing: the size checked
  // at the end counts only what the maker wrote.
  const Json::Value& globals = document["GlobalParameters"];
  EXPECT_DOUBLE_EQ(globals["GlobalAccuracy"].asDouble(), 0.5);
  EXPECT_TRUE(globals["SuppressTrailingZeros"].asBool());
  EXPECT_TRUE(globals["UseGlobalAccuracy"].asBool());
  EXPECT_EQ(globals.size(), 3u);
}

TEST(DisplayUnitsTest, DocumentNamesCategoriesByTheirNames) {
  DisplayUnitSettings settings;
  // Unit 2 means a different name in each category: MegaPascals for Pressure, Millimeters for
  // Length. The key of the map and the category inside the setting are given separately and have
  // to match.
  settings[UnitCategoryType::Pressure] = makeUnitSetting(UnitCategoryType::Pressure, 0.1, true, 2);
  settings[UnitCategoryType::Length] = makeUnitSetting(UnitCategoryType::Length, 0.001, false, 2);
  settings[12345] = DisplayUnitSetting(12345, 1.0, false, "");  // no name: the empty member name
  Json::Value document = makeDisplayUnitsDocument(settings, {});
  const Json::Value& units = document["Units"];
  ASSERT_TRUE(units.isObject());
  // jsoncpp keeps members sorted by name, so the empty name comes first and Length before
  // Pressure, whatever the order in which the settings were added.
  EXPECT_EQ(units.getMemberNames(), (std::vector<std::string>{"", "Length", "Pressure"}));
  EXPECT_EQ(units["Pressure"]["UnitType"].asString(), "MegaPascals");
  EXPECT_TRUE(units["Pressure"]["ShowSymbol"].asBool());
  EXPECT_DOUBLE_EQ(units["Length"]["Accuracy"].asDouble(), 0.001);
  EXPECT_EQ(units["Length"]["UnitType"].asString(), "Millimeters");
  // Parameters left at their defaults do not switch the global accuracy on, so the accuracy of
  // each setting is not overridden by omission.
  EXPECT_FALSE(document["GlobalParameters"]["UseGlobalAccuracy"].asBool());
}

TEST(DisplayUnitsTest, ItemIsNamedAndStaysNew) {
  DisplayUnitSettings settings;
  settings[UnitCategoryType::Force] = makeUnitSetting(UnitCategoryType::Force, 0.1, true, 1);
  ApplicationDataItem item = makeDisplayUnitsItem(settings, {false, 2.0, true});
  EXPECT_EQ(item.getName(), "DisplayUnits");
  // Filling in the name and the value while making the item must not turn it to Modified: it has
  // never been saved, and New is what says so.
  EXPECT_EQ(item.state(), New);
  EXPECT_EQ(item.getValue().member("Units").member("Force").member("UnitType").asText(), "KiloNewtons");
  // The item carries the whole document, the same one that makeDisplayUnitsDocument gives for
  // these settings and parameters, so the two makers cannot drift apart unnoticed.
  EXPECT_EQ(item.getValue().value(), makeDisplayUnitsDocument(settings, {false, 2.0, true}));
}

}  // namespace
}  // namespace TrevalonDataModel
