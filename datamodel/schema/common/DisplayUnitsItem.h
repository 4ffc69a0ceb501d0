// The application-data item that carries a host's display-units choice: the part of the display units
// that needs the schema, kept here so that the object core does not reach up into it.
#pragma once

#include "datamodel/core/DisplayUnits.h"
#include "datamodel/core/TrevalonJson.h"
#include "datamodel/schema/common/ApplicationDataItem.h"

namespace TrevalonDataModel {

// A new application-data item named "DisplayUnits" holding makeDisplayUnitsDocument as its Value; the
// item stays New.
inline ApplicationDataItem makeDisplayUnitsItem(const DisplayUnitSettings& settings,
                                                const DisplayUnitGlobalParameters& global) {
  ApplicationDataItem item;
  item.setName("DisplayUnits");
  item.setValue(TrevalonJson(makeDisplayUnitsDocument(settings, global)));
  return item;
}

}  // namespace TrevalonDataModel
