// A set of staged files seen from its folder: links planted at the targets are replaced, never
// written through; a set whose writing fails, or that is dropped, leaves every target as it was and
// no temporary; a commit's removals spare folders and the files the set has just written. A commit's
// file-system calls come in the order that keeps a power cut from losing the old files or the new,
// and a failure of any of them leaves the folder as it was or finishes it later, also when it is a
// sync that ran in the background while a large set was staged.
#include "datamodel/persistence/StagedFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/persistence/InterruptedSaves.h"
#include "tests/datamodel/CommitCallsTestSupport.h"
#include "tests/datamodel/FileMemberTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;
using orvtest::namesIn;
using orvtest::readFile;
using orvtest::writeFile;

namespace {

TEST(StagedFilesTest, CommitReplacesPlantedLinksWithoutWritingThroughThem) {
  orvtest::TempFolder temp("staged-links");
  writeFile(temp / "outside.json", "keep");
  fs::create_directories(temp / "project");
  fs::create_symlink(temp / "outside.json", temp / "project" / "a.json");
  fs::create_symlink(temp / "nowhere.json", temp / "project" / "b.json");
  StagedFiles files((temp / "project").string());
  ASSERT_TRUE(files.stage((temp / "project" / "a.json").string(), "new a"));
  ASSERT_TRUE(files.stage((temp / "project" / "b.json").string(), "new b"));
  // Nothing is in place before the commit.
  EXPECT_TRUE(fs::is_symlink(temp / "project" / "a.json"));
  ASSERT_TRUE(files.commit());

  for (const char* name : {"a.json", "b.json"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fs::is_symlink(temp / "project" / name));
    EXPECT_EQ(readFile(temp / "project" / name), std::string("new ") + name[0]);
  }
  EXPECT_EQ(readFile(temp / "outside.json"), "keep");
  EXPECT_FALSE(fs::exists(temp / "nowhere.json"));
  // No commit record and no temporary stays behind.
  EXPECT_EQ(namesIn(temp / "project"), (std::vector<std::string>{"a.json", "b.json"}));
}

TEST(StagedFilesTest, AWriteThatFailsHalfWayLeavesEveryTargetAndNoTemporary) {
  orvtest::TempFolder temp("staged-fails");
  writeFile(temp / "a.json", "old a");
  writeFile(temp / "b.json", "old b");
  StagedFiles files(temp.path().string());
  ASSERT_TRUE(files.stage((temp / "a.json").string(), "new a"));
  {
    orvtest::FileSizeLimit limit(4);
    EXPECT_FALSE(files.stage((temp / "b.json").string(), "new b, longer than the limit"));
  }
  EXPECT_TRUE(files.failed());
  // Failed for good: a later file that would fit is refused too, and the commit changes nothing.
  EXPECT_FALSE(files.stage((temp / "c.json").string(), "c"));
  EXPECT_FALSE(files.commit());
  EXPECT_EQ(readFile(temp / "a.json"), "old a");
  EXPECT_EQ(readFile(temp / "b.json"), "old b");
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"a.json", "b.json"}));
}

TEST(StagedFilesTest, RemovalsSpareFoldersAndTheSetsOwnTargets) {
  orvtest::TempFolder temp("staged-removals");
  const fs::path project = temp / "project";
  writeFile(project / "a.json", "old a");
  writeFile(project / "stale.json", "stale");
  writeFile(project / "sub" / "inside.json", "inside");
  writeFile(temp / "outside.trv", "outside");
  StagedFiles files(project.string());
  ASSERT_TRUE(files.stage((project / "a.json").string(), "new a"));
  ASSERT_TRUE(files.commit({(project / "a.json").string(), (project / "stale.json").string(),
                            (project / "sub").string(), (project / "missing.json").string(),
                            (temp / "outside.trv").string()}));
  EXPECT_EQ(readFile(project / "a.json"), "new a");
  EXPECT_EQ(readFile(project / "sub" / "inside.json"), "inside");
  EXPECT_EQ(namesIn(project), (std::vector<std::string>{"a.json", "sub"}));
  // A removal outside the set's folder is made once the commit is through.
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"project"}));
}

// A set of two renames and a removal: the staged bytes are synced before the record names them, the
// record before the first step, the folder after the record is in place and after the last step, and
// only then does the record go.
TEST(StagedFilesTest, ACommitSyncsEachLayerBeforeTheNextNamesIt) {
  orvtest::TempFolder temp("staged-order");
  const fs::path project = temp / "project";
  writeFile(project / "a.json", "old a");
  writeFile(project / "stale.json", "stale");
  orvtest::RecordingCommitFileSystem calls;
  StagedFiles files(project.string());
  ASSERT_TRUE(files.stage((project / "a.json").string(), "new a"));
  ASSERT_TRUE(files.stage((project / "b.json").string(), "new b"));
  ASSERT_TRUE(files.commit({(project / "stale.json").string()}));
  EXPECT_EQ(calls.calls,
            (std::vector<std::string>{"syncfs project", "sync .trevalon-commit.tmp",
                                      "rename .trevalon-commit.tmp .trevalon-commit", "sync project",
                                      "rename a.json.tmp a.json", "rename b.json.tmp b.json",
                                      "unlink stale.json", "sync project", "unlink .trevalon-commit"}));
  EXPECT_EQ(namesIn(project), (std::vector<std::string>{"a.json", "b.json"}));
}

