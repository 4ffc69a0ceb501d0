// A whole display-units choice of a host (one setting per unit category and the global display
// parameters) as the JSON document of the application-data item "DisplayUnits".
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>

#include "datamodel/core/DisplayUnitSetting.h"

namespace TrevalonDataModel {

struct DisplayUnitGlobalParameters {
  bool useGlobalAccuracy = false;
  double globalAccuracy = 0.0;
  bool suppressTrailingZeros = false;
};

// Settings keyed by UnitCategoryType value; the key names the category, the setting's own category
// is not read.
using DisplayUnitSettings = std::map<int32_t, DisplayUnitSetting>;

// {"GlobalParameters": {...}, "Units": {<category name>: {"Accuracy", "ShowSymbol", "UnitType"}}}, the
// categories in ascending value; "Units" is null when settings is empty. A category without a name
// (neither defined nor kept) gives a member with the empty name.
Json::Value makeDisplayUnitsDocument(const DisplayUnitSettings& settings,
                                     const DisplayUnitGlobalParameters& global);

// The item that carries the document is made in the schema layer (schema/common/DisplayUnitsItem.h).

}  // namespace TrevalonDataModel
