// Constructors of PairFloat64 from its two numbers.
#include "datamodel/schema/common/PairFloat64.h"

namespace TrevalonDataModel {

PairFloat64::PairFloat64(const char* className, double first, double second) : PairFloat64(className) {
  mFirst = first;
  mSecond = second;
}

PairFloat64::PairFloat64(double first, double second) : PairFloat64("PairFloat64", first, second) {}

}  // namespace TrevalonDataModel
