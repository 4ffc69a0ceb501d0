// Path and folder helpers over the POSIX file calls.
#include "datamodel/core/PathHelpers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>

#include "datamodel/core/TextHelpers.h"

namespace TrevalonDataModel {

namespace {

// Wraps the POSIX file calls for paths written with either separator. Paths are built and returned
// in the caller's spelling and converted by toNativePathText only at each system call. Listing
// rests on one batched directory walk, which listFolderFiles gathers into a single vector and
// removeFolder uses to delete depth first.
bool endsWithSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ULL;

}  // namespace

std::string toNativePathText(std::string_view path) { return replaceAll(path, "\\", "/"); }

const char* pathSeparator(int style) { return style == 1 ? "\\" : "/"; }

// An empty path stays empty, so joining it with a name gives a relative path and not one at the
// root.
void appendPathSeparator(std::string& path, int style) {
  if (!path.empty() && !endsWithSeparator(path)) path += pathSeparator(style);
}

bool fileExists(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (!name.empty()) {
    appendPathSeparator(path, 0);
    path += name;
  }
  if (path.empty()) return false;
  struct stat info {};
  // stat follows symbolic links, so a link whose target is gone counts as missing.
  if (::stat(toNativePathText(path).c_str(), &info) != 0) return false;
  if (S_ISREG(info.st_mode) && endsWithSeparator(path)) return false;
  return true;
}

std::vector<std::string> listFolderFiles(const std::string& folder) {
  std::vector<std::string> paths;
  listFolderFilesInBatches(folder, 4096, [&paths](std::vector<std::string>& batch) {
    // The first batch is taken over whole by a swap; later ones have their texts moved, not
    // copied.
    if (paths.empty()) {
      paths.swap(batch);
    } else {
      paths.insert(paths.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    }
    return true;
  });
  return paths;
}

bool listFolderFilesInBatches(const std::string& folder, size_t batchSize,
                              const std::function<bool(std::vector<std::string>&)>& take) {
  if (folder.empty()) return false;
  DIR* dir = ::opendir(toNativePathText(folder).c_str());
  if (dir == nullptr) return false;
  std::string prefix = folder;
  appendPathSeparator(prefix, 0);
  batchSize = batchSize == 0 ? 1 : batchSize;
  std::vector<std::string> batch;
  batch.reserve(batchSize);
  bool going = true;
  while (const dirent* entry = ::readdir(dir)) {
    // The view points into the entry, which the next readdir may overwrite, so the name is copied
    // into path within this round.
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // Each path made in its own text at once: a folder of 10^5 objects lists 10^5 of them.
    std::string& path = batch.emplace_back();
    path.reserve(prefix.size() + name.size());
    path.append(prefix).append(name);
    if (batch.size() < batchSize) continue;
    going = take(batch);
    // take may have moved the paths or swapped the vector away; clear and the reserve below make
    // batch ready for reuse either way.
    batch.clear();
    if (!going) break;
    batch.reserve(batchSize);
  }
  ::closedir(dir);
  // Hands on the last, partly filled batch, unless take ended the listing. With 10 entries and a
  // batchSize of 4, take gets 4, 4 and then 2.
  if (going && !batch.empty()) take(batch);
  return true;
}

bool removeFolder(const std::string& path) {
  struct stat info {};
  // lstat looks at a link itself, so a path naming a link to a folder is refused and the target's
  // contents stay.
  if (!fileExists(path, "") || ::lstat(toNativePathText(path).c_str(), &info) != 0 ||
      !S_ISDIR(info.st_mode)) {
    return false;
  }
  // The listing is complete before the first deletion, so the directory is not read while its
  // entries vanish.
  for (const std::string& entry : listFolderFiles(path)) {
    std::string native = toNativePathText(entry);
    struct stat entryInfo {};
    if (::lstat(native.c_str(), &entryInfo) != 0) return false;
    if (S_ISDIR(entryInfo.st_mode)) {
      if (!removeFolder(entry)) return false;
    } else if (::unlink(native.c_str()) != 0) {
      return false;
    }
  }
  // rmdir removes only an empty folder, so this fails if the listing could not be read or an entry
  // was added meanwhile.
  return ::rmdir(toNativePathText(path).c_str()) == 0;
}

std::string joinPaths(const std::string& a, const std::string& b, const std::string& c) {
  std::string result = a;
  appendPathSeparator(result, 0);
  result += b;
  appendPathSeparator(result, 0);
  result += c;
  return result;
}

bool renameFile(const std::string& from, const std::string& to) {
  return std::rename(toNativePathText(from).c_str(), toNativePathText(to).c_str()) == 0;
}

uint64_t lastWriteTime(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(toNativePathText(path).c_str(), &info) != 0) return 0;
  // A time before 1601 would turn negative and wrap to a huge value in the unsigned cast.
  if (info.st_mtim.tv_sec < -static_cast<int64_t>(kEpochDifference)) return 0;
  uint64_t seconds = static_cast<uint64_t>(info.st_mtim.tv_sec + static_cast<int64_t>(kEpochDifference));
  // One second after 1970 began gives 11644473601 * 10000000 = 116444736010000000; a remainder of
  // 1550 nanoseconds adds 15, the rest being cut off.
  return seconds * 10000000ULL + static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
}

}  // namespace TrevalonDataModel
