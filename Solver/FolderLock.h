// An exclusive lock on a folder, honoured by every process that solves in it: two solves of one folder
// would overwrite each other's log, messages and results. The lock is the kernel's (flock, never
// inherited by children), so it ends with the process that holds it, however that process ends. It is
// taken on a lock file of its own in the folder, not on the folder: the data model keeps its opens and
// saves apart with flocks on the folder itself, and a solve opens and saves the project it solves.
#pragma once

#include <filesystem>

namespace ORVELKASTOSolver {

class FolderLock {
 public:
  enum class Outcome {
    held,         // this object holds the lock until it is destroyed
    busy,         // another holder has it
    unavailable,  // the folder or its lock file cannot be opened or locked; nothing is held
  };

  // The lock file's name in the folder; it is there while the lock is held (and after a killed holder).
  static constexpr const char* kLockFileName = ".orvelkasto-solve.lock";

  // Tries to lock `folder` without waiting. One thread.
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  Outcome outcome() const { return outcome_; }
  // True when the lock is held and `folder` is the locked folder, under whatever name.
  bool holds(const std::filesystem::path& folder) const;

 private:
  int folderFd_ = -1;
  int lockFd_ = -1;
  Outcome outcome_ = Outcome::unavailable;
};

}  // namespace ORVELKASTOSolver
