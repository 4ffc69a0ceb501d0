// The object pointers of the schema: compiled once here for every pointee type of the schema
// (the header holds the definitions, so test classes and new pointee types work without a line here).
#include "datamodel/core/TrevalonPtrImpl.h"
#include "datamodel/schema/geometry/GeometryIdealizationBase.h"

namespace TrevalonDataModel {

template class TrevalonPtr<GeometryIdealizationBase>;

}  // namespace TrevalonDataModel
