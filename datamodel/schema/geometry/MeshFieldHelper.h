// The second base of MeshField: a class without data and without virtual operations, so that the
// mesh fields can be told apart from other file objects by a cast without changing their layout. Its
// operations answer for the MeshField it is part of.
#pragma once

#include <cstdint>

namespace TrevalonDataModel {

class MeshFieldHelper {
 public:
  // True when the field's Encoding pointer holds an object.
  bool hasEncoding() const;
  // Stores NumberOfTuples x Components of the field in count; false (nothing stored) without count.
  bool valueCount(uint64_t* count) const;
};

}  // namespace TrevalonDataModel
