// Path texts and folder helpers of the data model. Paths are UTF-8 texts; the separator the data
// model adds is '/', and a '\' in a path is read as '/', so paths written with either separator name
// the same file. Failures are reported by the bool or zero result; nothing throws or files a message.
// Any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace TrevalonDataModel {

// "\" for style 1, "/" for every other style (the data model's own callers pass 0).
const char* pathSeparator(int style);

// A non-empty path that ends in neither '\' nor '/' gets pathSeparator(style) appended.
void appendPathSeparator(std::string& path, int style = 0);

// Whether folder (joined with name when name is not empty) names an existing file or folder. A
// regular file named with a trailing separator counts as missing.
bool fileExists(const std::string& folder, const std::string& name);

// The full paths (folder, separator, entry name) of every entry of folder, files and sub-folders,
// "." and ".." left out, in the order the system lists them. Empty for a missing folder.
std::vector<std::string> listFolderFiles(const std::string& folder);
// The same listing handed on while it goes: take(paths) gets every batch of up to batchSize paths (at
// least one) as soon as it is listed, and may move them out. False, with take never called, for a
// folder that cannot be opened; take returning false ends the listing there.
bool listFolderFilesInBatches(const std::string& folder, size_t batchSize,
                              const std::function<bool(std::vector<std::string>&)>& take);

// Deletes a folder and everything under it; a symbolic link inside is removed, never followed. False
// when path is not a folder or at the first entry that cannot be deleted (what went before stays
// deleted).
bool removeFolder(const std::string& path);

// a, b and c joined, a separator added only where missing.
std::string joinPaths(const std::string& a, const std::string& b, const std::string& c);

// Renames a file; true on success.
bool renameFile(const std::string& from, const std::string& to);

// The last write time of path as a file time (100-nanosecond units since 1601-01-01 UTC); 0 when it
// does not exist.
uint64_t lastWriteTime(const std::string& path);

// The text with every '\' turned into '/', as handed to the system's file calls.
std::string toNativePathText(std::string_view path);

// The file name of path: what follows its last '/' or '\' (the whole text when it has neither), so
// empty for the empty text and for a path that ends in a separator. A view into path's text, valid while
// that is. Defined here, in one pass back from the end: a folder scan asks it of every entry it lists.
constexpr std::string_view fileNameOf(std::string_view path) {
  size_t start = path.size();
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
  return path.substr(start);
}

}  // namespace TrevalonDataModel
