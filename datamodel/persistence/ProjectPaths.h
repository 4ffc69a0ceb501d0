// Taking project paths apart. Both '\' and '/' separate folders; the data model writes '/'.
#pragma once

#include <string>

namespace TrevalonDataModel {

struct PathParts {
  std::string folder;     // up to and including the last separator
  std::string name;       // the file name without its last extension
  std::string stem;       // the name up to its first '.'
  std::string extension;  // from the last '.' of the file name, the dot included
};

// The four parts of path; all empty for the empty path.
PathParts splitPath(const std::string& path);

// The path with every '\' turned into '/', the separator of this platform.
std::string normalizePath(const std::string& path);

// True when path names an existing folder.
bool isDirectory(const std::string& path);

// folder and name with one separator between them (none added to an empty folder).
std::string joinPath(const std::string& folder, const std::string& name);

// Whether path is a project JSON document: an existing ".json" file (extension in any case) whose
// name is not a relationships file, that parses, and whose "data" array has at least two entries, the
// first of type "project" (any case).
bool isProjectFile(const std::string& path);

}  // namespace TrevalonDataModel
