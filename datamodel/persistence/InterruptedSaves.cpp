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

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/persistence/CommitFileSystem.h"
#include "datamodel/persistence/CommitRecord.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/FolderLock.h"
#include "datamodel/persistence/ProjectPaths.h"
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

// Makes one step of a record in place; false when it could not be made. A step in a folder below
// folder adds that folder's relative path to below, to be synced before the record goes.
bool makeStep(CommitFileSystem& calls, int folder, const CommitRecord::Step& step,
              std::set<std::string>& below) {
  std::string leaf;
  FileDescriptor opened;
  const int parent = openParent(folder, step.path, leaf, opened);
  if (parent < 0) return nothingThere(errno);
  if (opened.valid()) below.insert(step.path.substr(0, step.path.rfind('/') + 1));
  if (step.temporaryId.empty()) {
    const int error = calls.unlink(parent, leaf);
    return error == 0 || nothingThere(error) || error == EISDIR;
  }
  const std::string temporary = temporaryOf(leaf, step.temporaryId);
  struct stat info {};
  // Gone: renamed before the kill. Anything but a regular file was never a staged file.
  if (::fstatat(parent, temporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return nothingThere(errno);
  if (!S_ISREG(info.st_mode)) return true;
  return calls.rename(parent, temporary, leaf) == 0;
}

void removeRegularFile(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
    ::unlinkat(folder, name.c_str(), 0);
  }
}

// The steps of a record file read a piece at a time, so that a file of any size costs no more memory
// than its longest line.
class RecordSteps {
 public:
  enum class Next { Step, End, Bad, Unreadable };

  explicit RecordSteps(int fd) : fd_(fd) {}

  // Starts again at the header: false when the file does not start with one.
  bool start() {
    if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
    buffer_.clear();
    offset_ = 0;
    eof_ = false;
    const std::string_view header = CommitRecord::header();
    if (!fill(header.size()) || buffer_.compare(0, header.size(), header) != 0) return false;
    offset_ = header.size();
    return true;
  }

  // The next step; End after the end line when nothing follows it (count: the steps it counts); Bad
  // for anything else, and for a file that stops before its end line.
  Next next(CommitRecord::Step& step, size_t& count) {
    for (;;) {
      size_t used = 0;
      const CommitRecord::Line line =
          CommitRecord::parseLine(std::string_view(buffer_).substr(offset_), used, step, count);
      if (line == CommitRecord::Line::Step || line == CommitRecord::Line::End) {
        offset_ += used;
        if (line == CommitRecord::Line::Step) return Next::Step;
        // The end line ends the file.
        if (!fill(1)) return unreadable_ ? Next::Unreadable : Next::End;
        return Next::Bad;
      }
      if (line == CommitRecord::Line::Bad || buffer_.size() - offset_ >= CommitRecord::longestLine()) {
        return Next::Bad;
      }
      if (!fill(buffer_.size() - offset_ + 1)) return unreadable_ ? Next::Unreadable : Next::Bad;
    }
  }

 private:
  // Reads until at least wanted bytes lie unparsed; false at the file's end or a failed read.
  bool fill(size_t wanted) {
    if (offset_ > 0) {
      buffer_.erase(0, offset_);
      offset_ = 0;
    }
    char chunk[1 << 16];
    while (buffer_.size() < wanted && !eof_) {
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) unreadable_ = true;
      if (got <= 0) {
        eof_ = true;
        break;
      }
      buffer_.append(chunk, static_cast<size_t>(got));
    }
    return buffer_.size() >= wanted;
  }

  int fd_;
  std::string buffer_;
  size_t offset_ = 0;
  bool eof_ = false;
  bool unreadable_ = false;
};

enum class RecordOpen { Open, Gone, NoFile, Unreadable };