// The folder that a folder made for the set lies in is synced with the folders the steps touch: after
// the last step, before the record goes.
TEST(StagedFilesTest, TheFolderAMadeFolderLiesInIsSyncedAfterTheSteps) {
  orvtest::TempFolder temp("staged-made");
  const fs::path project = temp / "project";
  fs::create_directories(project);
  orvtest::RecordingCommitFileSystem calls;
  StagedFiles files(project.string());
  files.syncWithSteps({temp.path().string()});
  ASSERT_TRUE(files.stage((project / "a.json").string(), "new a"));
  ASSERT_TRUE(files.stage((project / "b.json").string(), "new b"));
  ASSERT_TRUE(files.commit());
  EXPECT_EQ(calls.calls,
            (std::vector<std::string>{
                "syncfs project", "sync .trevalon-commit.tmp", "rename .trevalon-commit.tmp .trevalon-commit",
                "sync project", "rename a.json.tmp a.json", "rename b.json.tmp b.json",
                "sync " + temp.path().filename().string(), "sync project", "unlink .trevalon-commit"}));
}

// One staged file needs no record: the file is synced, renamed, and its folder synced.
TEST(StagedFilesTest, ASingleFileIsSyncedBeforeItsRenameAndItsFolderAfter) {
  orvtest::TempFolder temp("staged-single");
  orvtest::RecordingCommitFileSystem calls;
  StagedFiles files(temp.path().string());
  ASSERT_TRUE(files.stage((temp / "a.json").string(), "new a"));
  ASSERT_TRUE(files.commit());
  const std::string folder = temp.path().filename().string();
  EXPECT_EQ(calls.calls,
            (std::vector<std::string>{"sync a.json.tmp", "rename a.json.tmp a.json", "sync " + folder}));
}

// Each call of the commit above failing in turn: a failure before the first step leaves the old
// files, one after it the new files once the next open has finished the commit; the commit reports
// success only when every call went through.
TEST(StagedFilesTest, AFailedCallLeavesTheOldFilesOrTheNewOnceRecovered) {
  struct Case {
    size_t failAt;
    bool leavesNew;
  };
  // 1 syncfs, 2 record sync, 3 record rename, 4 folder sync, 5 and 6 renames, 7 removal, 8 folder
  // sync, 9 record removal (which leaves a finished record behind).
  const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, false},
                        {6, true},  {7, true},  {8, true},  {9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("call " + std::to_string(c.failAt));
    orvtest::TempFolder temp("staged-failed-call");
    const fs::path project = temp / "project";
    writeFile(project / "a.json", "old a");
    writeFile(project / "stale.json", "stale");
    bool committed = false;
    {
      orvtest::RecordingCommitFileSystem calls;
      calls.failAt = c.failAt;
      StagedFiles files(project.string());
      ASSERT_TRUE(files.stage((project / "a.json").string(), "new a"));
      ASSERT_TRUE(files.stage((project / "b.json").string(), "new b"));
      committed = files.commit({(project / "stale.json").string()});
    }
    EXPECT_EQ(committed, c.failAt == 9);
    EXPECT_NE(finishInterruptedSaves(project.string()), SaveRecovery::Unfinished);
    if (c.leavesNew) {
      EXPECT_EQ(namesIn(project), (std::vector<std::string>{"a.json", "b.json"}));
      EXPECT_EQ(readFile(project / "a.json"), "new a");
    } else {
      EXPECT_EQ(namesIn(project), (std::vector<std::string>{"a.json", "stale.json"}));
      EXPECT_EQ(readFile(project / "a.json"), "old a");
    }
  }
}

// A layer whose syncs on threads other than the test's fail or pass as asked; it counts them.
class BackgroundSyncs : public CommitFileSystem {
 public:
  explicit BackgroundSyncs(bool fail) : fail_(fail), previous_(replace(this)) {}
  ~BackgroundSyncs() override { replace(previous_); }
  BackgroundSyncs(const BackgroundSyncs&) = delete;
  BackgroundSyncs& operator=(const BackgroundSyncs&) = delete;

  int syncFileSystem(int fd, const std::string& path) override {
    if (std::this_thread::get_id() == test_) return CommitFileSystem::syncFileSystem(fd, path);
    const int error = fail_ ? EIO : CommitFileSystem::syncFileSystem(fd, path);
    ++made;
    return error;
  }

  std::atomic<int> made{0};

 private:
  const bool fail_;
  const std::thread::id test_ = std::this_thread::get_id();
  CommitFileSystem* previous_;
};

// A set large enough that its file system is synced while it is staged: a writeback error that sync
// saw fails the commit, though the final sync no longer sees it, and the old files stay.
TEST(StagedFilesTest, ASyncThatFailsWhileALargeSetIsStagedFailsItsCommit) {
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "failing" : "passing");
    orvtest::TempFolder temp("staged-background");
    writeFile(temp / "a.json", "old a");
    BackgroundSyncs calls(fails);
    StagedFiles files(temp.path().string());
    const int count = 1200;
    for (int i = 0; i < count && !files.failed(); ++i) {
      const std::string name = i == 0 ? "a.json" : "f" + std::to_string(i) + ".json";
      ASSERT_TRUE(files.stage((temp / name).string(), "new " + name));
    }
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (calls.made == 0 && std::chrono::steady_clock::now() < waitUntil)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(calls.made, 0) << "no sync ran while the set was staged";
    EXPECT_EQ(files.commit(), !fails);
    const std::vector<std::string> names = namesIn(temp.path());
    if (fails) {
      EXPECT_EQ(names, std::vector<std::string>{"a.json"});
      EXPECT_EQ(readFile(temp / "a.json"), "old a");
    } else {
      EXPECT_EQ(names.size(), static_cast<size_t>(count));
      EXPECT_EQ(readFile(temp / "a.json"), "new a.json");
    }
  }
}

}  // namespace
