#include "Solver/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ORVELKASTOSolver {

namespace {

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  // A host may name its folder through a link: the lock belongs to the folder itself.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;
  for (;;) {
    // Never a link planted under the name, nor a FIFO that would block the open.
    const int fd =
        ::openat(folderFd, kLockFileName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) break;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      break;
    }
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      if (errno == EWOULDBLOCK) outcome_ = Outcome::busy;
      ::close(fd);
      break;
    }
    // A holder that let go removed the name after this open: the lock of a removed file keeps nobody
    // out, so the file now under the name is locked instead.
    struct stat named {};
    if (::fstatat(folderFd, kLockFileName, &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, opened)) {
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

FolderLock::~FolderLock() {
  if (lockFd_ < 0) return;
  // Removed while still locked, so that no later holder locks a file about to go; a file put under the
  // name since is not this lock's.
  struct stat locked {};
  struct stat named {};
  if (::fstat(lockFd_, &locked) == 0 &&
      ::fstatat(folderFd_, kLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(locked, named)) {
    ::unlinkat(folderFd_, kLockFileName, 0);
  }
  ::close(lockFd_);
  ::close(folderFd_);
}

bool FolderLock::holds(const std::filesystem::path& folder) const {
  if (lockFd_ < 0) return false;
  struct stat locked {};
  struct stat other {};
  return ::fstat(folderFd_, &locked) == 0 && ::stat(folder.c_str(), &other) == 0 && sameFile(locked, other);
}

}  // namespace ORVELKASTOSolver
