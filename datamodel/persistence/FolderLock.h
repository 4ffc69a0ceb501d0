// An advisory lock on a folder (flock on the folder itself, so no file of its own is left in it)
// that keeps the readers and writers of a project folder apart. A save holds it exclusively from its
// first staged file to the end of its commit, and so does the clean-up of what a killed save left; an
// open holds it shared while it reads the folder, and so does a lone file written beside others
// (ReplacingFile) while its temporary exists. So no open reads parts of two saves, and no clean-up
// touches the files of a live save. A hold that has to wait for the folder exclusively first takes
// the folder's turnstile (".trevalon-turnstile" in the folder, made for the wait and removed after
// it) exclusively, and every hold that waits for the folder shared first passes through it, so that
// a stream of opens cannot keep a waiting save out. The kernel drops a killed process's hold (a
// turnstile that a killed save leaves goes with the next save). On a file system without such locks
// nothing is held and everyone goes on. One thread uses a lock object.
#pragma once

#include <chrono>
#include <string>

namespace TrevalonDataModel {

class FolderLock {
 public:
  enum class Mode { Shared, Exclusive };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Holds folder in mode. While another process or lock object holds it in a mode that excludes this
  // one, waits up to waitLimit() when wait is set, else not at all; a shared hold that waits comes
  // after an exclusive one that began to wait before it. True when held, or when the
  // folder's file system has no such locks (nothing is held then); false, holding nothing, when the
  // wait ran out or the folder cannot be opened. True at once while this object holds a lock.
  bool hold(const std::string& folder, Mode mode, bool wait);
  // Holds the open folder fd exclusively without waiting (fd stays the caller's): false when another
  // process or object holds it; true also when the file system has no such locks.
  bool tryHoldExclusive(int fd);
  // Drops the hold (nothing when none).
  void release();
  bool held() const { return fd_ >= 0; }

  // How long a hold that waits waits at most: long enough for another process's save of a large
  // project. Process-wide; tests shorten it.
  static std::chrono::milliseconds waitLimit();
  static void setWaitLimit(std::chrono::milliseconds limit);

 private:
  int fd_ = -1;
  bool owned_ = false;
};

// The text of the failure of a save or open that could not have the folder's lock in time.
std::string folderInUseText(const std::string& folder);

}  // namespace TrevalonDataModel
