// The writing walk: every property of an object turned into serializer calls, base tables first.
#pragma once

#include <cstdint>

#include "datamodel/core/PropertyDescriptor.h"

namespace TrevalonDataModel {

class ITrevalonSerializer;
class TrevalonMessages;
class TrevalonObject;
struct SaveOptions;

// Writes every property of object described by tableEntry and its base tables (base tables first)
// through serializer: values by kind, members and containers through their own saves (with
// SaveFlags::Member or-ed into flags). Stops at the first member or binary save that fails, files
// "Cannot save object with ID=<id> internal or binary" with its code and returns it; else 0.
int32_t saveProperties(TrevalonObject& object, ITrevalonSerializer& serializer,
                       const PropertyTableEntry& tableEntry, TrevalonMessages& messages, int32_t level,
                       int32_t flags, const SaveOptions* options);

}  // namespace TrevalonDataModel
