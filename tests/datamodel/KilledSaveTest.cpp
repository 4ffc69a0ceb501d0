// Saves killed at every moment of their commit, in a forked child: staging, the commit record
// being written, and each rename and removal after it. Opening the folder afterwards gives exactly
// the project that was there before or exactly the one being saved, object by object and with no
// message beyond the usual, and the folder holds nothing of the killed save; a save into the folder
// after the kill works the same way, and so does an open whose own finishing of the killed save is
// killed. An open while another process's save is half way through its commit waits for it, or
// fails, and never reads parts of both.
#include <gtest/gtest.h>
#include <json/value.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/core/DeterministicMode.h"
#include "datamodel/core/FileCleanupOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/persistence/BinaryVariableType.h"
#include "datamodel/persistence/FolderLock.h"
#include "datamodel/persistence/InterruptedSaves.h"
#include "datamodel/persistence/StagedFiles.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/geometry/UnstructuredMesh.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "tests/datamodel/CommitCallsTestSupport.h"
#include "tests/datamodel/MessagesTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;
using Moment = StagedFiles::CommitMoment;

namespace {

std::shared_ptr<ApplicationData> application(int number, int items) {
  auto app = std::make_shared<ApplicationData>();
  app->setId("app-" + std::to_string(number));
  app->setName("Application " + std::to_string(number));
  app->setApplicationName("kill");
  for (int i = 1; i <= items; ++i) {
    auto item = std::make_shared<ApplicationDataItem>();
    item->setId("item-" + std::to_string(number) + "-" + std::to_string(i));
    item->setName("item " + std::to_string(i));
    item->setValue(TrevalonJson(Json::Value(number * 10 + i)));
    app->getData().add(item);
  }
  return app;
}

UnstructuredMesh* meshOf(ProjectSimulation& project) {
  if (project.getGeometry().size() != 1) return nullptr;
  return dynamic_cast<UnstructuredMesh*>(project.getGeometry().at(0)->getMesh().get());
}

void setNodes(UnstructuredMesh& mesh, const std::vector<double>& values) {
  mesh.getNodes().getData().setData(values);
  mesh.getNodes().getData().setComponents(3);
  mesh.getNodes().setNumberOfTuples(static_cast<int64_t>(values.size() / 3));
}

// Three applications of two items each and a mesh whose nodes live in a binary data file.
void build(ProjectSimulation& project, const std::string& name) {
  ASSERT_TRUE(project.setId("proj-1"));
  project.setName(name);
  for (int a = 1; a <= 3; ++a) project.getApplicationData().add(application(a, 2));
  auto geometry = std::make_shared<Geometry>();
  geometry->setId("geo-1");
  auto mesh = std::make_shared<UnstructuredMesh>();
  mesh->setId("mesh-1");
  mesh->getNodes().setId("nodes-1");
  mesh->getElements().setId("elements-1");
  mesh->getNodes().setComponents(3);
  mesh->getNodes().setDataType(BinaryVariableType::Float64);
  setNodes(*mesh, {0.0, 0.0, 0.0, 1.0, 0.5, -2.0});
  geometry->getMesh().set(mesh);
  project.getGeometry().add(geometry);
}

// What the killed save saves: a renamed project and application, one application removed (its files
// go, in the separated layout), one added, new node values (the data file is rewritten).
bool change(ProjectSimulation& project) {
  project.setName("Changed");
  project.getApplicationData().at(0)->setName("Renamed");
  if (!project.getApplicationData().removeAt(2, FileCleanupOptions{})) return false;
  project.getApplicationData().add(application(4, 3));
  UnstructuredMesh* mesh = meshOf(project);
  if (mesh == nullptr) return false;
  setNodes(*mesh, {9.0, 8.0, 7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0});
  return true;
}

// Names of the killed save's own files: its temporaries and its commit record.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp") != std::string::npos || name.find("commit") != std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
}

struct Layout {
  const char* name;
  int32_t storedMode;  // the layout of the folder before the save
  int32_t savedMode;   // the layout the save writes
};

const Layout kLayouts[] = {
    {"separated", StorageMode::Separated, StorageMode::Separated},
    {"single file", StorageMode::SingleFile, StorageMode::SingleFile},
    {"separated saved as one file", StorageMode::Separated, StorageMode::SingleFile},
};

struct Kill {
  const char* name;
  int atStaged;  // the staged file whose staging ends the process (0: none)
  Moment moment;
  size_t step;  // of StepDone; 0 for "half of the steps", SIZE_MAX for "all steps"
  bool leavesNew;
};

constexpr size_t kHalf = 0;
constexpr size_t kAll = static_cast<size_t>(-1);

