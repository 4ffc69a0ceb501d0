// The index of one project folder during one load: the folder, its layout and the JSON entry of
// every object read so far, keyed by id. Every object loaded through it takes its folder and storage
// mode. Owned by the load's entry point and used by one thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "datamodel/persistence/TrevalonJson.h"

namespace TrevalonDataModel {

class TrevalonCache {
 public:
  // storageMode: 0 one file per object, 1 everything in "project.json".
  TrevalonCache(std::string folder, int32_t storageMode);
  virtual ~TrevalonCache() = default;

  const std::string& folder() const { return folder_; }
  int32_t storageMode() const { return storageMode_; }
  bool migrated() const { return migrated_; }

  // The entry of id := a copy of value.
  void setObjectJson(const std::string& id, const Json::Value& value);

  // Fills entry with the entry of id and returns 0; -9968 for the undefined id, -9972 when the
  // single-file index lacks it, -9994 when no entry of that id is known.
  int32_t getObjectJson(const std::string& id, TrevalonJson& entry) const;

  // The "relationships" member of id's entry, or null when the entry or the member is absent.
  TrevalonJson getRelationships(const std::string& id) const;

  // Relationship side files ("<owner>.relationships.<child>.json") found beside the entries.
  void addSideFile(std::string path) { sideFiles_.push_back(std::move(path)); }
  // Whether a side file's name holds id followed by ".relationships." (false for the empty id).
  bool hasSideFilesFor(const std::string& id) const;

 private:
  std::string folder_;
  int32_t storageMode_;
  std::map<std::string, Json::Value> entries_;
  std::vector<std::string> sideFiles_;
  bool migrated_ = false;
};

}  // namespace TrevalonDataModel
