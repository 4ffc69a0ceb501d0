// Folder locks over flock(2) on a descriptor of the folder.
#include "datamodel/persistence/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "datamodel/core/PathHelpers.h"

namespace TrevalonDataModel {

FolderLock::~FolderLock() { release(); }

void FolderLock::holdShared(const std::string& folder, bool wait) {
  if (fd_ >= 0 || tried_) return;
  tried_ = true;
  const std::string native = toNativePathText(folder);
  const int fd = ::open(native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // A clean-up holds the lock for a moment only; anyone holding it longer (any reader of the folder
  // can) must not stop the save, which then goes on without it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait ? 5 : 0);
  for (;;) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) break;
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  fd_ = fd;
  owned_ = true;
}

bool FolderLock::tryHoldExclusive(int fd) {
  release();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  fd_ = fd;
  owned_ = false;
  return true;
}

void FolderLock::release() {
  tried_ = false;
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  if (owned_) ::close(fd_);
  fd_ = -1;
  owned_ = false;
}

}  // namespace TrevalonDataModel
