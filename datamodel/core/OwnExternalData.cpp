// The data model's own entries in an object's external-data map.
#include "datamodel/core/OwnExternalData.h"

#include "datamodel/core/OwnApplicationId.h"
#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {

// Reads and writes values in a two-level map, application id first and key second, under whatever
// ownApplicationId() returns at that moment. The read uses find on both levels, so asking for a
// missing value adds no entry.
std::string ownExternalValue(const TrevalonUniqueObject& object, const std::string& key) {
  const auto& data = object.externalData();
  auto application = data.find(ownApplicationId());
  if (application == data.end()) return std::string();
  auto value = application->second.find(key);
  return value == application->second.end() ? std::string() : value->second;
}

// Marks the object modified even when value equals the stored text.
void setOwnExternalValue(TrevalonUniqueObject& object, const std::string& key, const std::string& value) {
  object.externalData()[ownApplicationId()][key] = value;
  object.markModified();
}

}  // namespace TrevalonDataModel
