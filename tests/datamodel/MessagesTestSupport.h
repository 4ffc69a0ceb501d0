// Test support: the errors a data-model call collected, as text for a failed assertion's message.
#pragma once

#include <string>

#include "datamodel/core/TrevalonMessages.h"

namespace orvtest {

// One line "<code> <text>" per error, in the order they were added.
inline std::string errorsOf(const TrevalonDataModel::TrevalonMessages& messages) {
  std::string text;
  for (const auto& message : messages.errors())
    text += std::to_string(message.code()) + " " + message.text() + "\n";
  return text;
}

}  // namespace orvtest
