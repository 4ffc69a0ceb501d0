// Builds small zip archives for tests straight through libzip, including what our own writer never
// produces: bzip2 and stored entries, symbolic-link entries, names that climb out of their folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvtest {

struct ZipEntry {
  enum class Method { deflate, bzip2, stored };
  std::string name;
  std::string content;  // for a link: its target
  Method method = Method::deflate;
  bool symbolicLink = false;
};

// Writes an archive with exactly these entries, in this order; throws std::runtime_error on failure.
void writeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// Flips a bit of the stored bytes just after the first occurrence of marker in the archive at path,
// so that the entry holding it fails its checksum when read. Throws when marker is not there.
void damageStoredEntry(const std::filesystem::path& path, const std::string& marker);

// The same archive as bytes, for an archive nested in another.
std::string zipBytes(const std::vector<ZipEntry>& entries);

// Stored names of the archive's entries in stored order, through libzip (independent of ZipFile).
std::vector<std::string> zipEntryNames(const std::filesystem::path& path);

}  // namespace orvtest
