// The reading walk: the records of one property table read from an object's JSON entry.
#pragma once

#include <cstdint>

#include "datamodel/core/PropertyDescriptor.h"

namespace TrevalonDataModel {

class TrevalonCache;
class TrevalonJson;
class TrevalonMessages;
class TrevalonObject;
struct LoadOptions;

// Reads the records of tableEntry (one table of object's chain) from object's JSON entry (the
// "attributes" of a unique object with an id, else the entry itself). Stops at the first failing
// record, files its code with the text "<owner id>: <property name>" and returns it.
int32_t loadProperties(TrevalonObject& object, TrevalonCache& cache, const TrevalonJson& json,
                       const PropertyTableEntry& tableEntry, TrevalonMessages& messages,
                       const LoadOptions* options);

}  // namespace TrevalonDataModel
