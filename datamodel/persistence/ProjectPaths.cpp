// Path parts of project files.
#include "datamodel/persistence/ProjectPaths.h"

#include <json/value.h>
#include <sys/stat.h>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/persistence/JsonFiles.h"

namespace TrevalonDataModel {

// Splits and joins the text of project paths and tests what a path names on disk. splitPath cuts
// at the last separator and the last dot, so "a/x.relationships.json" gives folder "a/", name
// "x.relationships", stem "x" and extension ".json". The text functions accept paths that do not
// exist, while isDirectory and isProjectFile look at the disk and answer false when they cannot
// read what they need.
PathParts splitPath(const std::string& path) {
  PathParts parts;
  if (path.empty()) return parts;
  const std::string_view fileName = fileNameOf(path);
  const bool inFolder = fileName.size() < path.size();
  parts.folder = path.substr(0, path.size() - fileName.size());
  if (fileName.empty()) return parts;
  const size_t lastDot = fileName.rfind('.');
  if (lastDot == std::string_view::npos) {
    parts.name = fileName;
    // Without a dot, a bare "readme" is its own stem, while "a/readme" leaves the stem empty.
    if (!inFolder) parts.stem = fileName;
    return parts;
  }
  parts.extension = fileName.substr(lastDot);
  parts.name = fileName.substr(0, lastDot);
  const size_t firstDot = parts.name.find('.');
  parts.stem = firstDot == std::string::npos ? parts.name : parts.name.substr(0, firstDot);
  return parts;
}

std::string normalizePath(const std::string& path) { return replaceAll(path, "\\", "/"); }

bool isDirectory(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(toNativePathText(path).c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  std::string result = folder;
  appendPathSeparator(result, 0);
  return result + name;
}

bool isProjectFile(const std::string& path) {
  if (!fileExists(path, "")) return false;
  const std::string_view fileName = fileNameOf(path);
  const size_t dot = fileName.rfind('.');
  const std::string_view name = fileName.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : fileName.substr(dot);
  // The tests on the name come first, so a file with the wrong name is turned down without being
  // parsed.
  if (endsWith(name, ".relationships") || toLower(extension) != ".json") return false;

  auto [code, root] = readJsonFile(path);
  if (code != 0 || !root.isObject()) return false;
  const Json::Value& data = root["data"];
  // The size is checked before the elements are indexed. One entry is not enough: a file holding a
  // single object is no project file.
  if (!data.isArray() || data.size() < 2 || !data[0u].isObject()) return false;
  const Json::Value& type = data[0u]["type"];
  return type.isString() && toLower(type.asString()) == "project";
}

}  // namespace TrevalonDataModel