// The record file name opened for reading, with its owner; Gone when nothing is there, NoFile for
// anything but a regular file (never a record of ours), which is not opened (a device could act on
// it) and never followed; Unreadable when it cannot be opened.
RecordOpen openRecord(int folder, const std::string& name, FileDescriptor& fd, uid_t& owner) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? RecordOpen::Gone : RecordOpen::Unreadable;
  }
  if (!S_ISREG(info.st_mode)) return RecordOpen::NoFile;
  fd.reset(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return RecordOpen::Gone;
    // Put in its place since it was looked at.
    return errno == ELOOP || errno == ENXIO ? RecordOpen::NoFile : RecordOpen::Unreadable;
  }
  if (::fstat(fd.get(), &info) != 0) return RecordOpen::Unreadable;
  if (!S_ISREG(info.st_mode)) return RecordOpen::NoFile;
  owner = info.st_uid;
  return RecordOpen::Open;
}

// Removes what stands under name that is no regular file: the link itself and not what it names, a
// folder only when it is empty. False when it stays.
bool removeNoFile(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISREG(info.st_mode)) return false;
  const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
  return ::unlinkat(folder, name.c_str(), flags) == 0 || errno == ENOENT;
}

// The paths of the entries under record names in folder that are no regular files.
std::vector<std::string> noFileRecords(const std::string& folder) {
  std::vector<std::string> paths;
  const std::string listed = folder.empty() ? std::string(".") : folder;
  for (const std::string& entry : listFolderFiles(listed)) {
    struct stat info {};
    if (CommitRecord::isFileName(fileNameOf(entry)) && ::lstat(toNativePathText(entry).c_str(), &info) == 0 &&
        !S_ISREG(info.st_mode))
      paths.push_back(entry);
  }
  return paths;
}

// Reads the record from its start to its end: Step is never returned; End for a whole record (count:
// its steps), Bad for one that is torn or malformed, Unreadable for a failed read.
RecordSteps::Next readThrough(RecordSteps& steps, size_t& count) {
  if (!steps.start()) return RecordSteps::Next::Bad;
  CommitRecord::Step step;
  size_t end = 0;
  for (count = 0;; ++count) {
    const RecordSteps::Next next = steps.next(step, end);
    if (next == RecordSteps::Next::Step) continue;
    if (next == RecordSteps::Next::End && end != count) return RecordSteps::Next::Bad;
    return next;
  }
}

// Calls visit with each step of the record from its start, up to its end or the first line that does
// not read.
template <typename Visit>
void forEachStep(RecordSteps& steps, Visit visit) {
  if (!steps.start()) return;
  CommitRecord::Step step;
  size_t count = 0;
  while (steps.next(step, count) == RecordSteps::Next::Step) visit(step);
}

// Removes the temporary that a rename step names, if it is a regular file.
void removeTemporaryOf(int folder, const CommitRecord::Step& step) {
  if (step.temporaryId.empty()) return;
  std::string leaf;
  FileDescriptor opened;
  const int parent = openParent(folder, step.path, leaf, opened);
  if (parent >= 0) removeRegularFile(parent, temporaryOf(leaf, step.temporaryId));
}

