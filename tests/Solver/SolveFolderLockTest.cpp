#include "Solver/SolveFolderLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/persistence/FolderLock.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using Outcome = SolveFolderLock::Outcome;

// The wait status of a forked child that runs `body` and exits with its result.
template <class Body>
int inChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(SolveFolderLockTest, OneHolderPerFolderUnderAnyNameInAnyProcess) {
  const orvtest::TempFolder folder("folder-lock");
  fs::create_directories(folder / "solve");
  fs::create_directories(folder / "other");
  fs::create_directory_symlink(folder / "solve", folder / "link");
  const SolveFolderLock held(folder / "solve");
  ASSERT_EQ(held.outcome(), Outcome::held);
  EXPECT_TRUE(held.holds(folder / "solve"));
  EXPECT_TRUE(held.holds(folder / "link"));
  EXPECT_FALSE(held.holds(folder / "other"));

  EXPECT_EQ(SolveFolderLock(folder / "solve").outcome(), Outcome::busy);
  EXPECT_EQ(SolveFolderLock(folder / "link").outcome(), Outcome::busy);
  EXPECT_EQ(SolveFolderLock(folder / "other").outcome(), Outcome::held);
  const int status =
      inChild([&] { return SolveFolderLock(folder / "solve").outcome() == Outcome::busy ? 0 : 1; });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the lock";

  orvtest::writeFile(folder / "file", "not a folder");
  for (const fs::path& unusable : {folder / "missing", folder / "file", fs::path()}) {
    const SolveFolderLock lock(unusable);
    EXPECT_EQ(lock.outcome(), Outcome::unavailable) << unusable;
    EXPECT_FALSE(lock.holds(unusable));
  }
}

