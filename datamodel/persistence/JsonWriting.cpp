// Shared pieces of the project files' JSON text.
#include "datamodel/persistence/JsonWriting.h"

#include <json/writer.h>
#include <sys/stat.h>

#include "datamodel/core/JsonText.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/persistence/StagedFiles.h"

namespace TrevalonDataModel {

std::string boolToJsonText(bool value) { return value ? "true" : "false"; }

// Leaves the brace, and the bracket for an array, open. The caller adds the content and then
// dataClosingText, with the same n and isArray, or the brackets will not match.
std::string dataOpeningText(int n, bool isArray) {
  std::string text = "\n" + makeIndent(n) + "{\n" + makeIndent(n + 1) + "\"data\" :";
  if (isArray) text += "\n" + makeIndent(n + 1) + "[";
  return text;
}

std::string dataClosingText(int n, bool isArray) {
  std::string text;
  if (isArray) text += "\n" + makeIndent(n + 1) + "]";
  text += "\n" + makeIndent(n) + "}";
  return text;
}

int32_t writeJsonFile(const std::string& path, const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // Comments that the reader attached to the value are left out of the file.
  builder["commentStyle"] = "None";
  builder["indentation"] = "\t";
  StagedFiles file;
  // Staging alone does not finish the write; commit must succeed as well. writeString ends without
  // a line feed, so one is added.
  if (!file.stage(path, Json::writeString(builder, value) + "\n") || !file.commit()) {
    return MessageCode::CannotCreateFile;
  }
  return MessageCode::Ok;
}

// The brackets belong to a member at indent n + 2 and the elements stand one deeper. Anything but
// an array gives "[]".
std::string jsonStringArrayToText(const Json::Value& value, int n) {
  std::string text = "[";
  bool any = false;
  if (value.isArray()) {
    for (const Json::Value& element : value) {
      // Skipped before the comma is written, and any is set only by written elements, so [[1],
      // "a"] gives just "a" with no stray comma.
      if (element.isArray() || element.isObject()) continue;
      if (any) text += ",";
      // Every element is written as a string: 5 becomes "5" and null becomes "".
      text += "\n" + makeIndent(n + 3) + quotedText(element.isNull() ? std::string() : element.asString());
      any = true;
    }
  }
  if (any) text += "\n" + makeIndent(n + 2);
  text += "]";
  return text;
}

std::string externalDataText(const std::map<std::string, std::map<std::string, std::string>>& externalData,
                             int n) {
  // With no applications the whole member is left out, whereas an application without keys still
  // gets its empty braces.
  if (externalData.empty()) return std::string();
  std::string text = "\n" + makeIndent(n) + "\"ExternalData\" : \n" + makeIndent(n) + "{";
  bool firstApplication = true;
  for (const auto& [application, keys] : externalData) {
    if (!firstApplication) text += ",";
    firstApplication = false;
    text += "\n" + makeIndent(n + 1) + quotedText(application) + " : \n" + makeIndent(n + 1) + "{";
    bool firstKey = true;
    for (const auto& [key, value] : keys) {
      if (!firstKey) text += ",";
      firstKey = false;
      text += "\n" + makeIndent(n + 2) + quotedText(key) + " : " + quotedText(value);
    }
    text += "\n" + makeIndent(n + 1) + "}";
  }
  text += "\n" + makeIndent(n) + "}";
  return text;
}

bool ensureDirectory(const std::string& path, std::vector<std::string>* made) {
  std::string folder = toNativePathText(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  // An existing path is good enough only when it is a folder; a file of that name gives false.
  // Nothing is added to made in either case.
  if (fileExists(folder, "")) return isDirectory(folder);
  return makeFolders(folder, made);
}

int32_t splitSingleFileProject(const std::string& projectFile, const std::string& targetFolder) {
  if (!fileExists(projectFile, "")) return MessageCode::PathNotFound;
  if (isDirectory(projectFile)) return MessageCode::PathNotFile;
  if (fileExists(targetFolder, "")) {
    if (!isDirectory(targetFolder)) return MessageCode::PathNotDirectory;
  } else if (!ensureDirectory(targetFolder)) {
    return MessageCode::CannotCreateDir;
  }
  auto [code, root] = readJsonFile(projectFile);
  // isObject comes first because looking up "data" in an array or scalar would trip jsoncpp's type
  // assertion. Syntax errors are reported as ReadingFile too.
  if (code != MessageCode::Ok || !root.isObject() || !root["data"].isArray()) return MessageCode::ReadingFile;
  // Each entry is a copy, since its relationships are taken out below while root stays as it was
  // read.
  for (Json::Value entry : root["data"]) {
    if (!entry.isObject() || !entry.isMember("id")) continue;
    const std::string id = memberText(entry, "id");
    // The id becomes a file name, so it is checked before any path is built from it. Entries
    // without a valid id are skipped and do not change the result.
    if (id.empty() || !TrevalonUniqueId::isValid(id, false, true)) continue;
    if (entry.isMember("relationships")) {
      Json::Value relationships;
      // Moves the links out of the entry: one with id X and relationships yields
      // X.relationships.json with the links and X.json with the rest.
      entry.removeMember("relationships", &relationships);
      Json::Value document(Json::objectValue);
      document["relationships"] = relationships;
      int32_t written = writeJsonFile(joinPath(targetFolder, id + ".relationships.json"), document);
      // The first failure ends the split; files written before it stay in the folder.
      if (written != MessageCode::Ok) return written;
    }
    Json::Value document(Json::objectValue);
    // The entry is wrapped in an array of one, the shape hasSingleTypedEntry looks for.
    document["data"] = Json::Value(Json::arrayValue);
    document["data"].append(entry);
    int32_t written = writeJsonFile(joinPath(targetFolder, id + ".json"), document);
    if (written != MessageCode::Ok) return written;
  }
  return MessageCode::Ok;
}

}  // namespace TrevalonDataModel
