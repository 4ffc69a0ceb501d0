// The single-file layout: every entry of the save goes into one "project.json", the entries in the
// order the save reached them (the project first), each with its relationships inline.
#pragma once

#include "datamodel/core/StorageMode.h"
#include "datamodel/persistence/FileTrevalonSerializer.h"

namespace TrevalonDataModel {

class OneJsonFileSerializer : public FileTrevalonSerializer {
 public:
  using FileTrevalonSerializer::FileTrevalonSerializer;

  int32_t storageMode() const override { return StorageMode::SingleFile; }
  // Builds object's entry (at two tabs) in its buffer from what was recorded for it, then copies the
  // files of its kept linked entries. 0, -9973 (a kept attribute has no text) or -9980.
  int32_t writeObject(const TrevalonObject& object, const std::string& typeName,
                      TrevalonMessages& messages) override;
  // Gives each entry a buffer of its own, then copies their files.
  int32_t writeKeptEntries(const TrevalonObject& holder, const std::vector<TrevalonJson>& entries,
                           TrevalonMessages& messages) override;
  // Writes "project.json" in full, replacing the old file only once the new one is complete, then
  // deletes the files queued for deletion and the separated-layout files of every object it holds
  // ("<id>.json" and "<id>.relationships.json" with its side files), which would otherwise be opened
  // in its place. False, with every file as it was, when it cannot be written.
  bool flush() override;

 private:
  // Paths of the folder's separated-layout files of the objects in "project.json"; none when a
  // relationships file of another object links to one of them (a part of a separated project was
  // saved on its own into its folder).
  std::vector<std::string> separatedFilesOfSavedObjects() const;

  std::vector<std::string> keptEntryIds_;
};

}  // namespace TrevalonDataModel
