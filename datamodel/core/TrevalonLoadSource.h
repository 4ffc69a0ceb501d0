// What an object reads while it loads: the folder and layout it is loaded from, the JSON entries of
// the objects it links and the reading of its property tables. The folder cache is the one that
// loading uses; the object classes see no more of it than this, so that they do not depend on how
// a folder is read.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <string>

#include "datamodel/core/PropertyDescriptor.h"

namespace TrevalonDataModel {

class TrevalonJson;
class TrevalonMessages;
class TrevalonObject;
struct LoadOptions;

class TrevalonLoadSource {
 public:
  virtual ~TrevalonLoadSource() = default;

  // The folder the objects are read from, and its StorageMode.
  virtual const std::string& folder() const = 0;
  virtual int32_t storageMode() const = 0;
  // Whether a member-name migration changed an entry of this load.
  virtual bool migrated() const = 0;
  // The "relationships" member of id's entry, or null; valid while the source lives.
  virtual const Json::Value* findRelationships(const std::string& id) = 0;
  // Fills entry with the entry of id and returns 0, or a message code.
  virtual int32_t getObjectJson(const std::string& id, TrevalonJson& entry) = 0;
  // Whether relationship side files of id were found.
  virtual bool hasSideFilesFor(const std::string& id) const = 0;
  // Reads the records of one table of object's chain from its JSON entry; 0 or the first failing
  // record's code (filed).
  virtual int32_t loadProperties(TrevalonObject& object, const TrevalonJson& json,
                                 const PropertyTableEntry& tableEntry, TrevalonMessages& messages,
                                 const LoadOptions* options) = 0;
  // Keeps the members of id's entry that object's class does not know; entryAtHand is the entry being
  // loaded, or null.
  virtual int32_t checkForwardMembers(TrevalonObject& object, const std::string& id,
                                      TrevalonMessages& messages, const TrevalonJson* entryAtHand) = 0;

 protected:
  TrevalonLoadSource() = default;
  TrevalonLoadSource(const TrevalonLoadSource&) = default;
  TrevalonLoadSource& operator=(const TrevalonLoadSource&) = default;
};

}  // namespace TrevalonDataModel
