// A save never writes into a folder that someone else holds: held for longer than the save may wait,
// the save fails with a clear message and the folder keeps its project; released in time, the save
// goes on and is what the folder holds. Opens share the folder with each other, and a save that waits
// goes before the opens that come after it.
#include "datamodel/persistence/FolderLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "diagnostics/FileDescriptor.h"
#include "tests/datamodel/FileMemberTestSupport.h"
#include "tests/datamodel/MessagesTestSupport.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;
using ORVELKASTOSolver::FileDescriptor;

namespace {

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProjectSimulation project;
    ASSERT_TRUE(project.setId("proj-1"));
    project.setName("Before");
    TrevalonMessages messages;
    ASSERT_TRUE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr))
        << orvtest::errorsOf(messages);
  }
  void TearDown() override { FolderLock::setWaitLimit(waitLimit_); }

  // Holds the folder as another process would: a lock on a descriptor of its own.
  FileDescriptor holdFolder(int operation) {
    FileDescriptor fd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(::flock(fd.get(), operation), 0);
    return fd;
  }

  std::string openedName() {
    ProjectSimulation opened;
    TrevalonMessages messages;
    EXPECT_TRUE(opened.openProject(folder_.string(), messages, nullptr)) << orvtest::errorsOf(messages);
    return opened.getName();
  }

  const std::chrono::milliseconds waitLimit_ = FolderLock::waitLimit();
  orvtest::TempFolder temp_{"folder-lock"};
  fs::path folder_ = temp_ / "project";
};

TEST_F(FolderLockTest, ASaveIntoAFolderHeldTooLongFailsAndChangesNothing) {
  for (int operation : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(operation == LOCK_EX ? "held exclusively" : "held by a reader");
    FolderLock::setWaitLimit(std::chrono::milliseconds(300));
    ProjectSimulation project;
    TrevalonMessages messages;
    ASSERT_TRUE(project.openProject(folder_.string(), messages, nullptr));
    project.setName("After");
    {
      const FileDescriptor held = holdFolder(operation);
      EXPECT_FALSE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr));
      ASSERT_EQ(messages.errors().size(), 1u);
      EXPECT_EQ(messages.errors().front().code(), MessageCode::WritingFile);
      EXPECT_EQ(messages.errors().front().text(), folderInUseText(folder_.string()));
      EXPECT_TRUE(messages.infos().empty());
    }
    EXPECT_EQ(orvtest::namesIn(folder_), (std::vector<std::string>{"proj-1.json"}));
    EXPECT_EQ(openedName(), "Before");
  }
}

TEST_F(FolderLockTest, ASaveWaitsForAFolderReleasedInTime) {
  FolderLock::setWaitLimit(std::chrono::minutes(2));
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_TRUE(project.openProject(folder_.string(), messages, nullptr));
  project.setName("After");
  FileDescriptor held = holdFolder(LOCK_EX);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    held.reset();
  });
  EXPECT_TRUE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr))
      << orvtest::errorsOf(messages);
  release.join();
  EXPECT_EQ(openedName(), "After");
}

// A project of many objects whose names all carry the generation text.
void buildGeneration(ProjectSimulation& project, const std::string& generation, int applications) {
  ASSERT_TRUE(project.setId("proj-1"));
  project.setName(generation);
  for (int i = 0; i < applications; ++i) {
    auto application = std::make_shared<ApplicationData>();
    ASSERT_TRUE(application->setId("app-" + std::to_string(i)));
    application->setName(generation + " " + std::to_string(i));
    project.getApplicationData().add(application);
  }
}

// Whether every object of the opened project carries the project's generation text: a mix of two
// saves would not.
bool oneGeneration(ProjectSimulation& project, int applications) {
  if (project.getApplicationData().size() != static_cast<size_t>(applications)) return false;
  for (int i = 0; i < applications; ++i) {
    if (project.getApplicationData().at(i)->getName() != project.getName() + " " + std::to_string(i))
      return false;
  }
  return true;
}

