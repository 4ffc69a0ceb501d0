// The commit record of staged files and what the next open or save makes of what a killed save
// left: whole records only, crafted or broken records that cannot reach outside their folder or
// through a link, a planted record of any size refused with a warning, anything else under a record's
// name removed without being opened or followed (or refusing the folder when it cannot be), the
// library's own temporaries swept and nothing else, a live save left alone, a record that cannot be
// carried out refusing the open, and commits whose renames fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/CommitRecord.h"
#include "datamodel/persistence/InterruptedSaves.h"
#include "datamodel/persistence/StagedFiles.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "tests/datamodel/FileMemberTestSupport.h"
#include "tests/datamodel/MessagesTestSupport.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;
using orvtest::namesIn;
using orvtest::readFile;
using orvtest::writeFile;

namespace {

const std::string kId1 = "0b6f6a1e-93c1-4c6e-8f5e-2a7d43f1c9b0";
const std::string kId2 = "5d2c8e44-1f0a-4b7e-a3c9-6e1f0d2b7a58";

std::string recordName() { return ".trevalon-commit-" + kId1; }

TEST(CommitRecordTest, OnlyAWholeRecordIsComplete) {
  CommitRecord record;
  record.addRename("a.json", kId1);
  record.addRename("sub/b c.json", kId2);
  record.addRemoval("old.json");
  const std::string text = record.text();
  EXPECT_EQ(text, "trevalon-commit 1\nR " + kId1 + " 6 a.json\nR " + kId2 +
                      " 12 sub/b c.json\nD 8 old.json\nend 3\n");
  bool complete = false;
  CommitRecord read = CommitRecord::parse(text, complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(read.steps().size(), 3u);
  EXPECT_EQ(read.steps()[1].path, "sub/b c.json");
  EXPECT_EQ(read.steps()[1].temporaryId, kId2);
  EXPECT_TRUE(read.steps()[2].temporaryId.empty());
  // A record cut anywhere, as a kill while it is written leaves it, is not one.
  for (size_t size = 0; size < text.size(); ++size) {
    CommitRecord::parse(std::string_view(text).substr(0, size), complete);
    EXPECT_FALSE(complete) << size;
  }
}

TEST(CommitRecordTest, DamagedOrCraftedRecordsAreIncomplete) {
  const std::string head = "trevalon-commit 1\nR " + kId1 + " 6 a.json\n";
  struct Case {
    const char* what;
    std::string text;
    size_t stepsRead;
  };
  const Case cases[] = {
      {"another header", "trevalon-commit 2\nend 0\n", 0},
      {"a count that differs", head + "end 2\n", 1},
      {"bytes after the end", head + "end 1\nx", 1},
      {"a path that leaves the folder", head + "D 13 ../outside.x\nend 2\n", 1},
      {"a path inside that climbs out", head + "D 10 sub/../..\nend 2\n", 1},
      {"an absolute path", head + "D 10 /etc/hosts\nend 2\n", 1},
      {"a backslash", head + "D 6 a\\b.js\nend 2\n", 1},
      {"an empty part", head + "D 7 sub//x.\nend 2\n", 1},
      {"a length that overruns the line", head + "D 9 a.json\nend 2\n", 1},
      {"a length with a leading zero", head + "D 06 a.json\nend 2\n", 1},
      {"an id that is no random id", "trevalon-commit 1\nR " + std::string(36, 'A') + " 6 a.json\nend 1\n",
       0},
      {"an empty path", head + "D 0 \nend 2\n", 1},
      {"an unknown step", head + "M 6 a.json\nend 2\n", 1},
  };
  for (const Case& c : cases) {
    bool complete = true;
    const CommitRecord read = CommitRecord::parse(c.text, complete);
    EXPECT_FALSE(complete) << c.what;
    // What came before the damage still names the temporaries to throw away.
    EXPECT_EQ(read.steps().size(), c.stepsRead) << c.what;
  }
}

class InterruptedSavesTest : public ::testing::Test {
 protected:
  void writeRecord(const std::string& text) { writeFile(folder_ / recordName(), text); }
  // The folder the tests start from: project "proj-1", named "Before", saved separated.
  void saveBefore(ProjectSimulation& project, TrevalonMessages& messages) {
    ASSERT_TRUE(project.setId("proj-1"));
    project.setName("Before");
    ASSERT_TRUE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr))
        << orvtest::errorsOf(messages);
  }
  orvtest::TempFolder temp_{"interrupted"};
  fs::path folder_ = temp_ / "project";
};

