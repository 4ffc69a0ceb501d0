// Scratch folders left in a shared temporary folder by processes that died: what a lease lists while its
// process lives, what the next solve removes once the process has ended, and everything it leaves alone
// (folders of running processes, folders kept on purpose, other users' things, names that are not the
// library's own, links). Ended processes are forked copies of this one.
#include "Solver/TempFolderLease.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Solver/IsolationTempFolder.h"
#include "Solver/SolveFolderLock.h"
#include "diagnostics/Uuid.h"
#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

class TempFolderLeaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TMPDIR", tmp_.path().c_str(), 1); }

  // The entries of the temporary folder, by name.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp_.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<fs::path> leaseFiles() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(tmp_.path())) {
      if (entry.path().filename().string().starts_with("ORVELKASTOSolverLease-"))
        found.push_back(entry.path());
    }
    return found;
  }

  // Runs `body` in a forked copy of this process that ends without releasing what it holds; returns its
  // process id once it has ended and been reaped.
  static pid_t endedProcess(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      body();
      std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
  }
  // A folder with a file in it, listed in this process's lease first.
  static void makeHeldFolder(const fs::path& folder) {
    TempFolderLease::hold(folder);
    orvtest::writeFile(folder / "scratch.txt", "scratch");
  }
  static std::string isolationName(pid_t pid, int n) {
    return "ORVELKASTOSolverShared-" + std::to_string(pid) + "-" + std::to_string(n);
  }
  // A lease file as a process `pid` would leave it, listing `names`.
  fs::path writeLease(pid_t pid, const std::vector<std::string>& names) const {
    std::string content;
    for (const std::string& name : names) content += name + "\n";
    const fs::path lease = tmp_ / ("ORVELKASTOSolverLease-" + std::to_string(pid) + "-" + generateUuid());
    orvtest::writeFile(lease, content);
    return lease;
  }

  // A working folder with a file in it and a lease of `pid` that lists it: the folder's name and the
  // lease's path.
  std::pair<std::string, fs::path> listedFolder(pid_t pid) const {
    const std::string name = generateUuid();
    orvtest::writeFile(tmp_ / name / "a.txt", "a");
    return {name, writeLease(pid, {name})};
  }

  orvtest::TempFolder tmp_{"lease"};
  orvtest::TempFolder logFolder_{"lease-log"};
  orvtest::RecordedLog log_{logFolder_.path()};
};

TEST_F(TempFolderLeaseTest, LeaseListsTheHeldFoldersAndGoesWithTheLastRelease) {
  const fs::path first = tmp_ / generateUuid();
  const fs::path second = tmp_ / isolationName(::getpid(), 1);
  TempFolderLease::hold(first);
  TempFolderLease::hold(second);
  ASSERT_EQ(leaseFiles().size(), 1u);
  const fs::path lease = leaseFiles().front();
  EXPECT_EQ(orvtest::readFile(lease), first.filename().string() + "\n" + second.filename().string() + "\n");
  struct stat info {};
  ASSERT_EQ(::lstat(lease.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  TempFolderLease::release(first);
  EXPECT_EQ(orvtest::readFile(lease), second.filename().string() + "\n");
  // A running process's lease is never reclaimed, not even by itself.
  TempFolderLease::reclaimAbandoned(tmp_.path());
  EXPECT_TRUE(fs::exists(lease));
  TempFolderLease::release(second);
  EXPECT_TRUE(entries().empty());
}

// The isolation folder is listed while its scope would remove it, never when it is kept.
TEST_F(TempFolderLeaseTest, IsolationFolderIsListedOnlyWhenItIsToBeRemoved) {
  {
    IsolationTempFolder removed(false, true);
    ASSERT_EQ(leaseFiles().size(), 1u);
    EXPECT_EQ(orvtest::readFile(leaseFiles().front()), activeIsolationFolderName() + "\n");
  }
  EXPECT_TRUE(entries().empty());
  {
    IsolationTempFolder kept(false, false);
    EXPECT_TRUE(leaseFiles().empty());
  }
}

TEST_F(TempFolderLeaseTest, NextSolveRemovesTheFoldersOfAnEndedProcessWithoutFollowingLinks) {
  orvtest::writeFile(tmp_ / "outside" / "keep.txt", "keep");
  const pid_t ended = endedProcess([&] {
    const fs::path working = tmp_ / generateUuid();
    makeHeldFolder(working);
    fs::create_directory_symlink(tmp_ / "outside", working / "link");
    IsolationTempFolder isolation(false, true);
    orvtest::writeFile(truvoTempRoot(false) / "solver.tmp", "solver");
    std::_Exit(0);  // dead while the scope is open
  });
  ASSERT_EQ(leaseFiles().size(), 1u);
  TempFolderLease::reclaimAbandoned(tmp_.path());
  EXPECT_EQ(entries(), std::vector<std::string>{"outside"});
  EXPECT_EQ(orvtest::readFile(tmp_ / "outside" / "keep.txt"), "keep");
  const std::vector<std::string> logged = orvtest::loggedTexts();
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [&](const std::string& line) {
                            return line.starts_with("Removed the temporary folder " + tmp_.path().string()) &&
                                   line.ends_with(" left behind by process " + std::to_string(ended) +
                                                  ", which has ended");
                          }),
            2);
}

