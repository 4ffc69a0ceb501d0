// The element type of a binary array file, which the file itself does not record: its holder keeps
// it (a mesh field's DataType). "BinaryVariableType" is its key among kept names.
#pragma once

#include <cstdint>

#include "datamodel/core/TrevalonEnum.h"

namespace TrevalonDataModel {

class BinaryVariableType : public TrevalonEnum {
 public:
  enum : int32_t {
    Int32 = 0,
    Float64 = 1,
    UInt64 = 2,
    Float32 = 3,
    TrevalonUniqueId = 4,
    Bool = 5,
  };

  BinaryVariableType() = default;
  explicit BinaryVariableType(int32_t value) : TrevalonEnum(value) {}

  const char* toName(bool resolveUnknown) const override;
  bool parse(const char* text, bool keepUnknown) override;
  int highestValue() const override { return Bool; }

  static constexpr const char* className = "BinaryVariableType";
};

}  // namespace TrevalonDataModel
