// A save never writes into a folder that someone else holds: held for longer than the save may wait,
// the save fails with a clear message and the folder keeps its project; released in time, the save
// goes on and is what the folder holds. Opens share the folder with each other.
#include "datamodel/persistence/FolderLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "diagnostics/FileDescriptor.h"
#include "tests/datamodel/FileMemberTestSupport.h"
#include "tests/datamodel/MessagesTestSupport.h"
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

TEST_F(FolderLockTest, OpensShareTheFolder) {
  FolderLock::setWaitLimit(std::chrono::milliseconds(100));
  const FileDescriptor reader = holdFolder(LOCK_SH);
  EXPECT_EQ(openedName(), "Before");
}

}  // namespace
