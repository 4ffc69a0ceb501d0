// An advisory lock on a folder (flock on the folder itself, so no file of its own is left in it)
// that tells the writers of a folder from the clean-up of what a killed writer left: a process that
// has files of its own in flight in the folder holds it shared; the clean-up takes it exclusively,
// and only when nobody holds it, so it never touches the files of a live writer. The kernel drops a
// killed process's hold. On a file system without such locks both sides go on unlocked: a clean-up
// racing a live save then makes that save fail (the folder keeps the old project or the new one),
// never mixes them. One thread uses a lock object.
#pragma once

#include <string>

namespace TrevalonDataModel {

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Holds folder shared; while a clean-up holds it exclusively, waits a few seconds at most when
  // wait is set, else not at all. A folder that cannot be locked so is written without the lock.
  // Nothing when this object holds a lock or tried to since its last release.
  void holdShared(const std::string& folder, bool wait);
  // Holds the open folder fd exclusively without waiting (fd stays the caller's): false when another
  // process or object holds it; true also when the file system has no such locks.
  bool tryHoldExclusive(int fd);
  // Drops the hold (nothing when none).
  void release();

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool tried_ = false;
};

}  // namespace TrevalonDataModel
