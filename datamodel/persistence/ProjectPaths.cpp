// Path parts of project files.
#include "datamodel/persistence/ProjectPaths.h"

#include <sys/stat.h>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"

namespace TrevalonDataModel {

PathParts splitPath(const std::string& path) {
  PathParts parts;
  if (path.empty()) return parts;
  const size_t separator = path.find_last_of("\\/");
  std::string fileName = path;
  if (separator != std::string::npos) {
    parts.folder = path.substr(0, separator + 1);
    fileName = path.substr(separator + 1);
  }
  if (fileName.empty()) return parts;
  const size_t lastDot = fileName.rfind('.');
  if (lastDot == std::string::npos) {
    parts.name = fileName;
    if (separator == std::string::npos) parts.stem = fileName;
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

}  // namespace TrevalonDataModel
