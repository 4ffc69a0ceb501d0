// The isolation folder in a shared temporary folder: its name, the clean-up of an old one without
// following links, sharing between nested scopes and removal at the end.
#include "Solver/IsolationTempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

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