SaveRecovery recoverLocked(int dir, const std::string& folder, const std::vector<std::string>& entries,
                           std::vector<std::string>* refused) {
  CommitFileSystem& calls = CommitFileSystem::current();
  struct stat folderInfo {};
  // In a folder where anyone may add files but only remove their own, a record is carried out only
  // when it is the caller's: someone else's could name the caller's files for removal.
  const bool shared = ::fstat(dir, &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) != 0;

  std::vector<std::string> records;
  std::vector<std::string> recordTemporaries;
  std::vector<std::string> temporaries;
  for (const std::string& entry : entries) {
    const std::string name(fileNameOf(entry));
    if (CommitRecord::isFileName(name)) {
      records.push_back(name);
    } else if (isTemporaryName(name)) {
      (CommitRecord::isFileName(temporaryTargetName(name)) ? recordTemporaries : temporaries).push_back(name);
    }
  }
  std::sort(records.begin(), records.end());
  const std::set<std::string> present(temporaries.begin(), temporaries.end());

  SaveRecovery result = SaveRecovery::Clean;
  bool sweep = true;
  std::set<std::string> needed;  // temporaries of records that stay in place
  auto keepTemporary = [&](const CommitRecord::Step& step) {
    const std::string temporary = temporaryOf(step.path, step.temporaryId);
    if (!step.temporaryId.empty() && present.count(temporary) != 0) needed.insert(temporary);
  };
  for (const std::string& name : records) {
    FileDescriptor fd;
    uid_t owner = 0;
    const RecordOpen open = openRecord(dir, name, fd, owner);
    if (open == RecordOpen::Gone) continue;
    if (open == RecordOpen::NoFile) {
      if (!removeNoFile(dir, name)) {
        if (result == SaveRecovery::Clean) result = SaveRecovery::Blocked;
      } else if (refused != nullptr) {
        refused->push_back(joinPath(folder, name));
      }
      continue;
    }
    RecordSteps steps(fd.get());
    size_t count = 0;
    const RecordSteps::Next read =
        open == RecordOpen::Open ? readThrough(steps, count) : RecordSteps::Next::Unreadable;
    if (read == RecordSteps::Next::Unreadable) {
      // Which temporaries it still needs is unknown: none goes.
      result = SaveRecovery::Unfinished;
      sweep = false;
      continue;
    }
    if (read == RecordSteps::Next::Bad) {
      // The commit writes its record whole before it is in place, and syncs it: this one is no
      // record of a commit, and its steps were never begun.
      forEachStep(steps, [&](const CommitRecord::Step& step) { removeTemporaryOf(dir, step); });
      calls.unlink(dir, name);
      if (refused != nullptr) refused->push_back(joinPath(folder, name));
      continue;
    }
    if (shared && owner != ::geteuid()) {
      forEachStep(steps, keepTemporary);
      result = SaveRecovery::Unfinished;
      continue;
    }
    bool done = true;
    std::set<std::string> below;
    forEachStep(steps, [&](const CommitRecord::Step& step) {
      if (makeStep(calls, dir, step, below)) return;
      done = false;
      keepTemporary(step);
    });
    // The steps are on disk before their record goes, as in the commit itself.
    for (const std::string& relative : below) {
      std::string leaf;
      FileDescriptor opened;
      done = openParent(dir, relative, leaf, opened) >= 0 && calls.sync(opened.get(), relative) == 0 && done;
    }
    done = calls.sync(dir, folder) == 0 && done;
    if (done) {
      calls.unlink(dir, name);
    } else {
      result = SaveRecovery::Unfinished;
    }
  }
  for (const std::string& name : recordTemporaries) {
    FileDescriptor fd;
    uid_t owner = 0;
    if (openRecord(dir, name, fd, owner) != RecordOpen::Open) continue;
    RecordSteps steps(fd.get());
    forEachStep(steps, [&](const CommitRecord::Step& step) { removeTemporaryOf(dir, step); });
    calls.unlink(dir, name);
  }
  if (sweep) {
    for (const std::string& name : temporaries) {
      if (needed.count(name) == 0) removeRegularFile(dir, name);
    }
  }
  return result;
}

bool holdsRecord(const std::vector<std::string>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const std::string& entry) { return CommitRecord::isFileName(fileNameOf(entry)); });
}

}  // namespace

bool holdsInterruptedSave(const std::vector<std::string>& entries) {
  return std::any_of(entries.begin(), entries.end(), isInterruptedSaveEntry);
}

bool isInterruptedSaveEntry(const std::string& entry) {
  const std::string_view name = fileNameOf(entry);
  return isTemporaryName(name) || CommitRecord::isFileName(name);
}

