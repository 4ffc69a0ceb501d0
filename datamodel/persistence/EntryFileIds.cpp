// The entry files' ids.
#include "datamodel/persistence/EntryFileIds.h"

#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/JsonFiles.h"

namespace TrevalonDataModel {

const std::optional<std::string>& EntryFileIds::of(TrevalonUniqueObject& object) {
  static const std::optional<std::string> none;
  // An object that was never loaded or saved has no folder: its file name alone would name a file
  // of the current folder.
  const std::string& folder = object.folderWithSeparator();
  if (folder.empty()) return none;
  std::string path = folder + object.fileName(0);
  auto known = byPath_.find(path);
  if (known != byPath_.end()) return known->second;
  std::optional<std::string> id;
  auto [code, root] = readJsonFile(path);
  if (code == 0 && root.isObject() && root["data"].isArray() && !root["data"].empty()) {
    const Json::Value& first = root["data"][0u];
    if (first.isObject() && first.isMember("id")) id = memberText(first, "id");
  }
  return byPath_.emplace(std::move(path), std::move(id)).first->second;
}

}  // namespace TrevalonDataModel
