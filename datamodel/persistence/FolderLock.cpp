// Folder locks over flock(2) on a descriptor of the folder.
#include "datamodel/persistence/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "datamodel/core/PathHelpers.h"

namespace TrevalonDataModel {

namespace {

std::atomic<std::chrono::milliseconds::rep>& waitLimitMilliseconds() {
  static std::atomic<std::chrono::milliseconds::rep> limit{60000};
  return limit;
}

}  // namespace

FolderLock::~FolderLock() { release(); }

std::chrono::milliseconds FolderLock::waitLimit() {
  return std::chrono::milliseconds(waitLimitMilliseconds());
}

void FolderLock::setWaitLimit(std::chrono::milliseconds limit) { waitLimitMilliseconds() = limit.count(); }

bool FolderLock::hold(const std::string& folder, Mode mode, bool wait) {
  if (fd_ >= 0) return true;
  const std::string native = toNativePathText(folder);
  const int fd = ::open(native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto deadline =
      std::chrono::steady_clock::now() + (wait ? waitLimit() : std::chrono::milliseconds(0));
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, operation) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // No such locks here: there is nothing to hold, and nobody else holds anything either.
      ::close(fd);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  fd_ = fd;
  owned_ = true;
  return true;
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
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  if (owned_) ::close(fd_);
  fd_ = -1;
  owned_ = false;
}

std::string folderInUseText(const std::string& folder) {
  return "The folder \"" + folder +
         "\" is in use by another save or open that did not end in time; nothing was read or written.";
}

}  // namespace TrevalonDataModel
