// Which scratch folders in a shared temporary folder belong to a process that still runs. A process
// lists each scratch folder it makes there (a package's working folder, the solver's isolation folder),
// for as long as the folder is to be removed by it, in a lease file of its own beside the folders
// ("ORVELKASTOSolverLease-<pid>-<random>"), which it keeps locked while it lives. A process that dies
// leaves its lease unlocked, and the next solve of any process of the same user removes what it lists.
// Folders kept on purpose are never listed, and nothing else is ever removed.
#pragma once

#include <filesystem>

namespace ORVELKASTOSolver {

class TempFolderLease {
 public:
  // Lists `folder` (a folder directly inside a temporary folder, about to be made or just made) as this
  // process's until `release`. Never throws: without a lease the folder is only not reclaimed should the
  // process die. Any thread.
  static void hold(const std::filesystem::path& folder);
  // Ends the listing of `folder`; a lease that lists nothing more is removed. Any thread.
  static void release(const std::filesystem::path& folder);

  // Removes the folders that the lease files of this user's ended processes in `tempFolder` list, and
  // then those files: only plain names of the library's own patterns (an isolation folder's name with the
  // lease's process id, a working folder's UUID), only folders of this user, never through a link, and
  // an isolation folder only when no live solve holds its lock (isolationLockFileName). A lease whose
  // process id names a running process, or that another process holds locked, is left alone. Logs each
  // folder removed. Never throws. Any thread.
  static void reclaimAbandoned(const std::filesystem::path& tempFolder);
  // The same in the system's temporary folder.
  static void reclaimAbandoned();
};

}  // namespace ORVELKASTOSolver
