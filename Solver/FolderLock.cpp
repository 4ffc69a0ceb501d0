/*
 * Takes a non-blocking exclusive flock on an opened folder and keeps the descriptor for the
 * object's life, since closing it gives the lock up.
 */
#include "Solver/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ORVELKASTOSolver {

FolderLock::FolderLock(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  // A host may name its folder through a link: the lock belongs to the folder itself.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    fd_ = fd;
    outcome_ = Outcome::held;
    return;
  }
  // errno is read before close, which may change it.
  outcome_ = errno == EWOULDBLOCK ? Outcome::busy : Outcome::unavailable;
  ::close(fd);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderLock::holds(const std::filesystem::path& folder) const {
  if (fd_ < 0) return false;
  struct stat locked {};
  struct stat other {};
  // Device and inode identify the folder itself, so one deleted and made again under the same name
  // no longer matches.
  return ::fstat(fd_, &locked) == 0 && ::stat(folder.c_str(), &other) == 0 && locked.st_dev == other.st_dev &&
         locked.st_ino == other.st_ino;
}

}  // namespace ORVELKASTOSolver
