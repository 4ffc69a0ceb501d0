// The target of a save as the object roots see it: where the objects are written and in which layout.
// The JSON writers implement it; the object roots take their folder and storage mode from it when a
// save succeeds.
#pragma once

#include <cstdint>
#include <string>

namespace TrevalonDataModel {

class TrevalonMessages;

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
};

// Options of one save (the flags travel separately).
struct SaveOptions {
  bool writeTextCopies = false;
  bool incremental = false;
};

}  // namespace TrevalonDataModel