TEST_F(InterruptedSavesTest, ACompleteRecordIsCarriedOutAndABrokenOneUndone) {
  writeFile(folder_ / "a.json", "old a");
  writeFile(folder_ / "gone.json", "old gone");
  writeFile(folder_ / ("a.json.tmp-" + kId1), "new a");
  writeFile(folder_ / "sub" / ("b.json.tmp-" + kId2), "new b");
  CommitRecord record;
  record.addRename("a.json", kId1);
  record.addRename("sub/b.json", kId2);
  record.addRemoval("gone.json");
  // The renames made before the kill are gone from the list's temporaries: they are passed over.
  record.addRename("done.json", kId2);
  writeRecord(record.text());
  EXPECT_EQ(finishInterruptedSaves(folder_.string()), SaveRecovery::Clean);
  EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"a.json", "sub"}));
  EXPECT_EQ(readFile(folder_ / "a.json"), "new a");
  EXPECT_EQ(readFile(folder_ / "sub" / "b.json"), "new b");

  // The same record cut short: its temporaries go (also those in sub-folders), the targets stay.
  writeFile(folder_ / ("a.json.tmp-" + kId1), "newer a");
  writeFile(folder_ / "sub" / ("b.json.tmp-" + kId2), "newer b");
  const std::string text = record.text();
  writeRecord(text.substr(0, text.size() - 3));
  EXPECT_EQ(finishInterruptedSaves(folder_.string()), SaveRecovery::Clean);
  EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"a.json", "sub"}));
  EXPECT_EQ(namesIn(folder_ / "sub"), (std::vector<std::string>{"b.json"}));
  EXPECT_EQ(readFile(folder_ / "a.json"), "new a");

  // A record still in its own temporary was never in place.
  writeFile(folder_ / ("a.json.tmp-" + kId1), "newer a");
  writeFile(folder_ / (recordName() + ".tmp-" + kId2), text);
  EXPECT_EQ(finishInterruptedSaves(folder_.string()), SaveRecovery::Clean);
  EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"a.json", "sub"}));
  EXPECT_EQ(readFile(folder_ / "a.json"), "new a");
}

// A record in a folder others write can name nothing outside it and reach nothing through a link; a
// broken one removes only temporaries.
TEST_F(InterruptedSavesTest, CraftedRecordsTouchNothingOutsideOrThroughLinks) {
  writeFile(temp_ / "outside.json", "outside");
  writeFile(temp_ / "elsewhere" / "x.json", "x elsewhere");
  writeFile(temp_ / "elsewhere" / ("x.json.tmp-" + kId1), "planted");
  writeFile(folder_ / "keep.json", "keep");
  writeFile(folder_ / "real.json", "real");
  ASSERT_EQ(::symlink((temp_ / "elsewhere").c_str(), (folder_ / "link").c_str()), 0);
  ASSERT_EQ(::symlink((folder_ / "real.json").c_str(), (folder_ / ("linked.json.tmp-" + kId2)).c_str()), 0);
  const std::string head = "trevalon-commit 1\n";
  const std::vector<std::string> records = {
      head + "D 15 ../outside.json\nend 1\n",
      head + "R " + kId1 + " 11 link/x.json\nD 11 link/x.json\nend 2\n",
      head + "R " + kId2 + " 11 linked.json\nend 1\n",
      head + "D 9 keep.json\n",
      head + "D 9 keep.json\nend 1\ntrailing",
  };
  for (const std::string& text : records) {
    SCOPED_TRACE(text);
    writeRecord(text);
    EXPECT_EQ(finishInterruptedSaves(folder_.string()), SaveRecovery::Clean);
    EXPECT_EQ(readFile(temp_ / "outside.json"), "outside");
    EXPECT_EQ(namesIn(temp_ / "elsewhere"), (std::vector<std::string>{"x.json", "x.json.tmp-" + kId1}));
    EXPECT_EQ(readFile(folder_ / "keep.json"), "keep");
    EXPECT_EQ(namesIn(folder_),
              (std::vector<std::string>{"keep.json", "link", "linked.json.tmp-" + kId2, "real.json"}));
    EXPECT_EQ(readFile(folder_ / "real.json"), "real");
  }
}

