// The ids that the entry files of objects hold, each file read once.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace TrevalonDataModel {

class TrevalonUniqueObject;

// The "id" of the first entry of the JSON files that objects are stored in, each file read and
// parsed once however many objects share it (every object of the single-file layout names
// "project.json"). Serves one walk: the files are taken not to change meanwhile.
class EntryFileIds {
 public:
  // The id text in object's own file; none when the file cannot be read or its first entry has no
  // "id", and, without a read, for an object that was never loaded or saved (it has no folder).
  const std::optional<std::string>& of(TrevalonUniqueObject& object);

 private:
  std::unordered_map<std::string, std::optional<std::string>> byPath_;
};

}  // namespace TrevalonDataModel
