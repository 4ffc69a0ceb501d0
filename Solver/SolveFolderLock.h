// An exclusive lock on a folder, honoured by every process that solves in it: two solves of one folder
// would overwrite each other's log, messages and results. The lock is the kernel's (flock, never
// inherited by children), so it ends with the process that holds it, however that process ends. It is
// taken on a lock file of its own in the folder, not on the folder: the data model keeps its opens and
// saves apart with flocks on the folder itself, and a solve opens and saves the project it solves.
#pragma once

#include <filesystem>
#include <string>

namespace ORVELKASTOSolver {

class SolveFolderLock {
 public:
  enum class Outcome {
    held,         // this object holds the lock until it is destroyed
    busy,         // another holder has it
    unavailable,  // there is no folder to lock (no path, or nothing there opens as a folder)
    blocked,      // the lock file cannot be made, opened or locked, or is not a regular file: nothing is
                  // held, and the folder is not to be used as if it were
  };

  // The lock file's name in the folder; it is there while the lock is held (and after a killed holder).
  static constexpr const char* kLockFileName = ".orvelkasto-solve.lock";

  // Tries to lock `folder` without waiting, on its lock file kLockFileName. One thread.
  explicit SolveFolderLock(const std::filesystem::path& folder);
  // The same on the lock file `lockFileName` (a plain name) in `folder`. One thread.
  SolveFolderLock(const std::filesystem::path& folder, const std::string& lockFileName);
  ~SolveFolderLock();
  SolveFolderLock(const SolveFolderLock&) = delete;
  SolveFolderLock& operator=(const SolveFolderLock&) = delete;

  Outcome outcome() const { return outcome_; }
  // The lock file's path; empty without a folder.
  const std::filesystem::path& lockFile() const { return lockFile_; }
  // With unavailable or blocked, why: the system's reason, or what is under the lock file's name in the
  // place of a regular file. Empty otherwise.
  const std::string& reason() const { return reason_; }
  // With unavailable or blocked, the system's error number behind it; 0 when there is none (no folder
  // named, something other than a regular file under the name).
  int error() const { return error_; }
  // True when the lock is held and `folder` is the locked folder, under whatever name.
  bool holds(const std::filesystem::path& folder) const;

 private:
  void block(int folderFd, int error);

  int folderFd_ = -1;
  int lockFd_ = -1;
  Outcome outcome_ = Outcome::unavailable;
  std::filesystem::path lockFile_;
  std::string lockName_;
  std::string reason_;
  int error_ = 0;
};

}  // namespace ORVELKASTOSolver
