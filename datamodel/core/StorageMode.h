// The storage mode (layout) of a project folder, as objects, the folder cache and the serializers
// keep it, and as the project save takes it for its mode.
#pragma once

#include <cstdint>

namespace TrevalonDataModel {

namespace StorageMode {
// One file per object: "<id>.json" beside "<id>.relationships.json".
inline constexpr int32_t Separated = 0;
// Everything in "project.json".
inline constexpr int32_t SingleFile = 1;
}  // namespace StorageMode

}  // namespace TrevalonDataModel
