// The "DisplayUnits" document.
#include "datamodel/core/DisplayUnits.h"

#include "datamodel/core/UnitCategoryType.h"

namespace TrevalonDataModel {

Json::Value makeDisplayUnitsDocument(const DisplayUnitSettings& settings,
                                     const DisplayUnitGlobalParameters& global) {
  Json::Value units;  // null until a member is set
  // The map's key decides the member's name, and the setting supplies only the three values below.
  for (const auto& [category, setting] : settings) {
    Json::Value unit(Json::objectValue);
    unit["Accuracy"] = setting.accuracy;
    unit["ShowSymbol"] = setting.showSymbol;
    unit["UnitType"] = setting.unitType;
    // The first assignment turns units from null into an object. Categories that share a name also
    // share a member, so the one with the higher value replaces the earlier one.
    units[UnitCategoryType(category).toName(true)] = unit;
  }
  Json::Value globals(Json::objectValue);
  // Written even when useGlobalAccuracy is false, so the chosen number is kept while it is
  // switched off.
  globals["GlobalAccuracy"] = global.globalAccuracy;
  globals["SuppressTrailingZeros"] = global.suppressTrailingZeros;
  globals["UseGlobalAccuracy"] = global.useGlobalAccuracy;
  Json::Value document(Json::objectValue);
  document["GlobalParameters"] = globals;
  document["Units"] = units;
  return document;
}

}  // namespace TrevalonDataModel
