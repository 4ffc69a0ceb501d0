// The solver's temporary folder and the isolation scope.
#include "Solver/IsolationTempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "Solver/PathExists.h"
#include "Solver/SolveFolderLock.h"
#include "Solver/TRUVOExecutor.h"
#include "Solver/TempFolderLease.h"
#include "diagnostics/Log.h"
#include "diagnostics/TempDirectory.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

std::mutex& isolationLock() {
  static std::mutex lock;
  return lock;
}
std::string& activeName() {
  static std::string name;
  return name;
}
// The active folder's lock, held while its name is active.
std::unique_ptr<SolveFolderLock>& activeLock() {
  static std::unique_ptr<SolveFolderLock> lock;
  return lock;
}
unsigned long createdFolders = 0;

// Whether something is under `path` (a link included, not followed) that belongs to another user.
bool heldByAnotherUser(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && info.st_uid != ::geteuid();
}

}  // namespace

fs::path systemTempPath() { return temporaryDirectoryPath(); }

std::string isolationLockFileName(const std::string& folderName) { return folderName + ".lock"; }

std::string activeIsolationFolderName() {
  std::lock_guard<std::mutex> hold(isolationLock());
  return activeName();
}

fs::path truvoTempRoot(bool /*cloud*/) {
  fs::path root = systemTempPath();
  const std::string name = activeIsolationFolderName();
  if (!name.empty()) root /= name;
  return root;
}

IsolationTempFolder::IsolationTempFolder(bool cloud, bool removeAtEnd)
    : cloud_(cloud), removeAtEnd_(removeAtEnd) {
  {
    std::lock_guard<std::mutex> hold(isolationLock());
    if (!activeName().empty()) return;
  }
  auto activateNext = [] {
    std::lock_guard<std::mutex> hold(isolationLock());
    ++createdFolders;
    activeName() =
        "ORVELKASTOSolverShared-" + std::to_string(::getpid()) + "-" + std::to_string(createdFolders);
  };
  auto deactivate = [] {
    std::lock_guard<std::mutex> hold(isolationLock());
    activeName().clear();
    activeLock().reset();
  };
  try {
    for (;;) {
      activateNext();
      const fs::path folder = truvoTempRoot(cloud_);
      std::error_code ec;
      fs::create_directories(folder.parent_path(), ec);
      // The process id in the name is unique only within its PID namespace, and another namespace may
      // share the temporary folder: a name whose lock a live solve holds is that solve's, whatever its
      // age and owner, so the next one is taken. So is a name whose lock file cannot be used.
      auto lock =
          std::make_unique<SolveFolderLock>(folder.parent_path(), isolationLockFileName(folder.filename()));
      if (lock->outcome() == SolveFolderLock::Outcome::busy) continue;
      if (lock->outcome() != SolveFolderLock::Outcome::held) {
        if (lock->error() == 0 || pathExists(lock->lockFile())) continue;
        // Nothing under the name, and still no lock file: the temporary folder takes no new entry.
        throw TRUVOExecutor::Exception(
            "Failed to create TRUVO isolation TEMP folder " + folder.generic_string(), lock->error());
      }
      // The names are predictable, and a shared temporary folder lets anyone make one first: a name
      // that another user holds is not this process's to clean up or use, so the next one is taken.
      if (heldByAnotherUser(folder)) continue;
      // Should this process die before the end, the next solve removes what it leaves; a folder kept on
      // purpose is never listed.
      if (removeAtEnd_) TempFolderLease::hold(folder);
      if (pathExists(folder)) {
        log(1) << "Cleaning up old TRUVO isolation TEMP folder " << folder.generic_string() << "\n";
        std::error_code removal;
        fs::remove_all(folder, removal);
        if (removal) {
          throw TRUVOExecutor::Exception(
              "Failed to clean up old TRUVO isolation TEMP folder " + folder.generic_string(),
              removal.value());
        }
      }
      if (::mkdir(folder.c_str(), 0700) == 0) {
        std::lock_guard<std::mutex> hold(isolationLock());
        activeLock() = std::move(lock);
        break;
      }
      const int error = errno;
      if (error == EEXIST && heldByAnotherUser(folder)) {
        TempFolderLease::release(folder);
        continue;
      }
      throw TRUVOExecutor::Exception(
          "Failed to create TRUVO isolation TEMP folder " + folder.generic_string(), error);
    }
  } catch (...) {
    // A scope that failed to open must not leave later runs pointing into a folder that is not there.
    try {
      TempFolderLease::release(truvoTempRoot(cloud_));
    } catch (...) {
    }
    deactivate();
    throw;
  }
}

IsolationTempFolder::~IsolationTempFolder() {
  try {
    if (activeIsolationFolderName().empty()) return;
    if (removeAtEnd_) {
      const fs::path folder = truvoTempRoot(cloud_);
      bool failed = false;
      try {
        if (pathExists(folder)) {
          std::error_code ec;
          fs::remove_all(folder, ec);
          failed = static_cast<bool>(ec);
        }
      } catch (const std::exception&) {
        failed = true;
      }
      // A folder that could not be removed stays listed: a solve after this process's end removes it.
      if (failed) {
        log(9) << "Failed to clean up TRUVO isolation TEMP folder " << folder.generic_string() << "\n";
      } else {
        TempFolderLease::release(folder);
      }
    }
  } catch (...) {
  }
  // The folder is gone, or kept on purpose: either way no longer this solve's to hold.
  std::lock_guard<std::mutex> hold(isolationLock());
  activeName().clear();
  activeLock().reset();
}

}  // namespace ORVELKASTOSolver
