// The separated layout: one "<id>.json" per object and one "<id>.relationships.json" per owner of
// links, merged with the relationships file already on disk; links added since the last save into
// the same folder go to side files "<owner>.relationships.<id>.json" instead.
#pragma once

#include <json/value.h>

#include "datamodel/core/StorageMode.h"
#include "datamodel/persistence/FileTrevalonSerializer.h"

namespace TrevalonDataModel {

class SeparatedJsonFilesSerializer : public FileTrevalonSerializer {
 public:
  using FileTrevalonSerializer::FileTrevalonSerializer;

  int32_t storageMode() const override { return StorageMode::Separated; }
  // Builds object's file text in its buffer, registers its kept relationships, gives each kept linked
  // entry a buffer of its own and copies their files. 0, -9973, a registration code or -9980.
  int32_t writeObject(const TrevalonObject& object, const std::string& typeName,
                      TrevalonMessages& messages) override;
  int32_t writeKeptEntries(const TrevalonObject& holder, const std::vector<TrevalonJson>& entries,
                           TrevalonMessages& messages) override;
  // Writes every object file and every new or changed relationships and side file, all of them
  // replacing their targets only once every one is written; then deletes emptied relationships
  // files, merged side files and the files queued for deletion. False, with every file as it was,
  // when any file cannot be read or written.
  bool flush() override;

 private:
  bool flushFiles();
  int32_t registerKept(const std::string& ownerId, const Json::Value& relationships,
                       TrevalonMessages& messages);
};

}  // namespace TrevalonDataModel
