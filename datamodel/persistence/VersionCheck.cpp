// The version check of a loaded root entry.
#include "datamodel/persistence/VersionCheck.h"

#include <json/value.h>

#include <string>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/TrevalonJson.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonVersion.h"

namespace TrevalonDataModel {

namespace {

// Walks down from a loaded entry through its nested "attributes" until a level holds "Version",
// then compares that value with the library's current version. Each refusal returns what
// object.addMessage gives back. A newer minor version also files a message, but its result is
// dropped and 0 returned, so the load goes on.
constexpr const char* kBadFormatText = "Incorrect version format. Should be major.minor.patch (e.g. 9.1.0)";
constexpr const char* kCorruptedText = "Corrupted Version member in Json file. Not proper file format.";

bool hasMember(const Json::Value& v, const char* name) { return v.isObject() && v.isMember(name); }

}  // namespace

int32_t checkVersion(const TrevalonObject& object, const TrevalonJson& json, TrevalonMessages& messages,
                     bool projectFlag) {
  const Json::Value* v = &json.value();
  // Each round descends one level into "attributes", so a crafted entry ends after its own depth.
  while (true) {
    // Null passes here like an object: hasMember is false for it, so a null entry falls through to
    // the return of 0 below.
    if (!v->isObject() && !v->isNull()) {
      return object.addMessage(messages, MessageCode::ReadingJson, kCorruptedText);
    }
    if (hasMember(*v, "Version")) break;
    // Tested after "Version", so an entry holding both is still checked by its version.
    if (hasMember(*v, "data")) {
      return projectFlag ? object.addMessage(messages, MessageCode::BadVersionFormat, kBadFormatText) : 0;
    }
    // Read after the "data" test of the same level, so a "Project" type found here affects only
    // the levels below it.
    if (hasMember(*v, "type")) {
      const Json::Value& type = (*v)["type"];
      if (type.isString() && type.asString() == "Project") projectFlag = true;
    }
    if (!hasMember(*v, "attributes")) return 0;
    v = &(*v)["attributes"];
  }

  const Json::Value& stored = (*v)["Version"];
  // An array or an object has no text: a bad version rather than an exception out of the load.
  if (stored.isArray() || stored.isObject()) {
    return object.addMessage(messages, MessageCode::BadVersionFormat, kBadFormatText);
  }
  // asString turns numbers, booleans and null into text, so these reach isValid instead of
  // throwing.
  TrevalonVersion fileVersion(stored.asString());
  if (!fileVersion.isValid())
    return object.addMessage(messages, MessageCode::BadVersionFormat, kBadFormatText);

  const TrevalonVersion& lib = TrevalonVersion::current();
  if (fileVersion.getMajor() > lib.getMajor()) {
    return object.addMessage(messages, MessageCode::HigherVersion,
                             "Unable to load project saved with higher Major version (" +
                                 fileVersion.getText() +
                                 ") then current TrevalonDataModel library version (" + lib.getText() + ").");
  }
  // Minors count only between equal majors: file 8.7.0 passes silently under library 9.1.0
  // although 7 > 1. The patch number is not compared at all.
  if (fileVersion.getMajor() == lib.getMajor() && fileVersion.getMinor() > lib.getMinor()) {
    object.addMessage(messages, MessageCode::HigherMinorVersion,
                      "Project with higher Minor version (" + fileVersion.getText() +
                          ") than current TrevalonDataModel library version loaded (" + lib.getText() + ").");
  }
  return 0;
}

}  // namespace TrevalonDataModel
