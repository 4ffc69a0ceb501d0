// Whether a file-backed object's data file is kept with the project (Persistent) or not (Transient).
#pragma once

#include "datamodel/core/TrevalonEnum.h"

namespace TrevalonDataModel {

class PersistenceType : public TrevalonEnum {
 public:
  enum : int32_t { Persistent = 0, Transient = 1 };

  PersistenceType() = default;
  explicit PersistenceType(int32_t value) : TrevalonEnum(value) {}

  const char* toName(bool resolveUnknown) const override;
  bool parse(const char* text, bool keepUnknown) override;
  int highestValue() const override { return Transient; }
};

}  // namespace TrevalonDataModel
