// How a host displays the values of one unit category: the unit (by its name), the accuracy and
// whether the symbol is shown, with the unit names each category knows. Nothing in the solve uses
// them; they are part of the library's interface for hosts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace TrevalonDataModel {

struct DisplayUnitSetting {
  DisplayUnitSetting() = default;
  DisplayUnitSetting(int32_t category, double accuracy, bool showSymbol, std::string unitType)
      : category(category), accuracy(accuracy), showSymbol(showSymbol), unitType(std::move(unitType)) {}

  int32_t category = 0;  // a UnitCategoryType value
  double accuracy = 0.0;
  bool showSymbol = false;
  std::string unitType;  // one of the category's unit names, or empty
};

// The unit names of a category, numbered from 0 in order; empty for a category without a unit list
// (Undefined, Ratio, SolidAngle, NormalizedThickness) or a value that is no category.
std::span<const char* const> unitNames(int32_t category);

// A setting for category with the name of unit number unit; the empty unitType for a number outside
// the category's list.
DisplayUnitSetting makeUnitSetting(int32_t category, double accuracy, bool showSymbol, int unit);

}  // namespace TrevalonDataModel
