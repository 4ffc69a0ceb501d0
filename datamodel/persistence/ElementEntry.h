// What the matching of array elements knows of one element: its index, id, lower-cased type and
// relationship path, and its exact and loose keys.
#pragma once

#include <cstdint>
#include <string>

namespace TrevalonDataModel {
namespace compare_detail {

struct ElementEntry {
  int32_t index = 0;
  std::string id;
  std::string type;
  std::string path;
  std::string exactKey;
  std::string looseKey;
};

}  // namespace compare_detail
}  // namespace TrevalonDataModel
