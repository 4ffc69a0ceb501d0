// The object arrays of the schema: compiled once here for every element type of the schema
// (the header holds the definitions, so test classes and new element types work without a line here).
#include "datamodel/core/TrevalonObjectsArrayImpl.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/common/Attribute.h"
#include "datamodel/schema/common/AttributeAssignment.h"
#include "datamodel/schema/common/AttributeGeometryAssignment.h"
#include "datamodel/schema/common/PairFloat64.h"
#include "datamodel/schema/geometry/GeometryReference.h"
#include "datamodel/schema/geometry/Plane3d.h"
#include "datamodel/schema/geometry/Point2d.h"
#include "datamodel/schema/geometry/Point3d.h"
#include "datamodel/schema/geometry/Vector3d.h"

namespace TrevalonDataModel {

template class TrevalonObjectsArray<ApplicationData>;
template class TrevalonObjectsArray<ApplicationDataItem>;
template class TrevalonObjectsArray<Attribute>;
template class TrevalonObjectsArray<AttributeAssignment>;
template class TrevalonObjectsArray<AttributeGeometryAssignment>;
template class TrevalonObjectsArray<GeometryReference>;
template class TrevalonObjectsArray<PairFloat64>;
template class TrevalonObjectsArray<Plane3d>;
template class TrevalonObjectsArray<Point2d>;
template class TrevalonObjectsArray<Point3d>;
template class TrevalonObjectsArray<Vector3d>;

}  // namespace TrevalonDataModel
