// Messages of the difference kinds.
#include "datamodel/persistence/DifferenceRecord.h"

namespace TrevalonDataModel {

// The kinds are single bits, yet each is matched alone: a combination such as 3 (1 and 2 together)
// reaches the default and gives the empty text.
const char* differenceMessage(int32_t kind) {
  switch (kind) {
    case 0:
      return "Unknown";
    case 1:
      return "Additional property in object found.";
    case 2:
      return "Property value mismatch found.";
    case 4:
      return "Property type mismatch found.";
    case 8:
      return "Additional object found.";
    default:
      return "";
  }
}

}  // namespace TrevalonDataModel
