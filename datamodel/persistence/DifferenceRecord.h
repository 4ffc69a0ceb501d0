// The differences a JSON comparison records: one record per difference and side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/core/TrevalonUniqueId.h"

namespace TrevalonDataModel {

enum class DifferenceKind : int32_t {
  Unknown = 0,
  AdditionalProperty = 1,
  ValueMismatch = 2,
  TypeMismatch = 4,
  AdditionalObject = 8,
};

// The message of a kind value; the empty text for a value that is no kind.
const char* differenceMessage(int32_t kind);

struct DifferenceRecord {
  // The id of the object on this record's side.
  TrevalonUniqueId objectId = TrevalonUniqueId::Undefined();
  int32_t kind = 0;
  // Member names from the document's root, joined with "/"; "[index]" added for an additional element.
  std::string path;
  std::string text;
  std::string otherText;
  std::string message;

  friend bool operator==(const DifferenceRecord&, const DifferenceRecord&) = default;
};

struct DifferenceLists {
  std::vector<DifferenceRecord> left;
  std::vector<DifferenceRecord> right;
};

}  // namespace TrevalonDataModel
