// Options of one load, passed by pointer from the entry point to every object, container and
// relationship load below it.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace TrevalonDataModel {

// The values of LoadOptions::loadMode.
namespace LoadMode {
// Every object and element is loaded.
inline constexpr int32_t Everything = 0;
// Elements of object arrays stay unloaded (ids only) and every loaded object is PartiallyLoaded,
// which refuses to be saved.
inline constexpr int32_t Partly = 1;
// Elements of object arrays stay unloaded (ids only); the loaded objects are Loaded.
inline constexpr int32_t DeferElements = 2;
}  // namespace LoadMode

struct LoadOptions {
  // Folder scans collect relationship side files and entry lookups merge them.
  bool mergeSideFiles = false;
  // One of LoadMode; any value but Everything leaves elements of object arrays unloaded.
  int32_t loadMode = LoadMode::Everything;
  // With a loadMode other than Everything only elements of these exact classes stay unloaded; empty
  // means all.
  std::vector<const std::type_info*> deferredClasses;
};

}  // namespace TrevalonDataModel
