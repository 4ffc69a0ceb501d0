// The load and change state of every data-model object (the int32 value of TrevalonObject::state).
#pragma once

#include <cstdint>

namespace TrevalonDataModel {

enum ObjectState : int32_t {
  New = 0,              // made in memory, never loaded or saved
  PartiallyLoaded = 1,  // loaded with LoadMode::Partly; refuses to be saved
  Loaded = 2,           // loaded completely
  Modified = 3,         // changed after a load or a save
  Saved = 4,            // written by the last save
};

}  // namespace TrevalonDataModel