// A file planted under a record's name that is far larger than any record (sparse: a hole where the
// steps would be) neither blocks the folder nor costs its size in memory: it is refused like a torn
// record, with a warning that names it, and the temporaries it names go.
TEST_F(InterruptedSavesTest, AHugePlantedRecordIsRefusedWithAWarning) {
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_NO_FATAL_FAILURE(saveBefore(project, messages));
  const fs::path planted = folder_ / recordName();
  struct Case {
    const char* what;
    std::string head;
    bool opened;  // the refusal is met by an open, else by a save
  };
  const Case cases[] = {
      {"nothing but a hole", "", true},
      {"a header and a step, then a hole", "trevalon-commit 1\nR " + kId2 + " 11 proj-1.json\n", true},
      {"the same met by a save", "trevalon-commit 1\nR " + kId2 + " 11 proj-1.json\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(folder_ / ("proj-1.json.tmp-" + kId2), "{}");
    writeFile(planted, c.head);
    ASSERT_EQ(::truncate(planted.c_str(), off_t{1} << 40), 0);
    ProjectSimulation opened;
    if (c.opened) {
      ASSERT_TRUE(opened.openProject(folder_.string(), messages, nullptr)) << orvtest::errorsOf(messages);
      EXPECT_EQ(opened.getName(), "Before");
    } else {
      ASSERT_TRUE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr))
          << orvtest::errorsOf(messages);
    }
    ASSERT_EQ(messages.warnings().size(), 1u);
    EXPECT_EQ(messages.warnings().front().code(), MessageCode::ExternalFileNotFound);
    EXPECT_EQ(messages.warnings().front().text(), refusedRecordText(planted.string()));
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"proj-1.json"}));
  }
}

// Whatever stands under a record's name and is no regular file was never a record: it is neither
// opened nor followed but removed, with a warning that names it, by an open and a save alike. A folder
// that is not empty is left as it is, and the open or save is refused with a message naming it.
TEST_F(InterruptedSavesTest, AnythingButAFileUnderARecordsNameIsRemovedOrRefused) {
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_NO_FATAL_FAILURE(saveBefore(project, messages));
  writeFile(temp_ / "outside" / "kept.json", "outside");
  const fs::path planted = folder_ / recordName();
  struct Kind {
    const char* what;
    std::function<void()> make;
    bool removed;
  };
  const Kind kinds[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); }, true},
      {"a socket", [&] { ASSERT_EQ(::mknod(planted.c_str(), S_IFSOCK | 0600, 0), 0); }, true},
      {"an empty folder", [&] { ASSERT_TRUE(fs::create_directory(planted)); }, true},
      {"a link to a file", [&] { fs::create_symlink(temp_ / "outside" / "kept.json", planted); }, true},
      {"a link to a folder", [&] { fs::create_symlink(temp_ / "outside", planted); }, true},
      {"a dangling link", [&] { fs::create_symlink(temp_ / "nowhere", planted); }, true},
      {"a folder that is not empty", [&] { writeFile(planted / "inside", "x"); }, false},
  };
  for (const Kind& kind : kinds) {
    for (const bool opened : {true, false}) {
      SCOPED_TRACE(std::string(kind.what) + (opened ? ", met by an open" : ", met by a save"));
      ASSERT_NO_FATAL_FAILURE(kind.make());
      ProjectSimulation other;
      const bool done =
          opened ? other.openProject(folder_.string(), messages, nullptr)
                 : project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr);
      EXPECT_EQ(readFile(temp_ / "outside" / "kept.json"), "outside");
      EXPECT_EQ(namesIn(temp_ / "outside"), std::vector<std::string>{"kept.json"});
      if (kind.removed) {
        EXPECT_TRUE(done) << orvtest::errorsOf(messages);
        if (opened) {
          EXPECT_EQ(other.getName(), "Before");
        }
        ASSERT_EQ(messages.warnings().size(), 1u);
        EXPECT_EQ(messages.warnings().front().code(), MessageCode::ExternalFileNotFound);
        EXPECT_EQ(messages.warnings().front().text(), refusedRecordText(planted.string()));
        EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"proj-1.json"});
        continue;
      }
      EXPECT_FALSE(done);
      ASSERT_EQ(messages.errors().size(), 1u);
      EXPECT_EQ(messages.errors().front().code(), MessageCode::CannotDeleteFile);
      EXPECT_EQ(messages.errors().front().text(), blockedRecordText(planted.string()));
      EXPECT_EQ(namesIn(planted), std::vector<std::string>{"inside"});
      fs::remove_all(planted);
    }
  }
  // A device is never opened either (making one needs the superuser).
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod(planted.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    ProjectSimulation other;
    EXPECT_TRUE(other.openProject(folder_.string(), messages, nullptr)) << orvtest::errorsOf(messages);
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"proj-1.json"});
  }
}

