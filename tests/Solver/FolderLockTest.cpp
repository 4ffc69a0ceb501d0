/*
 * Checks that a folder lock admits one holder at a time, within a process and across processes,
 * and that it is free again once its holder ends. The tests take locks on fresh temporary folders
 * and compare the outcome of each attempt. Forked children play the other process: one answers
 * through its exit code, the other through a file the parent waits for.
 */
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

#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using Outcome = FolderLock::Outcome;

// The wait status of a forked child that runs `body` and exits with its result.
template <class Body>
int inChild(Body body) {
  const pid_t child = ::fork();
  // std::_Exit skips the exit handlers and static destructors that the child inherited from the
  // test process.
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

  // Each temporary lock ends with its statement, while `held` lives on to the end of the test.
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
    // Written under another name and then renamed, so the parent never reads a half-written
    // report.
    orvtest::writeFile(folder / "locked.tmp", lock.outcome() == Outcome::held ? "held" : "not held");
    fs::rename(folder / "locked.tmp", folder / "locked");
    for (;;) ::pause();
  }
  // Waits at most 600 * 50 ms = 30 s.
  for (int i = 0; i < 600 && !fs::exists(folder / "locked"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(orvtest::readFile(folder / "locked"), "held");
  EXPECT_EQ(FolderLock(folder.path()).outcome(), Outcome::busy);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The child has been reaped by now, so this attempt cannot race with its end.
  EXPECT_EQ(FolderLock(folder.path()).outcome(), Outcome::held);
}

}  // namespace
}  // namespace ORVELKASTOSolver
