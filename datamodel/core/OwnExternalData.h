// The data model's own entries in an object's external-data map (TrevalonUniqueObject::externalData).
#pragma once

#include <string>

namespace TrevalonDataModel {

class TrevalonUniqueObject;

// The data model's own values in an object's external data (under ownApplicationId()): the empty
// text when the application or the key is absent; the setter creates what is missing and marks the
// object modified.
std::string ownExternalValue(const TrevalonUniqueObject& object, const std::string& key);
void setOwnExternalValue(TrevalonUniqueObject& object, const std::string& key, const std::string& value);

}  // namespace TrevalonDataModel