// Temporaries of the library's naming that are no regular files stay (none of them is the library's),
// and the folder opens beside them.
TEST_F(InterruptedSavesTest, AFolderOpensBesideTemporaryNamesThatAreNoFiles) {
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_NO_FATAL_FAILURE(saveBefore(project, messages));
  ASSERT_EQ(::mkfifo((folder_ / ("a.json.tmp-" + kId1)).c_str(), 0600), 0);
  ASSERT_TRUE(fs::create_directory(folder_ / (recordName() + ".tmp-" + kId2)));
  for (const bool opened : {true, false}) {
    SCOPED_TRACE(opened ? "an open" : "a save");
    ProjectSimulation other;
    EXPECT_TRUE(opened ? other.openProject(folder_.string(), messages, nullptr)
                       : project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr))
        << orvtest::errorsOf(messages);
    EXPECT_TRUE(messages.warnings().empty());
    EXPECT_EQ(namesIn(folder_).size(), 3u);
  }
}

TEST_F(InterruptedSavesTest, OnlyTheLibrarysOwnTemporariesAreSwept) {
  const std::vector<std::string> swept = {"a.json.tmp-" + kId1, "b.file.trv.tmp-" + kId2,
                                          "c.json.tmp-" + kId1 + ".tmp-" + kId2};
  const std::vector<std::string> kept = {
      "c.json.tmp-AbC123",  // another program's mkstemp name
      "d.json.tmp-" + std::string("0B6F6A1E-93C1-4C6E-8F5E-2A7D43F1C9B0"),
      "e.json.tmp-" + kId1 + ".bak",
      ".tmp-" + kId1,                                     // no target name
      "f.json.tmp-0b6f6a1e-93c1-1c6e-8f5e-2a7d43f1c9b0",  // no random id's version digit
      "project.json",
  };
  for (const std::string& name : swept) writeFile(folder_ / name, "x");
  for (const std::string& name : kept) writeFile(folder_ / name, "x");
  fs::create_directory(folder_ / ("g.tmp-" + kId1));
  ASSERT_EQ(::mkfifo((folder_ / ("h.tmp-" + kId2)).c_str(), 0600), 0);
  EXPECT_EQ(finishInterruptedSaves(folder_.string()), SaveRecovery::Clean);
  std::vector<std::string> expected = kept;
  expected.push_back("g.tmp-" + kId1);
  expected.push_back("h.tmp-" + kId2);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(folder_), expected);
}

// A save in flight holds its folder: a clean-up now would take its temporaries for a killed save's.
TEST_F(InterruptedSavesTest, ALiveSaveIsLeftAlone) {
  writeFile(folder_ / "a.json", "old a");
  StagedFiles files(folder_.string());
  ASSERT_TRUE(files.stage((folder_ / "a.json").string(), "new a"));
  ASSERT_TRUE(files.stage((folder_ / "b.json").string(), "new b"));
  EXPECT_EQ(finishInterruptedSaves(folder_.string()), SaveRecovery::Busy);
  EXPECT_EQ(namesIn(folder_).size(), 3u);
  ASSERT_TRUE(files.commit());
  EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"a.json", "b.json"}));
  EXPECT_EQ(readFile(folder_ / "a.json"), "new a");
  // Once it is done, the folder is free again.
  writeFile(folder_ / ("a.json.tmp-" + kId1), "stale");
  EXPECT_EQ(finishInterruptedSaves(folder_.string()), SaveRecovery::Clean);
  EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"a.json", "b.json"}));
}

