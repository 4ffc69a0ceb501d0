// The version check of a loaded root entry: a newer major version is refused, a newer minor version
// loads with a note, anything else loads silently.
#pragma once

#include <cstdint>

namespace TrevalonDataModel {

class TrevalonJson;
class TrevalonMessages;
class TrevalonObject;

// Checks the "Version" of json (or of its "attributes", when the entry itself has none) against
// TrevalonVersion::current and files what it finds for object. Returns 0 when the load may go on
// (also after filing code 2 for a newer minor version), -9992 for a newer major version, -9991 for a
// version that is not three non-negative integers (or for a whole file reached with projectFlag set)
// and -9996 when a level examined is not a JSON object. Never throws.
int32_t checkVersion(const TrevalonObject& object, const TrevalonJson& json, TrevalonMessages& messages,
                     bool projectFlag);

}  // namespace TrevalonDataModel
