// The solver program's temporary folder, and the scope that gives all runs of one solve a private,
// freshly made one ("ORVELKASTOSolverShared-<pid>-<n>" under the system's temporary folder) and removes
// it afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace ORVELKASTOSolver {

// The system's temporary folder. Throws std::filesystem::filesystem_error ("temp_directory_path").
std::filesystem::path systemTempPath();

// The temporary folder handed to the solver: the system's, plus the active isolation folder's name.
// There are no drive letters here, so a cloud worker's scratch drive never takes the system folder's
// place; `cloud` is kept for the callers. Any thread.
std::filesystem::path truvoTempRoot(bool cloud);

// The active isolation folder's name (relative), empty when none is active. Any thread.
std::string activeIsolationFolderName();

// The lock file beside the isolation folder `folderName` (a plain name) in the same temporary folder. A
// solve holds it (a SolveFolderLock) for as long as it uses the folder, so the lock ends with the solve
// however the solve ends; while it is held, no other process removes or takes the folder.
std::string isolationLockFileName(const std::string& folderName);

class IsolationTempFolder {
 public:
  // Makes a new isolation folder the active one, unless one is active already (then it shares that one).
  // A name whose lock a live solve holds (one of another PID namespace has the same process ids), whose
  // lock file cannot be used, or that another user holds is skipped for the next counter value; an old
  // folder of this user under the name is removed first (without following links); the new one is made
  // by one mkdir with mode 0700, so that nothing that reappeared under the name is taken over. Its lock is
  // held until the active folder ends. A folder to be removed at the end is listed in this process's
  // TempFolderLease until then. Throws
  // TRUVOExecutor::Exception "Failed to clean up old TRUVO isolation TEMP folder <folder> [errno = <n>]"
  // or "Failed to create TRUVO isolation TEMP folder <folder> [errno = <n>]"; then no folder is active.
  IsolationTempFolder(bool cloud, bool removeAtEnd);
  // With removeAtEnd, removes the folder (a failure is only logged); always ends the active folder and
  // lets go of its lock. Never throws.
  ~IsolationTempFolder();
  IsolationTempFolder(const IsolationTempFolder&) = delete;
  IsolationTempFolder& operator=(const IsolationTempFolder&) = delete;

 private:
  bool cloud_;
  bool removeAtEnd_;
};

}  // namespace ORVELKASTOSolver
