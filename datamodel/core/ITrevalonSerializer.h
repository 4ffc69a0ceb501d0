// The target of a save as the object roots see it: where the objects are written and in which layout.
// The JSON writers implement it; the object roots take their folder and storage mode from it when a
// save succeeds.
#pragma once

#include <cstdint>
#include <string>

namespace TrevalonDataModel {

class TrevalonMessages;
class TrevalonObject;

class ITrevalonSerializer {
 public:
  virtual ~ITrevalonSerializer() = default;

  // The folder the objects are written into (UTF-8).
  virtual const std::string& folder() const = 0;
  // 0 one file per object, 1 everything in "project.json".
  virtual int32_t storageMode() const = 0;
  // Records the link {typeName, id} of the owner's member memberName (one of a list when isArray;
  // added: made since the last save into the same folder). 0, or a negative code filed in messages.
  virtual int32_t registerRelationship(const std::string& /*ownerId*/, const std::string& /*memberName*/,
                                       const std::string& /*typeName*/, const std::string& /*id*/,
                                       bool /*isArray*/, TrevalonMessages& /*messages*/, bool /*added*/) {
    return 0;
  }
  // Records a ready JSON text (a value array) as the owner's attribute memberName; 0 or a code.
  virtual int32_t writeText(const std::string& /*ownerId*/, const std::string& /*memberName*/,
                            const std::string& /*text*/) {
    return 0;
  }
  // Records text as the owner's string attribute name (quoted and escaped when written).
  virtual void writeString(const std::string& /*ownerId*/, const std::string& /*name*/,
                           const std::string& /*text*/) {}
  // The same for the owner's data-file attributes ("datafileattributes").
  virtual void writeDataFileString(const std::string& /*ownerId*/, const std::string& /*name*/,
                                   const std::string& /*text*/) {}
  // Builds the entry of object, with typeName as its "type", from what was recorded for it; 0 or a
  // code filed in messages.
  virtual int32_t writeObject(const TrevalonObject& /*object*/, const std::string& /*typeName*/,
                              TrevalonMessages& /*messages*/) {
    return 0;
  }
};

// Options of one save (the flags travel separately).
struct SaveOptions {
  bool writeTextCopies = false;
  bool incremental = false;
};

}  // namespace TrevalonDataModel
