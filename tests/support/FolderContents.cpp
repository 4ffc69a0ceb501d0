/*
 * Lists a folder's direct entries, without descending, in an order that does not depend on the
 * file system.
 */
#include "tests/support/FolderContents.h"

#include <algorithm>

#include "tests/support/TempFolder.h"

namespace orvtest {

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration order is unspecified, so unsorted lists could differ between equal
  // folders.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // A subfolder gets empty text, so it compares equal to an empty file.
    files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

}  // namespace orvtest