const Kill kKills[] = {
    {"while the second file is staged", 2, Moment::BeforeRecord, 0, false},
    {"once every file is staged", 0, Moment::BeforeRecord, 0, false},
    {"while the record is written", 0, Moment::WritingRecord, 0, false},
    {"once the record is in place", 0, Moment::RecordInPlace, 0, true},
    {"after the first rename", 0, Moment::StepDone, 1, true},
    {"half way through the steps", 0, Moment::StepDone, kHalf, true},
    {"after the last step", 0, Moment::StepDone, kAll, true},
    {"once the record is removed", 0, Moment::RecordRemoved, 0, true},
};

class KilledSaveTest : public ::testing::Test {
 protected:
  void TearDown() override {
    StagedFiles::setStageHook(nullptr);
    StagedFiles::setCommitHook(nullptr);
    FolderLock::setWaitLimit(waitLimit_);
  }

  // temp/<tag>/old: the project before the save; temp/<tag>/new: the same folder after the save ran
  // through. Counts the staged files and steps of that save.
  void prepare(const Layout& layout, const std::string& tag) {
    base_ = temp_ / tag;
    ProjectSimulation built;
    build(built, "Original");
    TrevalonMessages messages;
    ASSERT_TRUE(built.saveProject((base_ / "old").string(), messages, layout.storedMode, nullptr))
        << orvtest::errorsOf(messages);
    fs::copy(base_ / "old", base_ / "new");
    ProjectSimulation project;
    ASSERT_TRUE(project.openProject((base_ / "new").string(), messages, nullptr));
    ASSERT_TRUE(change(project));
    staged_ = 0;
    steps_ = 0;
    StagedFiles::setStageHook([this](const std::string&) { return ++staged_ > 0; });
    StagedFiles::setCommitHook([this](Moment moment, size_t steps) {
      if (moment == Moment::StepDone) steps_ = steps;
    });
    ASSERT_TRUE(project.saveProject((base_ / "new").string(), messages, layout.savedMode, nullptr))
        << orvtest::errorsOf(messages);
    TearDown();
    ASSERT_GE(steps_, 2u);
  }

  // A copy of the old folder in which a child process opens the project, changes it and saves it,
  // ended by SIGKILL at the kill's moment.
  fs::path killedSave(const Layout& layout, const Kill& kill, const std::string& name) {
    const fs::path folder = base_ / name;
    fs::copy(base_ / "old", folder);
    size_t step = kill.step == kHalf ? steps_ / 2 : kill.step == kAll ? steps_ : kill.step;
    const pid_t child = ::fork();
    if (child == 0) {
      int staged = 0;
      StagedFiles::setStageHook([&](const std::string&) {
        if (++staged == kill.atStaged) ::raise(SIGKILL);
        return true;
      });
      StagedFiles::setCommitHook([&](Moment moment, size_t steps) {
        if (kill.atStaged == 0 && moment == kill.moment && (moment != Moment::StepDone || steps == step)) {
          ::raise(SIGKILL);
        }
      });
      ProjectSimulation project;
      TrevalonMessages messages;
      const bool saved = project.openProject(folder.string(), messages, nullptr) && change(project) &&
                         project.saveProject(folder.string(), messages, layout.savedMode, nullptr);
      ::_exit(saved ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not killed";
    return folder;
  }

  // Opens folder and compares it with the project in reference, object by object.
  void expectOpensAs(const fs::path& folder, const fs::path& reference) {
    ProjectSimulation opened;
    TrevalonMessages messages;
    ASSERT_TRUE(opened.openProject(folder.string(), messages, nullptr)) << orvtest::errorsOf(messages);
    EXPECT_TRUE(messages.warnings().empty());
    ASSERT_EQ(messages.infos().size(), 1u);
    EXPECT_EQ(messages.infos().front().text(), "Load successful for path: " + folder.string());
    ProjectSimulation expected;
    ASSERT_TRUE(expected.openProject(reference.string(), messages, nullptr));
    EXPECT_TRUE(opened.equals(expected, false, true)) << "opened as neither project: " << opened.getName();
    EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
  }

  const std::chrono::milliseconds waitLimit_ = FolderLock::waitLimit();
  DeterministicModeScope deterministic_{true};
  orvtest::TempFolder temp_{"killed-save"};
  fs::path base_;
  int staged_ = 0;
  size_t steps_ = 0;
};

TEST_F(KilledSaveTest, EveryMomentLeavesTheOldOrTheNewProject) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const std::string tag = std::to_string(&layout - kLayouts);
    prepare(layout, tag);
    if (HasFatalFailure()) return;
    // The two projects differ in every part a mix could show.
    ProjectSimulation before;
    ProjectSimulation after;
    TrevalonMessages messages;
    ASSERT_TRUE(before.openProject((base_ / "old").string(), messages, nullptr));
    ASSERT_TRUE(after.openProject((base_ / "new").string(), messages, nullptr));
    ASSERT_FALSE(before.equals(after, false, true));
    for (const Kill& kill : kKills) {
      SCOPED_TRACE(kill.name);
      const fs::path folder = killedSave(layout, kill, "killed-" + std::to_string(&kill - kKills));
      expectOpensAs(folder, base_ / (kill.leavesNew ? "new" : "old"));
    }
  }
}

