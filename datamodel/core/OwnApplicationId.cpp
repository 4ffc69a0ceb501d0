// The process-wide application id.
#include "datamodel/core/OwnApplicationId.h"

namespace TrevalonDataModel {

namespace {

// Holds the id in a function-local static, built on first use and thus usable during static
// initialization; the setter assigns in place, so references returned earlier show the new text.
std::string& ownApplicationIdText() {
  static std::string id = "00000000-F192-49E4-8AFA-7DAB79A25D85";
  return id;
}

}  // namespace

const std::string& ownApplicationId() { return ownApplicationIdText(); }
void setOwnApplicationId(const std::string& id) { ownApplicationIdText() = id; }

}  // namespace TrevalonDataModel
