// The target of a save as every saving routine sees it. A save never writes a JSON file while it
// walks the objects: property values, relationship links and finished entries are collected here,
// keyed by object id, and one flush at the end turns them into files. The JSON writers implement it;
// the object roots take their folder and storage mode from it when their save succeeds. One
// serializer serves one save on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datamodel/core/IdPlaces.h"
#include "datamodel/core/PropertyDescriptor.h"

namespace TrevalonDataModel {

class TrevalonEnum;
class TrevalonJson;
class TrevalonMessages;
class TrevalonObject;
struct SaveOptions;

// (name, JSON value text) pairs of one object, in registration order.
using AttributeList = std::vector<std::pair<std::string, std::string>>;

class ITrevalonSerializer {
 public:
  virtual ~ITrevalonSerializer() = default;

  // The folder the objects are written into (UTF-8).
  virtual const std::string& folder() const = 0;
  // The buffer of id's entry, emptied; the id joins the buffer order when it is not yet there.
  virtual std::ostream& objectBuffer(const std::string& id);
  // Builds the entry of object, with typeName as its "type", from what was recorded for it; 0 or a
  // code filed in messages.
  virtual int32_t writeObject(const TrevalonObject& /*object*/, const std::string& /*typeName*/,
                              TrevalonMessages& /*messages*/) {
    return 0;
  }
  // Writes entries a load kept as they were (those of objects a deferred load left unloaded, and of
  // what they link), each under its own id, and copies the files named after their ids from the
  // folder they were loaded from; 0 or a code filed in messages for holder.
  virtual int32_t writeKeptEntries(const TrevalonObject& /*holder*/,
                                   const std::vector<TrevalonJson>& /*entries*/,
                                   TrevalonMessages& /*messages*/) {
    return 0;
  }
  // A StorageMode: Separated (one file per object) or SingleFile (everything in "project.json").
  virtual int32_t storageMode() const = 0;
  // Writes every property of object described by tableEntry and its base tables (base tables first)
  // through this serializer: values by kind, members and containers through their own saves (with
  // SaveFlags::Member or-ed into flags). Stops at the first member or binary save that fails, files
  // "Cannot save object with ID=<id> internal or binary" with its code and returns it; else 0.
  virtual int32_t saveProperties(TrevalonObject& object, const PropertyTableEntry& tableEntry,
                                 TrevalonMessages& messages, int32_t level, int32_t flags,
                                 const SaveOptions* options) = 0;
  // Whether the two folder texts name one folder.
  virtual bool isSameFolder(const std::string& a, const std::string& b) const = 0;
  // Records the link {typeName, id} of the owner's member memberName (one of a list when isArray;
  // added: made since the last save into the same folder). 0, -9968 for an empty owner id, or -9967
  // (filed in messages) for a second id under a single link.
  virtual int32_t registerRelationship(const std::string& /*ownerId*/, const std::string& /*memberName*/,
                                       const std::string& /*typeName*/, const std::string& /*id*/,
                                       bool /*isArray*/, TrevalonMessages& /*messages*/, bool /*added*/) {
    return 0;
  }
  // Typed writers: each records the value's JSON text as the owner's attribute name. The first value
  // recorded for a name stays.
  virtual void writeString(const std::string& /*ownerId*/, const std::string& /*name*/,
                           const std::string& /*text*/) {}
  virtual void writeEnum(const std::string& /*ownerId*/, const std::string& /*name*/,
                         const TrevalonEnum& /*value*/) {}
  virtual void writeBool(const std::string& /*ownerId*/, const std::string& /*name*/, bool /*value*/) {}
  virtual void writeInt64(const std::string& /*ownerId*/, const std::string& /*name*/, int64_t /*value*/) {}
  virtual void writeUInt64(const std::string& /*ownerId*/, const std::string& /*name*/, uint64_t /*value*/) {}
  virtual void writeDouble(const std::string& /*ownerId*/, const std::string& /*name*/, double /*value*/) {}
  virtual void writeFloat(const std::string& /*ownerId*/, const std::string& /*name*/, float /*value*/) {}
  virtual void writeJson(const std::string& /*ownerId*/, const std::string& /*name*/,
                         const TrevalonJson& /*json*/) {}
  // Records a ready JSON value text (a value array) as the owner's attribute; always 0.
  virtual int32_t writeText(const std::string& /*ownerId*/, const std::string& /*memberName*/,
                            const std::string& /*text*/) {
    return 0;
  }
  // The same as writeString for the owner's data-file attributes ("datafileattributes").
  virtual void writeDataFileString(const std::string& /*ownerId*/, const std::string& /*name*/,
                                   const std::string& /*text*/) {}
  // Notes an owner whose entry kept members this version does not know.
  virtual void noteUnknownAttributes(const std::string& /*id*/) {}
  // Copies of what was recorded for the owner; empty when nothing was.
  virtual AttributeList attributesOf(const std::string& /*ownerId*/) const { return {}; }
  virtual AttributeList dataFileAttributesOf(const std::string& /*ownerId*/) const { return {}; }
  // Writes the files; true on success. A failed flush leaves every file that existed before as it was.
  virtual bool flush() { return true; }
  // Records a (name, value text) pair for the owner unless the name is already recorded.
  virtual void addAttribute(const std::string& /*ownerId*/, const std::string& /*name*/,
                            const std::string& /*valueText*/) {}
  virtual void addDataFileAttribute(const std::string& /*ownerId*/, const std::string& /*name*/,
                                    const std::string& /*valueText*/) {}
  // Queues the file at path for deletion once the flush has succeeded; files that the flush itself
  // wrote are never deleted. A serializer that writes no files deletes nothing.
  virtual void removeAfterSave(const std::string& /*path*/) {}
  // Called by an object's save just before it becomes Saved, with what it was before; a serializer
  // whose files could not be written puts these back (rollback), so that no object claims to be
  // stored where nothing was written.
  virtual void noteStateChange(TrevalonObject& /*object*/, int32_t /*state*/, const std::string& /*folder*/,
                               int32_t /*storageMode*/) {}
  virtual void rollback() {}
  // Runs action when the save is undone (rollback), the latest first; a file member puts back the
  // path and state its save changed. A serializer that writes no files never undoes a save.
  virtual void onRollback(std::function<void()> /*action*/) {}
  // Writes a data file of the save (a binary array, an external member's file, a text copy): write
  // fills the path it is handed and returns a message code. A serializer that writes files hands it
  // a temporary file beside target that takes target's place with the JSON files at the flush (a
  // temporary that write removed removes target then), so a failed save leaves target as it was;
  // others hand it target itself. write's code, or -9988 when the temporary cannot be made.
  virtual int32_t writeDataFile(const std::string& target,
                                const std::function<int32_t(const std::string& path)>& write) {
    return write(target);
  }
  // Runs action once the save's files are written (a serializer that writes none runs it at once);
  // after a failed save it never runs. Containers forget what they queued for the save this way.
  // owner is the object whose bookkeeping the action settles: an object reached through several
  // holders is saved once per holder, but only its first action runs.
  virtual void afterCommit(const TrevalonObject& /*owner*/, std::function<void()> action) { action(); }

  // Whether folder names the folder this save writes into, as isSameFolder(folder, folder()) answers.
  // Asked by every object that the save walks, and all of them name one or two folders: each folder
  // text is checked once per save (whether two names are one folder does not change during the walk).
  bool isTargetFolder(const std::string& folder);

  // Ids in the order in which their buffers were first asked for (or their place was reserved).
  const std::vector<std::string>& bufferOrder() const { return bufferOrder_; }
  // Reserves id's place in the buffer order before its buffer exists; nothing when already there.
  void reserveBufferPlace(const std::string& id);

 protected:
  // Appends id to the buffer order unless it is there; its place in bufferOrder().
  size_t addToBufferOrder(const std::string& id);

 private:
  std::unordered_map<std::string, bool> targetFolderAnswers_;
  std::vector<std::string> bufferOrder_;
  IdPlaces places_;  // of the ids in bufferOrder_
  std::ostringstream scratch_;
};

// Options of one save (the flags travel separately).
struct SaveOptions {
  bool writeTextCopies = false;
  bool incremental = false;
};

}  // namespace TrevalonDataModel
