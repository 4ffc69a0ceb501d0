#include "Solver/SolveFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ORVELKASTOSolver {

namespace {

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::string systemReason(int error) { return std::system_category().message(error); }

// What is under the lock file's name when it is not a regular file.
std::string kindReason(mode_t mode) {
  if (S_ISLNK(mode)) return "it is a symbolic link, which is never followed";
  if (S_ISDIR(mode)) return "it is a directory, not a regular file";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  return "it is not a regular file";
}

}  // namespace

SolveFolderLock::SolveFolderLock(const std::filesystem::path& folder)
    : SolveFolderLock(folder, kLockFileName) {}

SolveFolderLock::SolveFolderLock(const std::filesystem::path& folder, const std::string& lockFileName) {
  if (folder.empty()) {
    reason_ = "no folder is named";
    return;
  }
  lockFile_ = folder / lockFileName;
  lockName_ = lockFileName;
  const char* name = lockName_.c_str();
  // A host may name its folder through a link: the lock belongs to the folder itself. Opened only as a
  // place, so that a folder this user may write but not list is locked too.
  const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    error_ = errno;
    reason_ = systemReason(error_);
    return;
  }
  for (;;) {
    // Never a link planted under the name, nor a FIFO or device, which are not even opened when seen
    // first (the open would block or wake a writer). A file made here is removed again unless it ends up
    // locked, so that a folder that cannot be held is left as it was.
    struct stat seen {};
    if (::fstatat(folderFd, name, &seen, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(seen.st_mode)) {
      outcome_ = Outcome::blocked;
      reason_ = kindReason(seen.st_mode);
      break;
    }
    bool made = false;
    int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = ::openat(folderFd, name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
      if (fd < 0 && errno == EEXIST) continue;
      made = fd >= 0;
    }
    if (fd < 0) {
      block(folderFd, errno);
      break;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      block(folderFd, errno);
      ::close(fd);
      break;
    }
    if (!S_ISREG(opened.st_mode)) {
      outcome_ = Outcome::blocked;
      reason_ = kindReason(opened.st_mode);
      ::close(fd);
      break;
    }
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int error = errno;
      if (error == EWOULDBLOCK) {
        outcome_ = Outcome::busy;
      } else {
        outcome_ = Outcome::blocked;
        error_ = error;
        reason_ = systemReason(error);
        struct stat named {};
        if (made && ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, opened)) {
          ::unlinkat(folderFd, name, 0);
        }
      }
      ::close(fd);
      break;
    }
    // A holder that let go removed the name after this open: the lock of a removed file keeps nobody
    // out, so the file now under the name is locked instead.
    struct stat named {};
    if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, opened)) {
      ::close(fd);
      continue;
    }
    folderFd_ = folderFd;
    lockFd_ = fd;
    outcome_ = Outcome::held;
    return;
  }
  ::close(folderFd);
}

void SolveFolderLock::block(int folderFd, int error) {
  outcome_ = Outcome::blocked;
  struct stat named {};
  const bool there = ::fstatat(folderFd, lockName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
  if (there && !S_ISREG(named.st_mode)) {
    reason_ = kindReason(named.st_mode);
    return;
  }
  error_ = error;
  reason_ = systemReason(error);
  if (there && named.st_uid != ::geteuid()) {
    reason_ += " (the file belongs to user id " + std::to_string(named.st_uid) + ")";
  }
}

SolveFolderLock::~SolveFolderLock() {
  if (lockFd_ < 0) return;
  // Removed while still locked, so that no later holder locks a file about to go; a file put under the
  // name since is not this lock's.
  struct stat locked {};
  struct stat named {};
  if (::fstat(lockFd_, &locked) == 0 &&
      ::fstatat(folderFd_, lockName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(locked, named)) {
    ::unlinkat(folderFd_, lockName_.c_str(), 0);
  }
  ::close(lockFd_);
  ::close(folderFd_);
}

bool SolveFolderLock::holds(const std::filesystem::path& folder) const {
  if (lockFd_ < 0) return false;
  struct stat locked {};
  struct stat other {};
  return ::fstat(folderFd_, &locked) == 0 && ::stat(folder.c_str(), &other) == 0 && sameFile(locked, other);
}

}  // namespace ORVELKASTOSolver
