// A link that a deferred load left as it was, for a save to write back.
#pragma once

#include <cstddef>
#include <string>

namespace TrevalonDataModel {

// The linked type and id, and how many elements an array had loaded before it (the link goes back
// at that place).
struct DeferredLink {
  std::string type;
  std::string id;
  size_t place = 0;
};

}  // namespace TrevalonDataModel