// A save into the folder of a killed save first finishes or undoes that one: afterwards the folder
// holds what the later save saved, and nothing of the killed one turns up at the next open.
TEST_F(KilledSaveTest, ASaveAfterAKillWorksAndLeavesNothingOfIt) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    prepare(layout, std::to_string(&layout - kLayouts));
    if (HasFatalFailure()) return;
    ProjectSimulation later;
    build(later, "Saved after the kill");
    setNodes(*meshOf(later), {4.0, 4.0, 4.0});
    TrevalonMessages messages;
    ASSERT_TRUE(later.saveProject((base_ / "later").string(), messages, layout.savedMode, nullptr));
    for (const Kill& kill : {kKills[1], kKills[5]}) {
      SCOPED_TRACE(kill.name);
      const fs::path folder =
          killedSave(layout, kill, "killed-" + std::string(kill.leavesNew ? "new" : "old"));
      ProjectSimulation project;
      ASSERT_TRUE(project.openProject((base_ / "later").string(), messages, nullptr));
      ASSERT_TRUE(project.saveProject(folder.string(), messages, layout.savedMode, nullptr))
          << orvtest::errorsOf(messages);
      EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
      expectOpensAs(folder, base_ / "later");
    }
  }
}

// The open that finishes a killed save is killed itself, at its first step, half way, after its last
// step and before it removes the record: the next open finishes the job and gives the new project.
TEST_F(KilledSaveTest, AKilledRecoveryIsFinishedByTheNextOpen) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    prepare(layout, std::to_string(&layout - kLayouts));
    if (HasFatalFailure()) return;
    // The calls of one recovery, counted on a copy.
    const fs::path counted = killedSave(layout, kKills[5], "counted");
    size_t calls = 0;
    {
      orvtest::RecordingCommitFileSystem recorder;
      ASSERT_EQ(finishInterruptedSaves(counted.string()), SaveRecovery::Clean);
      calls = recorder.calls.size();
      ASSERT_GE(calls, 3u);
      EXPECT_EQ(recorder.calls.back(), "unlink .trevalon-commit");
    }
    for (size_t at : std::set<size_t>{1, calls / 2, calls - 1, calls}) {
      SCOPED_TRACE("killed at call " + std::to_string(at));
      const fs::path folder = killedSave(layout, kKills[5], "recovery-" + std::to_string(at));
      const pid_t child = ::fork();
      if (child == 0) {
        orvtest::RecordingCommitFileSystem recorder;
        recorder.before = [at](size_t number, const std::string&) {
          if (number == at) ::raise(SIGKILL);
        };
        ProjectSimulation project;
        TrevalonMessages messages;
        project.openProject(folder.string(), messages, nullptr);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recovery was not killed";
      expectOpensAs(folder, base_ / "new");
    }
  }
}

// Another process's save stopped half way through its commit holds the folder: an open that may wait
// only a moment fails with a clear message (it would read parts of both projects), and one that may
// wait gets the new project once the save goes on.
TEST_F(KilledSaveTest, AnOpenBesideALiveCommitWaitsOrFailsButNeverReadsAMix) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    prepare(layout, std::to_string(&layout - kLayouts));
    if (HasFatalFailure()) return;
    const fs::path folder = base_ / "live";
    fs::copy(base_ / "old", folder);
    int stopped[2];
    int resume[2];
    ASSERT_EQ(::pipe(stopped), 0);
    ASSERT_EQ(::pipe(resume), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      StagedFiles::setCommitHook([&](Moment moment, size_t steps) {
        if (moment != Moment::StepDone || steps != 1) return;
        char byte = 0;
        if (::write(stopped[1], &byte, 1) != 1 || ::read(resume[0], &byte, 1) != 1) ::_exit(2);
      });
      ProjectSimulation project;
      TrevalonMessages messages;
      const bool saved = project.openProject(folder.string(), messages, nullptr) && change(project) &&
                         project.saveProject(folder.string(), messages, layout.savedMode, nullptr);
      ::_exit(saved ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(stopped[0], &byte, 1), 1);

    FolderLock::setWaitLimit(std::chrono::milliseconds(200));
    ProjectSimulation refused;
    TrevalonMessages messages;
    EXPECT_FALSE(refused.openProject(folder.string(), messages, nullptr));
    ASSERT_EQ(messages.errors().size(), 1u);
    EXPECT_EQ(messages.errors().front().code(), MessageCode::ReadingFile);
    EXPECT_EQ(messages.errors().front().text(), folderInUseText(folder.string()));

    FolderLock::setWaitLimit(std::chrono::minutes(2));
    std::thread goOn([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(::write(resume[1], &byte, 1), 1);
    });
    expectOpensAs(folder, base_ / "new");
    goOn.join();
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {stopped[0], stopped[1], resume[0], resume[1]}) ::close(fd);
    fs::remove_all(folder);
  }
}

}  // namespace
