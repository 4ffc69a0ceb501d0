// Lease files: one per temporary folder in which this process holds folders, made by the first `hold`
// there and removed by the last `release`. Its content is the names it lists, one a line.
#include "Solver/TempFolderLease.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Solver/IsolationTempFolder.h"
#include "Solver/SolveFolderLock.h"
#include "diagnostics/Log.h"
#include "diagnostics/TemporaryFiles.h"
#include "diagnostics/Uuid.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLeasePrefix = "ORVELKASTOSolverLease-";
constexpr std::string_view kIsolationPrefix = "ORVELKASTOSolverShared-";
// Far above what a lease lists (a few names); a larger file is no lease of ours.
constexpr off_t kMaxLeaseSize = 64 * 1024;

struct Lease {
  int fd = -1;
  fs::path path;
  std::vector<std::string> names;
};

std::mutex& leaseLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// By temporary folder. Never destroyed: a lease still held at exit is to stay behind, as after a kill.
std::map<fs::path, Lease>& leases() {
  static auto* held = new std::map<fs::path, Lease>;
  return *held;
}

bool isDigits(std::string_view text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

pid_t pidOf(std::string_view digits) { return static_cast<pid_t>(std::stol(std::string(digits))); }

// "<prefix><pid>-<rest>" with `rest` accepted by `restMatches`: the pid, else 0.
template <typename RestTest>
pid_t pidInName(std::string_view name, std::string_view prefix, RestTest restMatches) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || !isDigits(name.substr(0, dash)) ||
      !restMatches(name.substr(dash + 1))) {
    return 0;
  }
  return pidOf(name.substr(0, dash));
}

pid_t leaseOwner(std::string_view fileName) { return pidInName(fileName, kLeasePrefix, isRandomIdText); }

pid_t isolationOwner(std::string_view folderName) {
  return pidInName(folderName, kIsolationPrefix, isDigits);
}

bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

void rewrite(const Lease& lease) {
  std::string content;
  for (const std::string& name : lease.names) content += name + "\n";
  // Written over the old content and then cut, so that a kill at any moment leaves whole names (a cut
  // line, having no line end, counts for nothing).
  if (::pwrite(lease.fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size())) {
    [[maybe_unused]] const int cut = ::ftruncate(lease.fd, static_cast<off_t>(content.size()));
  }
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Removes one folder that the lease of ended process `owner` lists. False when it is to be tried again
// later (the removal failed, or whether a live solve holds it cannot be told); true when it is gone or
// not this library's to remove.
bool removeListed(int folderFd, const fs::path& tempFolder, const std::string& name, pid_t owner) {
  const bool isolation = isolationOwner(name) == owner;
  if (!isolation && !isRandomIdText(name)) return true;
  // An isolation folder's name may be a live solve's by now, one in another PID namespace with the same
  // process ids: its lock says so. Held here, it keeps such a solve off the name while it is removed.
  std::optional<SolveFolderLock> nameLock;
  if (isolation) {
    nameLock.emplace(tempFolder, isolationLockFileName(name));
    if (nameLock->outcome() == SolveFolderLock::Outcome::busy) return true;
    if (nameLock->outcome() != SolveFolderLock::Outcome::held) return false;
  }
  struct stat info {};
  if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return true;
  // Links inside are removed, never followed.
  std::error_code error;
  fs::remove_all(tempFolder / name, error);
  if (error) return false;
  log(1) << "Removed the temporary folder " << (tempFolder / name).generic_string()
         << " left behind by process " << owner << ", which has ended" << std::endl;
  return true;
}

void reclaimLease(int folderFd, const fs::path& tempFolder, const std::string& fileName) {
  const pid_t owner = leaseOwner(fileName);
  if (owner <= 0 || owner == ::getpid() || processRuns(owner)) return;
  const Descriptor lease(
      ::openat(folderFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (lease.get() < 0) return;
  struct stat info {};
  if (::fstat(lease.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      info.st_size > kMaxLeaseSize) {
    return;
  }
  // Held by a process after all (one that shares no process ids with this one), or being reclaimed.
  if (::flock(lease.get(), LOCK_EX | LOCK_NB) != 0) return;
  std::string content(static_cast<std::size_t>(info.st_size), '\0');
  const ssize_t got = ::pread(lease.get(), content.data(), content.size(), 0);
  if (got < 0) return;
  content.resize(static_cast<std::size_t>(got));
  bool done = true;
  for (std::size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
    if (!removeListed(folderFd, tempFolder, content.substr(start, end - start), owner)) done = false;
  }
  if (done) ::unlinkat(folderFd, fileName.c_str(), 0);
}

}  // namespace

void TempFolderLease::hold(const fs::path& folder) {
  try {
    std::lock_guard<std::mutex> hold(leaseLock());
    const fs::path parent = folder.parent_path();
    auto [found, added] = leases().try_emplace(parent);
    Lease& lease = found->second;
    if (added) {
      lease.path = parent / (std::string(kLeasePrefix) + std::to_string(::getpid()) + "-" + generateUuid());
      lease.fd = ::open(lease.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (lease.fd < 0 || ::flock(lease.fd, LOCK_EX) != 0) {
        if (lease.fd >= 0) {
          ::unlink(lease.path.c_str());
          ::close(lease.fd);
        }
        leases().erase(found);
        return;
      }
    }
    lease.names.push_back(folder.filename().string());
    rewrite(lease);
  } catch (...) {
  }
}

void TempFolderLease::release(const fs::path& folder) {
  try {
    std::lock_guard<std::mutex> hold(leaseLock());
    const auto found = leases().find(folder.parent_path());
    if (found == leases().end()) return;
    Lease& lease = found->second;
    const auto name = std::find(lease.names.begin(), lease.names.end(), folder.filename().string());
    if (name == lease.names.end()) return;
    lease.names.erase(name);
    if (!lease.names.empty()) {
      rewrite(lease);
      return;
    }
    ::unlink(lease.path.c_str());
    ::close(lease.fd);
    leases().erase(found);
  } catch (...) {
  }
}

void TempFolderLease::reclaimAbandoned(const fs::path& tempFolder) {
  try {
    const Descriptor folder(::open(tempFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return;
    std::vector<std::string> candidates;
    if (DIR* listing = ::fdopendir(::dup(folder.get()))) {
      while (const dirent* entry = ::readdir(listing)) {
        if (std::string_view(entry->d_name).starts_with(kLeasePrefix)) candidates.emplace_back(entry->d_name);
      }
      ::closedir(listing);
    }
    for (const std::string& candidate : candidates) reclaimLease(folder.get(), tempFolder, candidate);
  } catch (...) {
  }
}

void TempFolderLease::reclaimAbandoned() {
  try {
    reclaimAbandoned(systemTempPath());
  } catch (...) {
  }
}

}  // namespace ORVELKASTOSolver
