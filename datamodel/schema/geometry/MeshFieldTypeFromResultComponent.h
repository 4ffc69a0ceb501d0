// The mesh field type of a result component as the solver numbers it, for the convergence columns.
#pragma once

#include <cstdint>

#include "datamodel/schema/geometry/MeshFieldType.h"

namespace TrevalonDataModel {

// The mesh field type of the solver's result-component code; Undefined for every code without one
// (negative codes included). Any thread.
MeshFieldType meshFieldTypeFromResultComponent(int32_t code);

}  // namespace TrevalonDataModel
