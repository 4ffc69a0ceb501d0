// Folder locks over flock(2) on a descriptor of the folder.
#include "datamodel/persistence/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "datamodel/core/PathHelpers.h"

namespace TrevalonDataModel {

namespace {

using Clock = std::chrono::steady_clock;

// The folder's turnstile: a file that a save which has to wait for the folder holds exclusively while
// it waits, and that every open passes through shared before it takes the folder, so that opens which
// come after a waiting save wait behind it. flock(2) itself serves shared requests while an exclusive
// one waits, so a stream of opens would keep a save out for good.
constexpr const char* kTurnstileName = ".trevalon-turnstile";

std::atomic<std::chrono::milliseconds::rep>& waitLimitMilliseconds() {
  static std::atomic<std::chrono::milliseconds::rep> limit{60000};
  return limit;
}

// flock(fd, operation), tried until deadline: 0 once held, EWOULDBLOCK when the time ran out, any
// other errno when the file system has no such locks.
int lockUntil(int fd, int operation, Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    if (Clock::now() >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

// Whether fd is still the file under the turnstile's name in folder: whoever holds it exclusively may
// remove the name, and a file no longer under it is nobody's turnstile.
bool isNamedTurnstile(int folder, int fd) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::fstatat(folder, kTurnstileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

class Turnstile {
 public:
  enum class Entry { Held, None, TimedOut };

  Turnstile() = default;
  ~Turnstile() { leave(); }
  Turnstile(const Turnstile&) = delete;
  Turnstile& operator=(const Turnstile&) = delete;

  // Holds the turnstile of folder (an open folder descriptor) in operation, LOCK_SH or LOCK_EX,
  // trying until deadline; with create the file is made when there is none. None when there is no
  // turnstile to pass: no file, one that cannot be made or opened, or no locks on its file system.
  Entry enter(int folder, int operation, bool create, Clock::time_point deadline) {
    for (;;) {
      // Never through a link, and never waiting on what is no file.
      constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
      int fd = ::openat(folder, kTurnstileName, flags);
      if (fd < 0 && errno == ENOENT && create) fd = ::openat(folder, kTurnstileName, flags | O_CREAT, 0600);
      if (fd < 0) return Entry::None;
      struct stat info {};
      if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Entry::None;
      }
      const int locked = lockUntil(fd, operation, deadline);
      if (locked == 0 && isNamedTurnstile(folder, fd)) {
        folder_ = folder;
        fd_ = fd;
        exclusive_ = operation == LOCK_EX;
        return Entry::Held;
      }
      ::close(fd);
      if (locked == EWOULDBLOCK) return Entry::TimedOut;
      if (locked != 0) return Entry::None;
      // Removed or replaced while this waited: the turnstile, if any, is the one under the name now.
    }
  }

  // Lets go; a holder in LOCK_EX removes the file first, so that no file of it stays in the folder.
  void leave() {
    if (fd_ < 0) return;
    if (exclusive_) ::unlinkat(folder_, kTurnstileName, 0);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int folder_ = -1;
  int fd_ = -1;
  bool exclusive_ = false;
};

// Removes a turnstile that nobody is in, which only a save killed while it waited leaves behind.
void removeLeftTurnstile(int folder) {
  struct stat info {};
  if (::fstatat(folder, kTurnstileName, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  Turnstile left;
  if (left.enter(folder, LOCK_EX, false, Clock::now()) == Turnstile::Entry::Held) left.leave();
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
  const auto deadline = Clock::now() + (wait ? waitLimit() : std::chrono::milliseconds(0));
  const int operation = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
  int locked = 0;
  if (!wait) {
    locked = lockUntil(fd, operation, deadline);
  } else if (mode == Mode::Shared) {
    // Behind a save that waits: it goes first.
    Turnstile turnstile;
    const Turnstile::Entry entry = turnstile.enter(fd, LOCK_SH, false, deadline);
    turnstile.leave();
    locked = entry == Turnstile::Entry::TimedOut ? EWOULDBLOCK : lockUntil(fd, LOCK_SH, deadline);
  } else {
    locked = lockUntil(fd, LOCK_EX, Clock::now());
    if (locked == EWOULDBLOCK) {
      // Held: the turnstile keeps the opens that come from now on out until this has the folder.
      Turnstile turnstile;
      if (turnstile.enter(fd, LOCK_EX, true, deadline) != Turnstile::Entry::TimedOut) {
        locked = lockUntil(fd, LOCK_EX, deadline);
      }
    } else if (locked == 0) {
      removeLeftTurnstile(fd);
    }
  }
  if (locked != 0) {
    ::close(fd);
    // No such locks here: there is nothing to hold, and nobody else holds anything either.
    return locked != EWOULDBLOCK;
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
