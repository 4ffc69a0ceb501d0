// Flattening a project folder or object into one document.
#include "datamodel/persistence/ProjectFlattening.h"

#include <algorithm>
#include <map>
#include <vector>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonAllObjectIdsVisitor.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/JsonWriting.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/persistence/TrevalonCache.h"

namespace TrevalonDataModel {

namespace {

constexpr const char* kSideFileMark = ".relationships.";

bool isJsonFile(const PathParts& parts) { return toLower(parts.extension) == ".json"; }

std::vector<std::string> sortedFolderFiles(const std::string& folder) {
  // Name order, as the load's folder scans take it, so that the document does not depend on the
  // order the file system lists its entries in.
  std::vector<std::string> files = listFolderFiles(folder);
  std::sort(files.begin(), files.end());
  return files;
}

// The entries of every object reachable from the object of the per-object file at path, in walk
// order, and the side files of its folder; 0 or the failure's code.
int32_t collectFromObjectFile(const std::string& path, Json::Value& entries,
                              std::vector<std::string>& sides) {
  const PathParts parts = splitPath(path);
  if (!isJsonFile(parts) || parts.name.find("relationships") != std::string::npos)
    return MessageCode::ReadingJson;
  auto [code, root] = readJsonFile(path);
  if (code != MessageCode::Ok || !root.isObject() || !root["data"].isArray() || root["data"].size() != 1 ||
      !root["data"][0u].isObject() || !root["data"][0u].isMember("type")) {
    return MessageCode::ReadingJson;
  }
  std::shared_ptr<TrevalonUniqueObject> object = createObject(jsonValueText(root["data"][0u]["type"]));
  if (object == nullptr) return MessageCode::ReadingJson;
  TrevalonMessages messages;
  LoadOptions options;
  options.mergeSideFiles = true;
  if (!object->openProject(path, messages, &options)) {
    return messages.errors().empty() ? MessageCode::ReadingJson : messages.errors().front().code();
  }
  TrevalonAllObjectIdsVisitor ids;
  visitObjectTree(*object, ids);
  for (const std::string& id : ids.ids()) {
    // Only a plain id names a file of the folder.
    if (!TrevalonUniqueId::isValid(id, false, true)) continue;
    Json::Value entry = readEntryWithRelationships(joinPath(parts.folder, id + ".json"));
    if (!entry.isNull()) entries.append(std::move(entry));
  }
  for (const std::string& file : sortedFolderFiles(parts.folder)) {
    if (splitPath(file).name.find(kSideFileMark) != std::string::npos) sides.push_back(file);
  }
  return MessageCode::Ok;
}

void collectFromFolder(const std::string& folder, Json::Value& entries, std::vector<std::string>& sides) {
  for (const std::string& file : sortedFolderFiles(folder)) {
    const PathParts parts = splitPath(file);
    if (!isJsonFile(parts) || endsWith(parts.name, ".relationships")) continue;
    if (parts.name.find(kSideFileMark) != std::string::npos) {
      sides.push_back(file);
      continue;
    }
    Json::Value entry = readEntryWithRelationships(file);
    if (!entry.isNull()) entries.append(std::move(entry));
  }
}

// Merges each side file "<owner>.relationships.<child>.json" into the first entry of its owner;
// 0, or -9996 for a side file that does not read.
int32_t mergeSideFiles(Json::Value& entries, const std::vector<std::string>& sides) {
  std::map<std::string, Json::Value*> firstOfId;
  for (Json::Value& entry : entries) {
    if (entry.isObject() && entry.isMember("id")) firstOfId.emplace(jsonValueText(entry["id"]), &entry);
  }
  for (const std::string& side : sides) {
    const std::string name = splitPath(side).name;
    const std::string owner = name.substr(0, name.find(kSideFileMark));
    auto [code, document] = readJsonFile(side);
    if (code != MessageCode::Ok) return MessageCode::ReadingJson;
    auto found = firstOfId.find(owner);
    if (found != firstOfId.end()) mergeRelationships(*found->second, document);
  }
  return MessageCode::Ok;
}

}  // namespace

Json::Value readEntryWithRelationships(const std::string& path) {
  auto [code, root] = readJsonFile(path);
  if (code != MessageCode::Ok || !root.isObject() || !root["data"].isArray() || root["data"].size() != 1)
    return Json::Value();
  Json::Value entry = root["data"][0u];
  if (!entry.isObject()) return Json::Value();
  const PathParts parts = splitPath(path);
  const std::string relationshipsFile = joinPath(parts.folder, parts.name) + ".relationships.json";
  if (fileExists(relationshipsFile, "")) {
    auto [relCode, relationships] = readJsonFile(relationshipsFile);
    if (relCode == MessageCode::Ok && relationships.isObject() && relationships.isMember("relationships"))
      entry["relationships"] = relationships["relationships"];
  }
  return entry;
}

int32_t flattenProject(const std::string& path, const std::string& outputFile) {
  if (!fileExists(path, "")) return MessageCode::PathNotFound;
  // Null until an entry is added: a folder without per-object files gives {"data": null}.
  Json::Value entries;
  std::vector<std::string> sides;
  if (isDirectory(path)) {
    collectFromFolder(path, entries, sides);
  } else {
    const int32_t code = collectFromObjectFile(path, entries, sides);
    if (code != MessageCode::Ok) return code;
  }
  const int32_t code = mergeSideFiles(entries, sides);
  if (code != MessageCode::Ok) return code;
  Json::Value document(Json::objectValue);
  document["data"] = std::move(entries);
  return writeJsonFile(outputFile, document);
}

}  // namespace TrevalonDataModel
