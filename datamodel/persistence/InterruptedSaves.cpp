// Recovery of killed saves over the *at() calls on a descriptor of the folder, so that nothing is
// reached through a link.
#include "datamodel/persistence/InterruptedSaves.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/persistence/CommitRecord.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/FolderLock.h"
#include "datamodel/persistence/TemporaryFiles.h"
#include "diagnostics/FileDescriptor.h"

namespace TrevalonDataModel {

namespace {

using ORVELKASTOSolver::FileDescriptor;

std::string temporaryOf(const std::string& name, const std::string& id) {
  return name + std::string(kTemporaryInfix) + id;
}

// The folder that holds the last part of relative, opened below folder without following a link
// and kept in opened (folder itself, with nothing opened, for a plain name); -1 with errno set when a
// part is missing or no folder.
int openParent(int folder, const std::string& relative, std::string& leaf, FileDescriptor& opened) {
  const size_t slash = relative.rfind('/');
  if (slash == std::string::npos) {
    leaf = relative;
    return folder;
  }
  leaf = relative.substr(slash + 1);
  int current = folder;
  size_t start = 0;
  while (start < slash) {
    const size_t end = relative.find('/', start);
    const std::string part = relative.substr(start, end - start);
    const int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    opened.reset(next);
    current = next;
    start = end + 1;
  }
  return current;
}

// A missing part, a part that is a file, or one that is a link (never followed) leaves nothing to do
// at the path.
bool nothingThere(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// Makes one step of a record in place; false when it could not be made.
bool makeStep(int folder, const CommitRecord::Step& step) {
  std::string leaf;
  FileDescriptor opened;
  const int parent = openParent(folder, step.path, leaf, opened);
  if (parent < 0) return nothingThere(errno);
  if (step.temporaryId.empty()) {
    return ::unlinkat(parent, leaf.c_str(), 0) == 0 || nothingThere(errno) || errno == EISDIR;
  }
  const std::string temporary = temporaryOf(leaf, step.temporaryId);
  struct stat info {};
  // Gone: renamed before the kill. Anything but a regular file was never a staged file.
  if (::fstatat(parent, temporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return nothingThere(errno);
  if (!S_ISREG(info.st_mode)) return true;
  return ::renameat(parent, temporary.c_str(), parent, leaf.c_str()) == 0;
}

void removeRegularFile(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
    ::unlinkat(folder, name.c_str(), 0);
  }
}

// Removes the temporaries that record's renames name.
void removeTemporaries(int folder, const CommitRecord& record) {
  for (const CommitRecord::Step& step : record.steps()) {
    if (step.temporaryId.empty()) continue;
    std::string leaf;
    FileDescriptor opened;
    const int parent = openParent(folder, step.path, leaf, opened);
    if (parent >= 0) removeRegularFile(parent, temporaryOf(leaf, step.temporaryId));
  }
}

enum class RecordRead { Read, NoRecord, Unreadable };

// The text and owner of the record file name; NoRecord for anything but a regular file (never a
// record of ours), Unreadable when it cannot be read.
RecordRead readRecord(int folder, const std::string& name, std::string& text, uid_t& owner) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ELOOP || errno == ENXIO || errno == ENOENT ? RecordRead::NoRecord
                                                               : RecordRead::Unreadable;
  FileDescriptor guard(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return RecordRead::Unreadable;
  if (!S_ISREG(info.st_mode)) return RecordRead::NoRecord;
  if (info.st_size < 0 || !fitsInMemory(static_cast<uint64_t>(info.st_size))) return RecordRead::Unreadable;
  owner = info.st_uid;
  text.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return RecordRead::Unreadable;
    if (got == 0) return RecordRead::Read;
    text.append(buffer, static_cast<size_t>(got));
  }
}

std::string_view nameOf(const std::string& entry) {
  const size_t separator = entry.find_last_of("\\/");
  return separator == std::string::npos ? std::string_view(entry)
                                        : std::string_view(entry).substr(separator + 1);
}

}  // namespace

bool holdsInterruptedSave(const std::vector<std::string>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const std::string& entry) {
    const std::string_view name = nameOf(entry);
    return isTemporaryName(name) || CommitRecord::isFileName(name);
  });
}

SaveRecovery finishInterruptedSaves(const std::string& folder, const std::vector<std::string>& entries) {
  if (!holdsInterruptedSave(entries)) return SaveRecovery::Clean;
  const std::string native = toNativePathText(folder);
  FileDescriptor directory(::open(native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return SaveRecovery::Clean;
  FolderLock lock;
  if (!lock.tryHoldExclusive(directory.get())) return SaveRecovery::Busy;
  const int dir = directory.get();
  struct stat folderInfo {};
  // In a folder where anyone may add files but only remove their own, a record is carried out only
  // when it is the caller's: someone else's could name the caller's files for removal.
  const bool shared = ::fstat(dir, &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) != 0;

  std::vector<std::string> records;
  std::vector<std::string> recordTemporaries;
  std::vector<std::string> temporaries;
  for (const std::string& entry : entries) {
    const std::string name(nameOf(entry));
    if (CommitRecord::isFileName(name)) {
      records.push_back(name);
    } else if (isTemporaryName(name)) {
      (CommitRecord::isFileName(temporaryTargetName(name)) ? recordTemporaries : temporaries).push_back(name);
    }
  }
  std::sort(records.begin(), records.end());

  SaveRecovery result = SaveRecovery::Clean;
  bool sweep = true;
  std::set<std::string> needed;  // temporaries of records that stay in place
  auto keepTemporaries = [&](const CommitRecord& record) {
    for (const CommitRecord::Step& step : record.steps()) {
      if (!step.temporaryId.empty()) needed.insert(temporaryOf(step.path, step.temporaryId));
    }
  };
  for (const std::string& name : records) {
    std::string text;
    uid_t owner = 0;
    const RecordRead read = readRecord(dir, name, text, owner);
    if (read == RecordRead::NoRecord) continue;
    if (read == RecordRead::Unreadable) {
      // Which temporaries it still needs is unknown: none goes.
      result = SaveRecovery::Unfinished;
      sweep = false;
      continue;
    }
    bool complete = false;
    const CommitRecord record = CommitRecord::parse(text, complete);
    if (!complete) {
      removeTemporaries(dir, record);
      ::unlinkat(dir, name.c_str(), 0);
      continue;
    }
    if (shared && owner != ::geteuid()) {
      keepTemporaries(record);
      result = SaveRecovery::Unfinished;
      continue;
    }
    bool done = true;
    for (const CommitRecord::Step& step : record.steps()) done = makeStep(dir, step) && done;
    if (done) {
      ::unlinkat(dir, name.c_str(), 0);
    } else {
      keepTemporaries(record);
      result = SaveRecovery::Unfinished;
    }
  }
  for (const std::string& name : recordTemporaries) {
    std::string text;
    uid_t owner = 0;
    if (readRecord(dir, name, text, owner) != RecordRead::Read) continue;
    bool complete = false;
    removeTemporaries(dir, CommitRecord::parse(text, complete));
    ::unlinkat(dir, name.c_str(), 0);
  }
  if (sweep) {
    for (const std::string& name : temporaries) {
      if (needed.count(name) == 0) removeRegularFile(dir, name);
    }
  }
  return result;
}

SaveRecovery finishInterruptedSaves(const std::string& folder) {
  return finishInterruptedSaves(folder, listFolderFiles(folder.empty() ? std::string(".") : folder));
}

std::string unfinishedSaveText(const std::string& folder) {
  return "An interrupted save in \"" + folder + "\" cannot be finished.";
}

}  // namespace TrevalonDataModel
