// Constructors of Dim3Int64 from its components.
#include "datamodel/schema/geometry/Dim3Int64.h"

namespace TrevalonDataModel {

Dim3Int64::Dim3Int64(const char* className, int64_t i, int64_t j, int64_t k) : Dim3Int64(className) {
  mI = i;
  mJ = j;
  mK = k;
}

Dim3Int64::Dim3Int64(int64_t i, int64_t j, int64_t k) : Dim3Int64("Dim3Int64", i, j, k) {}

}  // namespace TrevalonDataModel