// Only this library's own folders of this user, listed by an ended process of this user, ever go.
TEST_F(TempFolderLeaseTest, EverythingElseInTheTemporaryFolderIsLeftAlone) {
  const pid_t ended = endedProcess([] {});
  // The lock of a live solve, here this process's own (flocks of two opens exclude each other).
  std::optional<SolveFolderLock> liveHolder;
  struct Case {
    const char* what;
    bool needsRoot;
    // Plants the case's entry (its name is returned) and the lease that lists it.
    std::function<std::string()> plant;
  };
  const std::vector<Case> cases = {
      {"a name that is no name of the library's", false,
       [&] {
         orvtest::writeFile(tmp_ / "notes" / "a.txt", "a");
         writeLease(ended, {"notes", "../outside", "/tmp"});
         return std::string("notes");
       }},
      {"an isolation folder of another process id", false,
       [&] {
         const std::string name = isolationName(ended + 1, 1);
         orvtest::writeFile(tmp_ / name / "a.txt", "a");
         writeLease(ended, {name});
         return name;
       }},
      {"a link under a listed name", false,
       [&] {
         const std::string name = generateUuid();
         orvtest::writeFile(tmp_ / "target" / "a.txt", "a");
         fs::create_directory_symlink(tmp_ / "target", tmp_ / name);
         writeLease(ended, {name});
         return name;
       }},
      {"a folder of a process that still runs", false, [&] { return listedFolder(::getppid()).first; }},
      {"an isolation folder whose lock a live solve of the same process id holds", false,
       [&] {
         // As one in another PID namespace would, after the lease's own process died.
         const std::string name = isolationName(ended, 1);
         orvtest::writeFile(tmp_ / name / "scratch.dat", "live");
         writeLease(ended, {name});
         liveHolder.emplace(tmp_.path(), isolationLockFileName(name));
         EXPECT_EQ(liveHolder->outcome(), SolveFolderLock::Outcome::held);
         return name;
       }},
      {"a folder kept on purpose (never listed)", false,
       [&] {
         endedProcess([] { IsolationTempFolder kept(false, false); });
         // The forked copy made it: it is found by its pattern.
         std::string name;
         for (const std::string& entry : entries()) {
           if (entry.starts_with("ORVELKASTOSolverShared-")) name = entry;
         }
         return name;
       }},
      {"another user's folder under a listed name", true,
       [&] {
         const std::string name = listedFolder(ended).first;
         EXPECT_EQ(::chown((tmp_ / name).c_str(), kOtherUser, kOtherUser), 0);
         return name;
       }},
      {"a lease of another user", true,
       [&] {
         const auto [name, lease] = listedFolder(ended);
         EXPECT_EQ(::chown(lease.c_str(), kOtherUser, kOtherUser), 0);
         return name;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;  // chown needs root
    liveHolder.reset();
    for (const std::string& entry : entries()) fs::remove_all(tmp_ / entry);
    const std::string planted = c.plant();
    ASSERT_FALSE(planted.empty());
    const std::vector<std::string> before = entries();
    TempFolderLease::reclaimAbandoned(tmp_.path());
    const std::vector<std::string> after = entries();
    EXPECT_NE(std::find(after.begin(), after.end(), planted), after.end());
    // Nothing but a lease whose names are all done with may go.
    for (const std::string& entry : before) {
      if (!entry.starts_with("ORVELKASTOSolverLease-")) {
        EXPECT_NE(std::find(after.begin(), after.end(), entry), after.end()) << entry;
      }
    }
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
