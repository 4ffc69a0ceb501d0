// Options of one load, passed by pointer from the entry point to every object, container and
// relationship load below it.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace TrevalonDataModel {

struct LoadOptions {
  // Folder scans collect relationship side files and entry lookups merge them.
  bool mergeSideFiles = false;
  // 0 loads everything; non-zero leaves elements of object arrays unloaded (ids only), and 1 also
  // leaves every loaded object PartiallyLoaded.
  int32_t loadMode = 0;
  // With a non-zero loadMode only elements of these exact classes stay unloaded; empty means all.
  std::vector<const std::type_info*> deferredClasses;
};

}  // namespace TrevalonDataModel