// A record in place whose step cannot be made leaves a folder that holds parts of two saves: the open
// and the save refuse it, and it is finished once the step can be made.
TEST_F(InterruptedSavesTest, ARecordThatCannotBeCarriedOutRefusesOpenAndSave) {
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_NO_FATAL_FAILURE(saveBefore(project, messages));
  std::string after = readFile(folder_ / "proj-1.json");
  after.replace(after.find("Before"), 6, "After");
  writeFile(folder_ / ("proj-1.json.tmp-" + kId1), after);
  writeFile(folder_ / ("blocked.json.tmp-" + kId2), "{}");
  writeFile(folder_ / "blocked.json" / "inside", "a folder where the record wants a file");
  CommitRecord record;
  record.addRename("proj-1.json", kId1);
  record.addRename("blocked.json", kId2);
  writeRecord(record.text());

  const std::string refusal = "An interrupted save in \"" + folder_.string() + "\" cannot be finished.";
  ProjectSimulation opened;
  EXPECT_FALSE(opened.openProject(folder_.string(), messages, nullptr));
  ASSERT_EQ(messages.errors().size(), 1u);
  EXPECT_EQ(messages.errors().front().code(), MessageCode::RenamingFile);
  EXPECT_EQ(messages.errors().front().text(), refusal);
  EXPECT_FALSE(opened.openProject((folder_ / "proj-1.json").string(), messages, nullptr));
  EXPECT_EQ(messages.errors().front().code(), MessageCode::RenamingFile);
  TrevalonUniqueId id;
  ASSERT_TRUE(id.assign("proj-1"));
  EXPECT_FALSE(opened.loadById(folder_.string(), id, messages, nullptr));
  EXPECT_EQ(messages.errors().front().code(), MessageCode::RenamingFile);
  EXPECT_FALSE(opened.loadByName((folder_ / "proj-1.json").string(), "Before", messages, nullptr));
  EXPECT_EQ(messages.errors().front().code(), MessageCode::RenamingFile);
  EXPECT_FALSE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr));
  EXPECT_EQ(messages.errors().back().text(), refusal);
  // The temporary the record still needs stays.
  EXPECT_TRUE(fs::exists(folder_ / ("blocked.json.tmp-" + kId2)));

  fs::remove_all(folder_ / "blocked.json");
  ASSERT_TRUE(opened.openProject(folder_.string(), messages, nullptr)) << orvtest::errorsOf(messages);
  EXPECT_EQ(opened.getName(), "After");
  EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"blocked.json", "proj-1.json"}));
}

// A large folder is read while it is listed; a killed save found anywhere in the listing is finished
// first, and nothing read before it was found is what loads.
TEST_F(InterruptedSavesTest, AKilledSaveInALargeFolderIsFinishedBeforeItsFilesLoad) {
  ProjectSimulation project;
  ASSERT_TRUE(project.setId("proj-1"));
  project.setName("Before");
  constexpr int kApplications = 1500;
  for (int i = 0; i < kApplications; ++i) {
    auto application = std::make_shared<ApplicationData>();
    ASSERT_TRUE(application->setId("app-" + std::to_string(i)));
    application->setName("application " + std::to_string(i));
    project.getApplicationData().add(application);
  }
  TrevalonMessages messages;
  ASSERT_TRUE(project.saveProject(folder_.string(), messages, StorageMode::Separated, nullptr))
      << orvtest::errorsOf(messages);
  // The killed save renamed the project and its last application.
  const std::string lastFile = "app-" + std::to_string(kApplications - 1) + ".json";
  std::string after = readFile(folder_ / "proj-1.json");
  after.replace(after.find("Before"), 6, "After");
  writeFile(folder_ / ("proj-1.json.tmp-" + kId1), after);
  std::string renamed = readFile(folder_ / lastFile);
  const std::string lastName = "application " + std::to_string(kApplications - 1);
  renamed.replace(renamed.find(lastName), lastName.size(), "renamed");
  writeFile(folder_ / (lastFile + ".tmp-" + kId2), renamed);
  CommitRecord record;
  record.addRename("proj-1.json", kId1);
  record.addRename(lastFile, kId2);
  writeRecord(record.text());

  ProjectSimulation opened;
  ASSERT_TRUE(opened.openProject(folder_.string(), messages, nullptr)) << orvtest::errorsOf(messages);
  EXPECT_EQ(opened.getName(), "After");
  ASSERT_EQ(opened.getApplicationData().size(), static_cast<size_t>(kApplications));
  EXPECT_EQ(opened.getApplicationData().at(kApplications - 1)->getName(), "renamed");
  EXPECT_EQ(opened.getApplicationData().at(0)->getName(), "application 0");
  EXPECT_FALSE(fs::exists(folder_ / recordName()));
}

