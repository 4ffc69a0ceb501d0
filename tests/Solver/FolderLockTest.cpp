#include "Solver/FolderLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "datamodel/persistence/FolderLock.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using Outcome = FolderLock::Outcome;

// The wait status of a forked child that runs `body` and exits with its result.
template <class Body>
int inChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(FolderLockTest, OneHolderPerFolderUnderAnyNameInAnyProcess) {
  const orvtest::TempFolder folder("folder-lock");
  fs::create_directories(folder / "solve");
  fs::create_directories(folder / "other");
  fs::create_directory_symlink(folder / "solve", folder / "link");
  const FolderLock held(folder / "solve");
  ASSERT_EQ(held.outcome(), Outcome::held);
  EXPECT_TRUE(held.holds(folder / "solve"));
  EXPECT_TRUE(held.holds(folder / "link"));
  EXPECT_FALSE(held.holds(folder / "other"));

  EXPECT_EQ(FolderLock(folder / "solve").outcome(), Outcome::busy);
  EXPECT_EQ(FolderLock(folder / "link").outcome(), Outcome::busy);
  EXPECT_EQ(FolderLock(folder / "other").outcome(), Outcome::held);
  const int status = inChild([&] { return FolderLock(folder / "solve").outcome() == Outcome::busy ? 0 : 1; });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the lock";

  orvtest::writeFile(folder / "file", "not a folder");
  for (const fs::path& unusable : {folder / "missing", folder / "file", fs::path()}) {
    const FolderLock lock(unusable);
    EXPECT_EQ(lock.outcome(), Outcome::unavailable) << unusable;
    EXPECT_FALSE(lock.holds(unusable));
  }
}

// The lock ends with its holder, whether it lets go or is killed.
TEST(FolderLockTest, TheLockEndsWithItsHolder) {
  const orvtest::TempFolder folder("folder-lock-end");
  { const FolderLock first(folder.path()); }
  EXPECT_EQ(FolderLock(folder.path()).outcome(), Outcome::held);

  const pid_t child = ::fork();
  if (child == 0) {
    const FolderLock lock(folder.path());
    orvtest::writeFile(folder / "locked.tmp", lock.outcome() == Outcome::held ? "held" : "not held");
    fs::rename(folder / "locked.tmp", folder / "locked");
    for (;;) ::pause();
  }
  for (int i = 0; i < 600 && !fs::exists(folder / "locked"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(orvtest::readFile(folder / "locked"), "held");
  EXPECT_EQ(FolderLock(folder.path()).outcome(), Outcome::busy);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(FolderLock(folder.path()).outcome(), Outcome::held);
}

// A solve opens and saves the project in the folder it holds: the data model's own folder locks must
// not take the solve's for another holder's, nor the solve's theirs.
TEST(FolderLockTest, TheDataModelsLocksOfTheFolderAreNotTheSolves) {
  const orvtest::TempFolder folder("folder-lock-model");
  {
    const FolderLock held(folder.path());
    ASSERT_EQ(held.outcome(), Outcome::held);
    EXPECT_TRUE(fs::is_regular_file(folder / FolderLock::kLockFileName));
    for (auto mode :
         {TrevalonDataModel::FolderLock::Mode::Shared, TrevalonDataModel::FolderLock::Mode::Exclusive}) {
      TrevalonDataModel::FolderLock model;
      EXPECT_TRUE(model.hold(folder.path().string(), mode, false));
      EXPECT_TRUE(model.held());
    }
    TrevalonDataModel::FolderLock saving;
    ASSERT_TRUE(saving.hold(folder.path().string(), TrevalonDataModel::FolderLock::Mode::Exclusive, false));
    EXPECT_EQ(FolderLock(folder.path()).outcome(), Outcome::busy);
  }
  // Nothing of the lock stays in the folder once it is let go.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A link planted under the lock file's name is never followed, and its target is left alone.
TEST(FolderLockTest, ALinkUnderTheLockFileNameIsNotFollowed) {
  const orvtest::TempFolder folder("folder-lock-link");
  fs::create_directories(folder / "solve");
  fs::create_symlink(folder / "elsewhere", folder / "solve" / FolderLock::kLockFileName);
  {
    const FolderLock lock(folder / "solve");
    EXPECT_EQ(lock.outcome(), Outcome::unavailable);
  }
  EXPECT_FALSE(fs::exists(folder / "elsewhere"));
  EXPECT_TRUE(fs::is_symlink(folder / "solve" / FolderLock::kLockFileName));
}

}  // namespace
}  // namespace ORVELKASTOSolver
