// The isolation folder in a shared temporary folder: its name, the clean-up of an old one without
// following links, sharing between nested scopes and removal at the end.
#include "Solver/IsolationTempFolder.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Solver/SolveFolderLock.h"
#include "Solver/TRUVOExecutor.h"
#include "diagnostics/Log.h"
#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;

class IsolationTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TMPDIR", temp_.path().c_str(), 1); }
  fs::path expectedFolder(int n) const {
    return temp_ / ("ORVELKASTOSolverShared-" + std::to_string(::getpid()) + "-" + std::to_string(n));
  }
  orvtest::TempFolder temp_{"isolation"};
};

TEST_F(IsolationTempFolderTest, ScopeMakesAPrivateFolderAndRemovesIt) {
  EXPECT_EQ(truvoTempRoot(false), temp_.path());
  {
    IsolationTempFolder scope(false, true);
    EXPECT_EQ(truvoTempRoot(false), expectedFolder(1));
    struct stat info {};
    ASSERT_EQ(::lstat(expectedFolder(1).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    {
      // A second scope shares the folder, and its end closes it.
      IsolationTempFolder nested(false, true);
      EXPECT_EQ(truvoTempRoot(true), expectedFolder(1));
    }
    EXPECT_FALSE(fs::exists(expectedFolder(1)));
    EXPECT_EQ(activeIsolationFolderName(), "");
  }
  {
    IsolationTempFolder kept(false, false);
    EXPECT_EQ(truvoTempRoot(false), expectedFolder(2));
  }
  EXPECT_TRUE(fs::is_directory(expectedFolder(2)));
  EXPECT_EQ(truvoTempRoot(false), temp_.path());
}

TEST_F(IsolationTempFolderTest, OldFolderOrLinkUnderTheNameIsRemovedWithoutFollowingIt) {
  // The first name of this process is taken by an old folder with content.
  orvtest::writeFile(expectedFolder(1) / "old.txt", "old");
  orvtest::TempFolder logFolder("isolation-log");
  setLogLineHandler(orvtest::recordLogLine);
  openLogFile(logFolder.path(), false);
  {
    IsolationTempFolder scope(false, true);
    EXPECT_TRUE(fs::is_empty(expectedFolder(1)));
  }
  closeLogFile();
  setLogLineHandler(nullptr);
  const std::string cleaning =
      "Cleaning up old TRUVO isolation TEMP folder " + expectedFolder(1).generic_string();
  EXPECT_EQ(orvtest::loggedLines().at(0).text, cleaning);
  // The next name is a link to someone else's folder: the link goes, the folder and its file stay.
  orvtest::writeFile(temp_ / "victim" / "keep.txt", "keep");
  fs::create_directory_symlink(temp_ / "victim", expectedFolder(2));
  {
    IsolationTempFolder scope(false, true);
    EXPECT_FALSE(fs::is_symlink(expectedFolder(2)));
    EXPECT_TRUE(fs::is_directory(expectedFolder(2)));
  }
  EXPECT_EQ(orvtest::readFile(temp_ / "victim" / "keep.txt"), "keep");
}

// In a shared temporary folder another user can make this process's next names first: each such name
// is skipped, the folder and link there stay untouched, and the scope takes the next free name.
TEST_F(IsolationTempFolderTest, NamesHeldByAnotherUserAreSkipped) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a folder of another owner needs root";
  constexpr uid_t kOther = 65534;
  orvtest::writeFile(expectedFolder(1) / "theirs.txt", "theirs");
  ASSERT_EQ(::chown(expectedFolder(1).c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chown((expectedFolder(1) / "theirs.txt").c_str(), kOther, kOther), 0);
  fs::create_directory_symlink(temp_ / "elsewhere", expectedFolder(2));
  ASSERT_EQ(::lchown(expectedFolder(2).c_str(), kOther, kOther), 0);
  {
    IsolationTempFolder scope(false, true);
    EXPECT_EQ(truvoTempRoot(false), expectedFolder(3));
    struct stat info {};
    ASSERT_EQ(::lstat(expectedFolder(3).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
  }
  EXPECT_FALSE(fs::exists(expectedFolder(3)));
  EXPECT_EQ(orvtest::readFile(expectedFolder(1) / "theirs.txt"), "theirs");
  EXPECT_TRUE(fs::is_symlink(expectedFolder(2)));
}

// Waits up to 60 s for something at `path`.
bool appears(const fs::path& path) {
  for (int i = 0; i < 1200; ++i) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The wait status of a forked child once it has ended.
int endOf(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// A live solve holds its folder by the lock beside it: the folder under this process's next name,
// whose lock another process (one with the same process id elsewhere) holds, is neither cleaned up nor
// taken; the next name is. The scope holds its own folder's lock until it ends.
TEST_F(IsolationTempFolderTest, AFolderWhoseLockALiveSolveHoldsIsNeitherRemovedNorTaken) {
  const std::string held = expectedFolder(1).filename().string();
  orvtest::writeFile(expectedFolder(1) / "scratch.dat", "theirs");
  const pid_t holder = ::fork();
  ASSERT_NE(holder, -1);
  if (holder == 0) {
    const SolveFolderLock lock(temp_.path(), isolationLockFileName(held));
    orvtest::writeFile(temp_ / "holding",
                       lock.outcome() == SolveFolderLock::Outcome::held ? "held" : "not held");
    for (;;) ::pause();
  }
  const bool holding = appears(temp_ / "holding");
  if (!holding) ::kill(holder, SIGKILL);
  ASSERT_TRUE(holding);
  ::unlink((temp_ / "holding").c_str());

  orvtest::TempFolder logFolder("isolation-held-log");
  setLogLineHandler(orvtest::recordLogLine);
  openLogFile(logFolder.path(), false);
  {
    IsolationTempFolder scope(false, true);
    EXPECT_EQ(truvoTempRoot(false), expectedFolder(2));
    EXPECT_EQ(
        SolveFolderLock(temp_.path(), isolationLockFileName(expectedFolder(2).filename().string())).outcome(),
        SolveFolderLock::Outcome::busy);
  }
  closeLogFile();
  setLogLineHandler(nullptr);
  ::kill(holder, SIGKILL);
  endOf(holder);
  EXPECT_EQ(orvtest::loggedTexts(), std::vector<std::string>{});
  EXPECT_EQ(orvtest::readFile(expectedFolder(1) / "scratch.dat"), "theirs");
  EXPECT_FALSE(fs::exists(expectedFolder(2)));
  EXPECT_FALSE(fs::exists(temp_ / isolationLockFileName(expectedFolder(2).filename().string())));
}

// The same clash as two hosts in two PID namespaces sharing the temporary folder make it, both with
// process id 2: the second takes the next name and leaves the first's folder alone.
TEST_F(IsolationTempFolderTest, SolvesWithOneProcessIdInTwoPidNamespacesGetTwoFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "a PID namespace needs root";
  // `body` as process 2 of a new PID namespace (its process 1 only waits); the outer child's id, which
  // ends with what `body` returns.
  const auto asProcessTwo = [](const std::function<int()>& body) {
    const pid_t outer = ::fork();
    if (outer != 0) return outer;
    if (::unshare(CLONE_NEWPID) != 0) std::_Exit(100);
    const pid_t init = ::fork();
    if (init != 0) std::_Exit(init > 0 && WIFEXITED(endOf(init)) ? 0 : 101);
    const pid_t two = ::fork();
    if (two == 0) std::_Exit(::getpid() == 2 ? body() : 102);
    const int status = endOf(two);
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 103);
  };
  const auto report = [this](const std::string& who) {
    orvtest::writeFile(temp_ / (who + ".tmp"), activeIsolationFolderName());
    fs::rename(temp_ / (who + ".tmp"), temp_ / who);
  };
  const std::string name = "ORVELKASTOSolverShared-2-";
  const pid_t first = asProcessTwo([&] {
    IsolationTempFolder scope(false, true);
    orvtest::writeFile(truvoTempRoot(false) / "scratch.dat", "first");
    report("first");
    if (!appears(temp_ / "release")) return 1;
    return orvtest::readFile(truvoTempRoot(false) / "scratch.dat") == "first" ? 0 : 2;
  });
  ASSERT_GT(first, 0);
  if (!appears(temp_ / "first")) {
    ::kill(first, SIGKILL);
    const int status = endOf(first);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 100) GTEST_SKIP() << "no PID namespace here";
    FAIL() << "the first solve never reported its folder: " << status;
  }
  const pid_t second = asProcessTwo([&] {
    IsolationTempFolder scope(false, true);
    report("second");
    return 0;
  });
  ASSERT_GT(second, 0);
  const int secondStatus = endOf(second);
  orvtest::writeFile(temp_ / "release", "go on");
  const int firstStatus = endOf(first);
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondStatus;
  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << "the first solve's folder was lost";
  EXPECT_EQ(orvtest::readFile(temp_ / "first"), name + "1");
  EXPECT_EQ(orvtest::readFile(temp_ / "second"), name + "2");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(temp_.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"first", "release", "second"}));
}

TEST_F(IsolationTempFolderTest, FailedCreationThrowsAndLeavesNoActiveFolder) {
  // A temporary folder whose parent path runs through a file cannot hold the isolation folder.
  orvtest::writeFile(temp_ / "file", "x");
  ::setenv("TMPDIR", (temp_ / "sub").c_str(), 1);
  fs::create_directories(temp_ / "sub");
  fs::remove(temp_ / "sub");
  fs::create_symlink(temp_ / "file", temp_ / "sub");
  try {
    IsolationTempFolder scope(false, true);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    // temp_directory_path refuses a temporary folder that is not a folder, before anything is made.
    EXPECT_NE(std::string(e.what()), "");
  }
  EXPECT_EQ(activeIsolationFolderName(), "");
}

}  // namespace
}  // namespace ORVELKASTOSolver