// Processes that open the folder over and over, each as soon as its last open ended, keep it held
// shared nearly all the time; a save that has begun to wait is still served before the opens that
// come after it, while every open reads the old project or the new one and never a mix.
TEST_F(FolderLockTest, AStreamOfOpensDoesNotStarveASave) {
  constexpr int kApplications = 2000;
  constexpr int kReaders = 8;
  {
    ProjectSimulation project;
    ASSERT_NO_FATAL_FAILURE(buildGeneration(project, "First", kApplications));
    TrevalonMessages messages;
    ASSERT_TRUE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr))
        << orvtest::errorsOf(messages);
  }
  // The readers stop once the stop file is there, on every way out of the test.
  struct Readers {
    fs::path stop;
    std::vector<pid_t> pids;
    std::vector<int> statuses;
    void end() {
      if (!fs::exists(stop)) orvtest::writeFile(stop, "");
      for (const pid_t pid : pids) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        statuses.push_back(status);
      }
      pids.clear();
    }
    ~Readers() { end(); }
  } readers{temp_ / "stop", {}, {}};
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  for (int r = 0; r < kReaders; ++r) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      FolderLock::setWaitLimit(std::chrono::minutes(5));
      // One byte, as soon as the first open is through or has failed.
      auto report = [&](char byte) {
        if (::write(started[1], &byte, 1) != 1) ::_exit(4);
      };
      for (bool first = true; !fs::exists(readers.stop); first = false) {
        ProjectSimulation opened;
        TrevalonMessages messages;
        const bool read = opened.openProject(folder_.string(), messages, nullptr);
        const bool whole = read && oneGeneration(opened, kApplications);
        if (first) report(whole ? 'S' : 'F');
        if (!read) ::_exit(2);
        if (!whole) ::_exit(3);
      }
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    readers.pids.push_back(child);
  }
  // Every reader has opened the folder once and is at it again.
  for (int r = 0; r < kReaders; ++r) {
    char byte = 0;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'S') << "a reader's first open failed";
  }

  // Far longer than the opens that hold the folder when the save begins to wait need to end.
  FolderLock::setWaitLimit(std::chrono::seconds(30));
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_TRUE(project.openProject(folder_.string(), messages, nullptr)) << orvtest::errorsOf(messages);
  project.setName("Second");
  for (int i = 0; i < kApplications; ++i) {
    project.getApplicationData().at(i)->setName("Second " + std::to_string(i));
  }
  EXPECT_TRUE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr))
      << orvtest::errorsOf(messages);

  readers.end();
  for (const int status : readers.statuses) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a reader failed: " << status;
  }
  ::close(started[0]);
  ::close(started[1]);
  EXPECT_EQ(openedName(), "Second");
  // The waiting left nothing in the folder.
  EXPECT_FALSE(fs::exists(folder_ / ".trevalon-turnstile"));
}

// The turnstile a waiting save uses is its own file: one that a killed save left goes with the next
// save, and a link planted under its name is neither followed nor used.
TEST_F(FolderLockTest, TheTurnstileIsNeverFollowedAndNeverLeftBehind) {
  const fs::path turnstile = folder_ / ".trevalon-turnstile";
  const fs::path outside = temp_ / "outside";
  // Left by a save killed while it waited.
  orvtest::writeFile(turnstile, "");
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_TRUE(project.openProject(folder_.string(), messages, nullptr));
  project.setName("After");
  ASSERT_TRUE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr))
      << orvtest::errorsOf(messages);
  EXPECT_EQ(orvtest::namesIn(folder_), (std::vector<std::string>{"proj-1.json"}));

  fs::create_symlink(outside, turnstile);
  FolderLock::setWaitLimit(std::chrono::milliseconds(200));
  {
    const FileDescriptor held = holdFolder(LOCK_SH);
    EXPECT_FALSE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr));
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_TRUE(fs::is_symlink(turnstile));
  EXPECT_EQ(openedName(), "After");
}

TEST_F(FolderLockTest, OpensShareTheFolder) {
  FolderLock::setWaitLimit(std::chrono::milliseconds(100));
  const FileDescriptor reader = holdFolder(LOCK_SH);
  EXPECT_EQ(openedName(), "Before");
}

}  // namespace