// In a folder where everyone may add files but only remove their own, another user's record could
// name the reader's files: it is not carried out.
TEST_F(InterruptedSavesTest, AnotherUsersRecordInASharedFolderIsNotCarriedOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs the superuser";
  writeFile(folder_ / "mine.json", "mine");
  ASSERT_EQ(::chmod(folder_.c_str(), 01777), 0);
  writeRecord("trevalon-commit 1\nD 9 mine.json\nend 1\n");
  ASSERT_EQ(::chown((folder_ / recordName()).c_str(), 4242, 4242), 0);
  EXPECT_EQ(finishInterruptedSaves(folder_.string()), SaveRecovery::Unfinished);
  EXPECT_EQ(readFile(folder_ / "mine.json"), "mine");
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  EXPECT_EQ(finishInterruptedSaves(folder_.string()), SaveRecovery::Clean);
  EXPECT_FALSE(fs::exists(folder_ / "mine.json"));
}

// A rename that fails before anything changed undoes the commit; one that fails after leaves the
// commit to be finished once the rename can be made, and until then the folder is refused.
TEST(StagedFilesCommitTest, ARenameThatFailsUndoesOrLeavesTheCommitToFinish) {
  struct Case {
    const char* blocked;  // the target made a folder, which no rename can replace
    bool undone;
  };
  for (const Case& c : {Case{"a.json", true}, Case{"b.json", false}}) {
    SCOPED_TRACE(c.blocked);
    orvtest::TempFolder temp("failed-rename");
    for (const char* name : {"a.json", "b.json", "c.json"})
      writeFile(temp / name, std::string("old ") + name[0]);
    fs::remove(temp / c.blocked);
    writeFile(temp / c.blocked / "inside", "x");
    StagedFiles files(temp.path().string());
    for (const char* name : {"a.json", "b.json", "c.json"}) {
      ASSERT_TRUE(files.stage((temp / name).string(), std::string("new ") + name[0]));
    }
    EXPECT_FALSE(files.commit());
    if (c.undone) {
      EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"a.json", "b.json", "c.json"}));
      EXPECT_EQ(readFile(temp / "b.json"), "old b");
      EXPECT_EQ(readFile(temp / "c.json"), "old c");
      EXPECT_TRUE(fs::is_directory(temp / "a.json"));
      continue;
    }
    EXPECT_EQ(namesIn(temp.path()).size(), 5u);  // the targets, the record, b's temporary
    EXPECT_EQ(readFile(temp / "c.json"), "new c");
    EXPECT_EQ(finishInterruptedSaves(temp.path().string()), SaveRecovery::Unfinished);
    fs::remove_all(temp / "b.json");
    EXPECT_EQ(finishInterruptedSaves(temp.path().string()), SaveRecovery::Clean);
    EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"a.json", "b.json", "c.json"}));
    for (const char* name : {"a.json", "b.json", "c.json"}) {
      EXPECT_EQ(readFile(temp / name), std::string("new ") + name[0]);
    }
  }
}

// Targets outside the set's folder would be steps no record in that folder could name.
TEST(StagedFilesCommitTest, TargetsOutsideTheFolderAreRefused) {
  orvtest::TempFolder temp("outside-target");
  writeFile(temp / "project" / "a.json", "old a");
  StagedFiles files((temp / "project").string());
  EXPECT_FALSE(files.stage((temp / "elsewhere.json").string(), "x"));
  EXPECT_FALSE(files.stage((temp / "project" / "a.json").string(), "new a"));
  EXPECT_FALSE(files.commit());
  StagedFiles climbing((temp / "project").string());
  EXPECT_FALSE(climbing.stage((temp / "project" / ".." / "b.json").string(), "x"));
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"project"}));
  EXPECT_EQ(namesIn(temp / "project"), (std::vector<std::string>{"a.json"}));
}

}  // namespace