SaveRecovery finishInterruptedSaves(const std::string& folder, const std::vector<std::string>& entries,
                                    std::vector<std::string>* refused) {
  if (!holdsInterruptedSave(entries)) return SaveRecovery::Clean;
  const std::string native = toNativePathText(folder);
  FileDescriptor directory(::open(native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return SaveRecovery::Clean;
  FolderLock lock;
  if (!lock.tryHoldExclusive(directory.get())) return SaveRecovery::Busy;
  return recoverLocked(directory.get(), folder, entries, refused);
}

SaveRecovery finishInterruptedSaves(const std::string& folder) {
  return finishInterruptedSaves(folder, listFolderFiles(folder.empty() ? std::string(".") : folder));
}

SaveRecovery finishInterruptedSavesHeld(const std::string& folder, std::vector<std::string>* refused) {
  const std::vector<std::string> entries = listFolderFiles(folder.empty() ? std::string(".") : folder);
  if (!holdsInterruptedSave(entries)) return SaveRecovery::Clean;
  const std::string native = toNativePathText(folder);
  FileDescriptor directory(::open(native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return SaveRecovery::Clean;
  return recoverLocked(directory.get(), folder, entries, refused);
}

SaveRecovery holdFolderForReading(const std::string& folder, FolderLock& lock,
                                  std::vector<std::string>& entries, std::vector<std::string>* refused) {
  const std::string listed = folder.empty() ? std::string(".") : folder;
  // A killed save found under the shared hold is dealt with under the exclusive one, which nobody
  // can take in between; a few rounds cover saves killed meanwhile.
  bool swept = false;
  for (int round = 0; round < 4; ++round) {
    if (!lock.hold(folder, FolderLock::Mode::Shared, true)) return SaveRecovery::Busy;
    entries = listFolderFiles(listed);
    if (!holdsInterruptedSave(entries)) return SaveRecovery::Clean;
    // Under the shared hold no save is live: a record in place is a killed save's and must be carried
    // out before anything is read. Lone temporaries are harmless to a reader, and are swept only when
    // nobody else holds the folder (a live lone file holds it shared); what a sweep leaves of their
    // names is no file of the library's.
    const bool record = holdsRecord(entries);
    if (!record && swept) return SaveRecovery::Clean;
    lock.release();
    FolderLock exclusive;
    if (exclusive.hold(folder, FolderLock::Mode::Exclusive, record)) {
      const SaveRecovery recovery = finishInterruptedSavesHeld(folder, refused);
      if (recovery != SaveRecovery::Clean) return recovery;
      swept = true;
      continue;
    }
    if (record) return SaveRecovery::Busy;
    if (!lock.hold(folder, FolderLock::Mode::Shared, true)) return SaveRecovery::Busy;
    entries = listFolderFiles(listed);
    if (!holdsRecord(entries)) return SaveRecovery::Clean;
    lock.release();
  }
  return SaveRecovery::Busy;
}

std::string unfinishedSaveText(const std::string& folder) {
  return "An interrupted save in \"" + folder + "\" cannot be finished.";
}

std::pair<int32_t, std::string> unreadableFolderMessage(SaveRecovery recovery, const std::string& folder) {
  if (recovery == SaveRecovery::Busy) return {MessageCode::ReadingFile, folderInUseText(folder)};
  if (recovery == SaveRecovery::Blocked) {
    // The recovery names what it left only by its outcome; the folder is looked at again to name it.
    const std::vector<std::string> left = noFileRecords(folder);
    const std::string path =
        left.empty() ? joinPath(folder, std::string(CommitRecord::fileNamePrefix()) + "*") : left.front();
    return {MessageCode::CannotDeleteFile, blockedRecordText(path)};
  }
  return {MessageCode::RenamingFile, unfinishedSaveText(folder)};
}

std::string refusedRecordText(const std::string& path) {
  return "\"" + path + "\" is no whole commit record: it was removed, with any temporary files it named.";
}

std::string blockedRecordText(const std::string& path) {
  return "\"" + path +
         "\" stands under a commit record's name but is no record, and cannot be removed (a folder is "
         "removed only when it is empty): nothing was read or written; remove it to use the project "
         "folder.";
}

}  // namespace TrevalonDataModel