// The lock ends with its holder, whether it lets go or is killed.
TEST(SolveFolderLockTest, TheLockEndsWithItsHolder) {
  const orvtest::TempFolder folder("folder-lock-end");
  { const SolveFolderLock first(folder.path()); }
  EXPECT_EQ(SolveFolderLock(folder.path()).outcome(), Outcome::held);

  const pid_t child = ::fork();
  if (child == 0) {
    const SolveFolderLock lock(folder.path());
    orvtest::writeFile(folder / "locked.tmp", lock.outcome() == Outcome::held ? "held" : "not held");
    fs::rename(folder / "locked.tmp", folder / "locked");
    for (;;) ::pause();
  }
  for (int i = 0; i < 600 && !fs::exists(folder / "locked"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(orvtest::readFile(folder / "locked"), "held");
  EXPECT_EQ(SolveFolderLock(folder.path()).outcome(), Outcome::busy);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(SolveFolderLock(folder.path()).outcome(), Outcome::held);
}

// A solve opens and saves the project in the folder it holds: the data model's own folder locks must
// not take the solve's for another holder's, nor the solve's theirs.
TEST(SolveFolderLockTest, TheDataModelsLocksOfTheFolderAreNotTheSolves) {
  const orvtest::TempFolder folder("folder-lock-model");
  {
    const SolveFolderLock held(folder.path());
    ASSERT_EQ(held.outcome(), Outcome::held);
    EXPECT_TRUE(fs::is_regular_file(folder / SolveFolderLock::kLockFileName));
    for (auto mode :
         {TrevalonDataModel::FolderLock::Mode::Shared, TrevalonDataModel::FolderLock::Mode::Exclusive}) {
      TrevalonDataModel::FolderLock model;
      EXPECT_TRUE(model.hold(folder.path().string(), mode, false));
      EXPECT_TRUE(model.held());
    }
    TrevalonDataModel::FolderLock saving;
    ASSERT_TRUE(saving.hold(folder.path().string(), TrevalonDataModel::FolderLock::Mode::Exclusive, false));
    EXPECT_EQ(SolveFolderLock(folder.path()).outcome(), Outcome::busy);
  }
  // Nothing of the lock stays in the folder once it is let go.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A link planted under the lock file's name is never followed, and its target is left alone.
TEST(SolveFolderLockTest, ALinkUnderTheLockFileNameIsNotFollowed) {
  const orvtest::TempFolder folder("folder-lock-link");
  fs::create_directories(folder / "solve");
  fs::create_symlink(folder / "elsewhere", folder / "solve" / SolveFolderLock::kLockFileName);
  {
    const SolveFolderLock lock(folder / "solve");
    EXPECT_EQ(lock.outcome(), Outcome::blocked);
    EXPECT_EQ(lock.reason(), "it is a symbolic link, which is never followed");
  }
  EXPECT_FALSE(fs::exists(folder / "elsewhere"));
  EXPECT_TRUE(fs::is_symlink(folder / "solve" / SolveFolderLock::kLockFileName));
}

// Whatever other than a regular file is under the lock file's name, the folder cannot be held: nothing is
// held, the reason says what is there, and the folder, the thing under the name and a link's target stay
// as they were (the target is not locked either).
TEST(SolveFolderLockTest, WhatIsNotARegularFileUnderTheLockFileNameBlocksTheFolder) {
  const orvtest::TempFolder folder("folder-lock-kinds");
  orvtest::writeFile(folder / "target", "target");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a directory", [](const fs::path& at) { orvtest::writeFile(at / "inside.txt", "inside"); },
       "it is a directory, not a regular file"},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
       "it is a FIFO, not a regular file"},
      {"a link to a file", [&](const fs::path& at) { fs::create_symlink(folder / "target", at); },
       "it is a symbolic link, which is never followed"},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink(folder / "nothing", at); },
       "it is a symbolic link, which is never followed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path solve = folder / c.what;
    fs::create_directories(solve);
    orvtest::writeFile(solve / "project.json", "{}");
    const fs::path name = solve / SolveFolderLock::kLockFileName;
    c.plant(name);
    const fs::file_type kind = fs::symlink_status(name).type();
    {
      const SolveFolderLock lock(solve);
      EXPECT_EQ(lock.outcome(), Outcome::blocked);
      EXPECT_EQ(lock.reason(), c.reason);
      EXPECT_EQ(lock.lockFile(), name);
      EXPECT_FALSE(lock.holds(solve));
      const int target = ::open((folder / "target").c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(::flock(target, LOCK_EX | LOCK_NB), 0) << "the link's target was locked";
      ::close(target);
    }
    EXPECT_EQ(fs::symlink_status(name).type(), kind);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(solve)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{SolveFolderLock::kLockFileName, "project.json"}));
  }
  EXPECT_EQ(orvtest::readFile(folder / "target"), "target");
  EXPECT_FALSE(fs::exists(folder / "nothing"));
  EXPECT_EQ(orvtest::readFile(folder / "a directory" / SolveFolderLock::kLockFileName / "inside.txt"),
            "inside");
}

// Another user's lock file that this user may not open (a running solve's, made under umask 077), and a
// folder where this user may not make the lock file, cannot be held either; nothing is made there. The
// other user is played by a child that gives up root.
TEST(SolveFolderLockTest, ALockFileThisUserCannotOpenOrMakeBlocksTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "a lock file of another user can be planted only by root";
  constexpr uid_t kOther = 65534;
  const orvtest::TempFolder folder("folder-lock-user");
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  struct Case {
    const char* what;
    bool lockFile;
    mode_t folderMode;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"another user's lock file", true, 01777,
       "Permission denied (the file belongs to user id " + std::to_string(::geteuid()) + ")"},
      {"a folder this user cannot write", false, 0755, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path solve = folder / c.what;
    fs::create_directories(solve);
    ASSERT_EQ(::chmod(solve.c_str(), c.folderMode), 0);
    if (c.lockFile) {
      const int fd =
          ::open((solve / SolveFolderLock::kLockFileName).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const int status = inChild([&] {
      ::close(channel[0]);
      if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) return 2;
      const SolveFolderLock lock(solve);
      const std::string told = std::to_string(static_cast<int>(lock.outcome())) + " " + lock.reason();
      return ::write(channel[1], told.data(), told.size()) == static_cast<ssize_t>(told.size()) ? 0 : 3;
    });
    ::close(channel[1]);
    std::string told;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) told.append(buffer, got);
    ::close(channel[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(told, std::to_string(static_cast<int>(Outcome::blocked)) + " " + c.reason);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(solve)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, c.lockFile ? std::vector<std::string>{SolveFolderLock::kLockFileName}
                                : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
