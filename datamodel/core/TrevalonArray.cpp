// The value arrays of the schema, compiled once here for every value type in use (the header holds
// the definitions, so other value types work without a line here).
#include "datamodel/core/TrevalonArray.h"

#include "datamodel/schema/geometry/PlaneType.h"
#include "datamodel/schema/studies/SolveStateType.h"

namespace TrevalonDataModel {

template class TrevalonArray<bool>;
template class TrevalonArray<float>;
template class TrevalonArray<double>;
template class TrevalonArray<int64_t>;
template class TrevalonArray<std::string>;
template class TrevalonArray<TrevalonUniqueId>;
template class TrevalonArray<PlaneType>;
template class TrevalonArray<SolveStateType>;

}  // namespace TrevalonDataModel
