// The process-wide application id under which the data model files its own external data.
#pragma once

#include <string>

namespace TrevalonDataModel {

// The application id under which the data model keeps its own external data.
const std::string& ownApplicationId();
void setOwnApplicationId(const std::string& id);

}  // namespace TrevalonDataModel
