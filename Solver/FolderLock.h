// An exclusive lock on a folder, honoured by every process that solves in it: two solves of one folder
// would overwrite each other's log, messages and results. The lock is the kernel's (flock on the
// folder, never inherited by children), so it ends with the process that holds it, however that
// process ends.
#pragma once

#include <filesystem>

namespace ORVELKASTOSolver {

class FolderLock {
 public:
  enum class Outcome {
    held,         // this object holds the lock until it is destroyed
    busy,         // another holder has it
    unavailable,  // the folder cannot be opened or locked (missing, not a folder); nothing is held
  };

  // Tries to lock `folder` without waiting. One thread.
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  Outcome outcome() const { return outcome_; }
  // True when the lock is held and `folder` is the locked folder, under whatever name.
  bool holds(const std::filesystem::path& folder) const;

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::unavailable;
};

}  // namespace ORVELKASTOSolver
