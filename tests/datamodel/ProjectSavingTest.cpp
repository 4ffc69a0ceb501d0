// Saving whole projects: golden folders in both layouts, incremental additions, removals, data kept
// from newer versions, saves over earlier saves of either layout, and saves that fail without harming
// the stored project.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "datamodel/core/DeterministicMode.h"
#include "datamodel/core/FileCleanupOptions.h"
#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/persistence/BinaryVariableType.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/StagedFiles.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/geometry/DesignOutcomeSimulation.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/geometry/MeshField.h"
#include "datamodel/schema/geometry/UnstructuredMesh.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"
#include "tests/datamodel/CommitCallsTestSupport.h"
#include "tests/datamodel/FileMemberTestSupport.h"
#include "tests/datamodel/MessagesTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(ORV_FIXTURES_DIR) / "datamodel" / "saving";

using orvtest::errorsOf;
using orvtest::folderContents;

fs::path copyFixture(const orvtest::TempFolder& temp, const std::string& name) {
  const fs::path target = temp / name;
  fs::copy(kFixtures / name, target, fs::copy_options::recursive);
  return target;
}

bool open(ProjectSimulation& project, const fs::path& path, TrevalonMessages& messages) {
  return project.openProject(path.string(), messages, nullptr);
}

// Every member of expected is in actual with the same value (objects compared member by member):
// what a newer version wrote is all still there, beside what this version fills in.
bool containsAll(const Json::Value& actual, const Json::Value& expected, std::string& where) {
  if (expected.isObject()) {
    if (!actual.isObject()) return false;
    for (const std::string& name : expected.getMemberNames()) {
      if (!actual.isMember(name) || !containsAll(actual[name], expected[name], where)) {
        where = name + "/" + where;
        return false;
      }
    }
    return true;
  }
  return actual == expected;
}

// A test's scratch folder, and the project it opens or builds first, with the messages of its calls.
class ProjectSavingTest : public ::testing::Test {
 protected:
  // Copies the saving fixture `name` into the scratch folder, where the test may change the copy before it
  // opens it; the copy's folder.
  fs::path copyOf(const std::string& name) const { return copyFixture(temp_, name); }
  // Opens project_ from `path`: a folder, or a project file in one.
  bool openProject(const fs::path& path) { return open(project_, path, messages_); }

  orvtest::TempFolder temp_{"saving"};
  ProjectSimulation project_;
  TrevalonMessages messages_;
};

TEST_F(ProjectSavingTest, SingleFileProjectSavesBackByteForByte) {
  const fs::path folder = copyOf("single");
  ASSERT_TRUE(openProject(folder)) << errorsOf(messages_);
  const std::string golden = orvtest::readFile(kFixtures / "single" / "project.json");

  ASSERT_TRUE(project_.saveProject((temp_ / "copy").string(), messages_, StorageMode::SingleFile, nullptr))
      << errorsOf(messages_);
  EXPECT_EQ(orvtest::readFile(temp_ / "copy" / "project.json"), golden);
  EXPECT_EQ(folderContents(temp_ / "copy").size(), 1u);
  ASSERT_EQ(messages_.infos().size(), 1u);
  EXPECT_EQ(messages_.infos()[0].code(), MessageCode::OperationSuccessful);
  EXPECT_EQ(messages_.infos()[0].text(), "Save successful for path: " + (temp_ / "copy").string());
  EXPECT_EQ(project_.state(), Saved);
  EXPECT_EQ(project_.storageMode(), StorageMode::SingleFile);

  // Saving again into the folder it now lives in changes nothing.
  ASSERT_TRUE(project_.saveProject((temp_ / "copy").string(), messages_, StorageMode::SingleFile, nullptr));
  EXPECT_EQ(orvtest::readFile(temp_ / "copy" / "project.json"), golden);
}

TEST_F(ProjectSavingTest, SeparatedProjectIntoANewFolderEqualsItsGoldenCopy) {
  ASSERT_TRUE(openProject(copyOf("single"))) << errorsOf(messages_);
  ASSERT_TRUE(project_.saveProject((temp_ / "out").string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  EXPECT_EQ(folderContents(temp_ / "out"), folderContents(kFixtures / "separated"));
  EXPECT_EQ(project_.storageMode(), StorageMode::Separated);

  // And the separated folder, opened again, gives the single file back.
  ProjectSimulation again;
  ASSERT_TRUE(open(again, temp_ / "out", messages_)) << errorsOf(messages_);
  ASSERT_TRUE(again.saveProject((temp_ / "back").string(), messages_, StorageMode::SingleFile, nullptr))
      << errorsOf(messages_);
  EXPECT_EQ(orvtest::readFile(temp_ / "back" / "project.json"),
            orvtest::readFile(kFixtures / "single" / "project.json"));
}

TEST_F(ProjectSavingTest, SeparatedSaveIntoItsOwnFolderRewritesOnlyWhatChanged) {
  const fs::path folder = copyOf("separated");
  ASSERT_TRUE(openProject(folder)) << errorsOf(messages_);
  project_.getApplicationData().at(1)->setName("Renamed");
  ASSERT_TRUE(project_.saveProject(folder.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  auto expected = folderContents(kFixtures / "separated");
  auto actual = folderContents(folder);
  ASSERT_EQ(actual.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    if (name == "app-2.json") {
      EXPECT_NE(actual[name].find("\"Name\" : \"Renamed\""), std::string::npos);
    } else {
      EXPECT_EQ(actual[name], bytes) << name;
    }
  }
}

TEST_F(ProjectSavingTest, IncrementalAddWritesASideFile) {
  const fs::path folder = copyOf("separated");
  ApplicationData application;
  TrevalonUniqueId id;
  ASSERT_TRUE(id.assign("app-1"));
  ASSERT_TRUE(application.loadById(folder.string(), id, messages_, nullptr)) << errorsOf(messages_);
  auto item = std::make_shared<ApplicationDataItem>();
  ASSERT_TRUE(item->setId("item-3"));
  item->setName("added");
  ASSERT_EQ(application.getData().add(item), 2);

  SaveOptions options;
  options.incremental = true;
  ASSERT_TRUE(application.saveProject(folder.string(), messages_, StorageMode::Separated, &options))
      << errorsOf(messages_);
  const std::string side = orvtest::readFile(folder / "app-1.relationships.item-3.json");
  ASSERT_FALSE(side.empty());
  auto [code, document] = parseJsonText(side);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(document["relationships"]["data"]["data"][0]["id"].asString(), "item-3");
  EXPECT_TRUE(fs::exists(folder / "item-3.json"));
  // The main relationships file holds only the links that are not new.
  EXPECT_EQ(orvtest::readFile(folder / "app-1.relationships.json"),
            orvtest::readFile(kFixtures / "separated" / "app-1.relationships.json"));

  // A later full save into the same folder merges the link and deletes the side file.
  ApplicationData reopened;
  LoadOptions merging;
  merging.mergeSideFiles = true;
  ASSERT_TRUE(reopened.loadById(folder.string(), id, messages_, &merging)) << errorsOf(messages_);
  ASSERT_EQ(reopened.getData().size(), 3u);
  ASSERT_TRUE(reopened.saveProject(folder.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  EXPECT_FALSE(fs::exists(folder / "app-1.relationships.item-3.json"));
  auto [mainCode, merged] = readJsonFile((folder / "app-1.relationships.json").string());
  ASSERT_EQ(mainCode, 0);
  EXPECT_EQ(merged["relationships"]["data"]["data"].size(), 3u);
}

TEST_F(ProjectSavingTest, RemovalDeletesExactlyTheElementsFilesAfterTheSave) {
  const fs::path folder = copyOf("separated");
  orvtest::writeFile(folder / "notes.txt", "mine");
  ASSERT_TRUE(openProject(folder)) << errorsOf(messages_);
  ASSERT_TRUE(project_.getApplicationData().removeAt(0, FileCleanupOptions{}));
  ASSERT_TRUE(project_.saveProject(folder.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);

  std::vector<std::string> names;
  for (const auto& [name, bytes] : folderContents(folder)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"app-2.json", "notes.txt", "proj-1.json",
                                             "proj-1.relationships.json"}));
  auto [code, relationships] = readJsonFile((folder / "proj-1.relationships.json").string());
  ASSERT_EQ(code, 0);
  ASSERT_EQ(relationships["relationships"]["applicationdata"]["data"].size(), 1u);
  EXPECT_EQ(relationships["relationships"]["applicationdata"]["data"][0]["id"].asString(), "app-2");

  // Removing the last element takes the member out of the relationships file, which then goes.
  ProjectSimulation again;
  ASSERT_TRUE(open(again, folder, messages_)) << errorsOf(messages_);
  ASSERT_TRUE(again.getApplicationData().removeAt(0, FileCleanupOptions{}));
  ASSERT_TRUE(again.saveProject(folder.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  names.clear();
  for (const auto& [name, bytes] : folderContents(folder)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "proj-1.json"}));
  ProjectSimulation last;
  EXPECT_TRUE(open(last, folder, messages_)) << errorsOf(messages_);
  EXPECT_TRUE(last.getApplicationData().empty());
}

TEST_F(ProjectSavingTest, RemovalIntoAnotherFolderDeletesNothing) {
  const fs::path folder = copyOf("separated");
  ASSERT_TRUE(openProject(folder)) << errorsOf(messages_);
  ASSERT_TRUE(project_.getApplicationData().removeAt(0, FileCleanupOptions{}));
  ASSERT_TRUE(project_.saveProject((temp_ / "other").string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  EXPECT_EQ(folderContents(folder), folderContents(kFixtures / "separated"));
  EXPECT_FALSE(fs::exists(temp_ / "other" / "app-1.json"));
  EXPECT_EQ(project_.getApplicationData().removals().size(), 1u);
}

TEST_F(ProjectSavingTest, UnknownDataSurvivesALoadSaveRoundTrip) {
  const fs::path folder = copyOf("unknown");
  ASSERT_TRUE(openProject(folder / "project.json")) << errorsOf(messages_);

  auto byId = [](const Json::Value& document) {
    Json::Value entries(Json::objectValue);
    for (const Json::Value& entry : document["data"]) entries[entry["id"].asString()] = entry;
    return entries;
  };
  auto [inCode, input] = readJsonFile((folder / "project.json").string());
  ASSERT_EQ(inCode, 0);
  for (int32_t mode : {StorageMode::SingleFile, StorageMode::Separated}) {
    const fs::path out = temp_ / ("out" + std::to_string(mode));
    ASSERT_TRUE(project_.saveProject(out.string(), messages_, mode, nullptr)) << errorsOf(messages_);
    // The files of the kept linked entries came along.
    EXPECT_EQ(orvtest::readFile(out / "fut-1.file.bin"), "data\n");
    EXPECT_EQ(orvtest::readFile(out / "fut-2.file.bin"), "other\n");
    if (mode == StorageMode::Separated) {
      ProjectSimulation reopened;
      ASSERT_TRUE(open(reopened, out, messages_)) << errorsOf(messages_);
      ASSERT_TRUE(
          reopened.saveProject((temp_ / "back").string(), messages_, StorageMode::SingleFile, nullptr))
          << errorsOf(messages_);
    }
    const fs::path file =
        mode == StorageMode::SingleFile ? out / "project.json" : temp_ / "back" / "project.json";
    auto [code, output] = readJsonFile(file.string());
    ASSERT_EQ(code, 0) << orvtest::readFile(file);
    std::string where;
    EXPECT_TRUE(containsAll(byId(output), byId(input), where)) << where << "\n" << orvtest::readFile(file);
    EXPECT_EQ(output["data"].size(), input["data"].size());
  }
}

// A new relationships file holding one list member with one link.
std::string oneLinkRelationships(const std::string& member, const std::string& id, const std::string& type) {
  return "{\n\t\"relationships\" :\n\t{\n\t\t\"" + member +
         "\" : \n\t\t{\n\t\t\t\"data\" :\n\t\t\t[\n\t\t\t\t{\n\t\t\t\t\t\"id\" : \"" + id +
         "\",\n\t\t\t\t\t\"type\" : \"" + type + "\"\n\t\t\t\t}\n\t\t\t]\n\t\t}\n\t}\n}";
}

// A geometry whose mesh pointer was never set links to nothing, and so has no relationships file;
// the unchanged project saved into its own folder adds, removes and changes no file.
TEST_F(ProjectSavingTest, ObjectsWithoutLinksGetNoRelationshipsFile) {
  const fs::path folder = temp_ / "project";
  ASSERT_TRUE(project_.setId("proj-1"));
  auto geometry = std::make_shared<Geometry>();
  ASSERT_TRUE(geometry->setId("geo-1"));
  ASSERT_EQ(project_.getGeometry().add(geometry), 0);
  ASSERT_TRUE(project_.saveProject(folder.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);

  EXPECT_EQ(orvtest::namesIn(folder),
            (std::vector<std::string>{"geo-1.json", "proj-1.json", "proj-1.relationships.json"}));
  EXPECT_EQ(orvtest::readFile(folder / "proj-1.relationships.json"),
            oneLinkRelationships("geometry", "geo-1", "Geometry"));

  const auto saved = folderContents(folder);
  ProjectSimulation reopened;
  ASSERT_TRUE(open(reopened, folder, messages_)) << errorsOf(messages_);
  ASSERT_TRUE(reopened.saveProject(folder.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  EXPECT_EQ(folderContents(folder), saved);
}

// A list that is empty in memory, saved into a folder that holds an earlier save in which it had
// elements: the folder opens with the list empty, as it was saved.
TEST_F(ProjectSavingTest, AnEmptyListLeavesNoLinkOfAnEarlierSave) {
  enum Case { RemovedSinceLoaded, NeverHeld };
  for (Case which : {RemovedSinceLoaded, NeverHeld}) {
    SCOPED_TRACE(which);
    orvtest::TempFolder temp("emptied");
    const fs::path older = copyFixture(temp, "separated");
    TrevalonMessages messages;
    ProjectSimulation project;
    if (which == RemovedSinceLoaded) {
      ASSERT_TRUE(open(project, older, messages)) << errorsOf(messages);
      ASSERT_TRUE(project.saveProject((temp / "current").string(), messages, StorageMode::Separated, nullptr))
          << errorsOf(messages);
      while (!project.getApplicationData().empty()) {
        ASSERT_TRUE(project.getApplicationData().removeAt(0, FileCleanupOptions{}));
      }
    } else {
      ASSERT_TRUE(project.setId("proj-1"));
    }
    ASSERT_TRUE(project.saveProject(older.string(), messages, StorageMode::Separated, nullptr))
        << errorsOf(messages);
    EXPECT_FALSE(fs::exists(older / "proj-1.relationships.json"));
    ProjectSimulation reopened;
    ASSERT_TRUE(open(reopened, older, messages)) << errorsOf(messages);
    EXPECT_TRUE(reopened.getApplicationData().empty());
  }
}

// A single-file save into a folder that holds the same project's separated files takes their place:
// the folder opens as what was saved, and files of other objects and of other kinds stay.
TEST_F(ProjectSavingTest, SingleFileSaveReplacesTheSeparatedFilesOfItsObjects) {
  const fs::path folder = copyOf("separated");
  orvtest::writeFile(folder / "notes.txt", "mine");
  orvtest::writeFile(folder / "other-1.relationships.json", "{}");
  orvtest::writeFile(folder / "app-1.relationships.other-1.json", "{}");
  orvtest::writeFile(folder / "app-1.file.trv", "data");
  ASSERT_TRUE(openProject(folder)) << errorsOf(messages_);
  project_.getApplicationData().at(1)->setName("Renamed");
  ASSERT_TRUE(project_.saveProject(folder.string(), messages_, StorageMode::SingleFile, nullptr))
      << errorsOf(messages_);

  EXPECT_EQ(orvtest::namesIn(folder),
            (std::vector<std::string>{"app-1.file.trv", "notes.txt", "other-1.relationships.json",
                                      "project.json"}));
  ProjectSimulation reopened;
  ASSERT_TRUE(open(reopened, folder, messages_)) << errorsOf(messages_);
  EXPECT_EQ(reopened.storageMode(), StorageMode::SingleFile);
  ASSERT_EQ(reopened.getApplicationData().size(), 2u);
  EXPECT_EQ(reopened.getApplicationData().at(1)->getName(), "Renamed");
  EXPECT_EQ(reopened.getApplicationData().at(0)->getData().size(), 2u);
}

// Elements removed since the separated project was loaded, with what they held, were files of the
// layout a single-file save replaces: none stays to make the folder open in the separated layout.
TEST_F(ProjectSavingTest, SingleFileSaveReplacesTheSeparatedFilesOfRemovedElements) {
  const fs::path folder = copyOf("separated");
  ASSERT_TRUE(openProject(folder)) << errorsOf(messages_);
  ASSERT_EQ(project_.getApplicationData().at(0)->id().str(), "app-1");
  ASSERT_TRUE(project_.getApplicationData().removeAt(0, FileCleanupOptions{}));
  ASSERT_TRUE(project_.saveProject(folder.string(), messages_, StorageMode::SingleFile, nullptr))
      << errorsOf(messages_);

  EXPECT_EQ(orvtest::namesIn(folder), (std::vector<std::string>{"project.json"}));
  ProjectSimulation reopened;
  ASSERT_TRUE(open(reopened, folder, messages_)) << errorsOf(messages_);
  EXPECT_EQ(reopened.storageMode(), StorageMode::SingleFile);
  ASSERT_EQ(reopened.getApplicationData().size(), 1u);
  EXPECT_EQ(reopened.getApplicationData().at(0)->id().str(), "app-2");
}

// A part of a separated project saved on its own as one file into the project's folder leaves the
// project's files alone: the project still uses them.
TEST_F(ProjectSavingTest, SingleFileSaveOfAPartKeepsTheFilesItsProjectUses) {
  const fs::path folder = copyOf("separated");
  ApplicationData application;
  TrevalonUniqueId id;
  ASSERT_TRUE(id.assign("app-1"));
  ASSERT_TRUE(application.loadById(folder.string(), id, messages_, nullptr)) << errorsOf(messages_);
  ASSERT_TRUE(application.saveProject(folder.string(), messages_, StorageMode::SingleFile, nullptr))
      << errorsOf(messages_);
  auto expected = folderContents(kFixtures / "separated");
  auto actual = folderContents(folder);
  ASSERT_EQ(actual.erase("project.json"), 1u);
  EXPECT_EQ(actual, expected);
  ASSERT_TRUE(openProject(folder)) << errorsOf(messages_);
  EXPECT_EQ(project_.getApplicationData().size(), 2u);
}

// Entries kept from a newer version are objects of "project.json" too: their separated files go with
// the others, or the folder would still open in the separated layout.
TEST_F(ProjectSavingTest, SingleFileSaveReplacesTheSeparatedFilesOfKeptEntries) {
  const fs::path folder = temp_ / "project";
  ASSERT_TRUE(openProject(copyOf("unknown") / "project.json")) << errorsOf(messages_);
  ASSERT_TRUE(project_.saveProject(folder.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  ASSERT_TRUE(fs::exists(folder / "fut-2.json"));
  ProjectSimulation separated;
  ASSERT_TRUE(open(separated, folder, messages_)) << errorsOf(messages_);
  ASSERT_TRUE(separated.saveProject(folder.string(), messages_, StorageMode::SingleFile, nullptr))
      << errorsOf(messages_);
  EXPECT_EQ(orvtest::namesIn(folder),
            (std::vector<std::string>{"fut-1.file.bin", "fut-2.file.bin", "project.json"}));
  ProjectSimulation reopened;
  ASSERT_TRUE(open(reopened, folder, messages_)) << errorsOf(messages_);
  EXPECT_EQ(reopened.storageMode(), StorageMode::SingleFile);
}

// The ways a save can fail. Each leaves the stored project as it was, and the same objects save
// completely once the failure is gone.
enum class Failure {
  StagingFailsAtTheSecondFile,  // the disk fills up half-way
  StagingFails,                 // the disk is full from the start
  ReadOnlyFolder,               // the folder refuses new files (permissions do not bind the superuser)
  WritesFail,                   // for any user: every write fails, after its temporary was made
};

struct FailingSave {
  const char* name;
  const char* fixture;  // the stored project, under kFixtures
  int32_t layout;       // of the save
  Failure failure;
  int32_t code;                                // of the save's last error
  const char* text;                            // its text, with <folder> for the folder
  void (*change)(ProjectSimulation& project);  // made after opening; null for none
  // Checks the project saved once the failure is gone, reopened from folder; null for none.
  void (*savedAgain)(const ProjectSimulation& reopened, const fs::path& folder);
};

// Names the row in test listings instead of its bytes.
void PrintTo(const FailingSave& c, std::ostream* out) { *out << c.name; }

void renameProject(ProjectSimulation& project) { project.setName("Changed"); }

const FailingSave kFailingSaves[] = {
    {"HalfWayFailure", "separated", StorageMode::Separated, Failure::StagingFailsAtTheSecondFile,
     MessageCode::WritingFile, "Error during save to \"<folder>\" directory",
     [](ProjectSimulation& project) {
       project.setName("Changed");
       project.getApplicationData().at(0)->setName("Changed too");
       ASSERT_TRUE(project.getApplicationData().removeAt(1, FileCleanupOptions{}));
     },
     [](const ProjectSimulation& reopened, const fs::path& folder) {
       EXPECT_EQ(reopened.getName(), "Changed");
       ASSERT_EQ(reopened.getApplicationData().size(), 1u);
       EXPECT_EQ(reopened.getApplicationData().at(0)->getName(), "Changed too");
       EXPECT_FALSE(fs::exists(folder / "app-2.json"));
     }},
    {"FullDiskOnTheSingleFile", "single", StorageMode::SingleFile, Failure::StagingFails,
     MessageCode::WritingFile, "Error during save to \"<folder>\" directory", renameProject, nullptr},
    // The separated files go only once "project.json" is in place: a failed single-file save leaves
    // them.
    {"SingleFileSaveOverSeparatedFiles", "separated", StorageMode::SingleFile, Failure::StagingFails,
     MessageCode::WritingFile, "Error during save to \"<folder>\" directory", nullptr, nullptr},
    {"ReadOnlyFolder", "separated", StorageMode::Separated, Failure::ReadOnlyFolder, MessageCode::WritingFile,
     "Error during save to \"<folder>\" directory", renameProject, nullptr},
    {"FolderWhereWritesFail", "separated", StorageMode::Separated, Failure::WritesFail,
     MessageCode::WritingFile, "Error during save to \"<folder>\" directory", renameProject, nullptr},
};

class FailingSaveTest : public ProjectSavingTest, public ::testing::WithParamInterface<FailingSave> {
 protected:
  void TearDown() override { StagedFiles::setStageHook(nullptr); }
};

TEST_P(FailingSaveTest, LeavesTheStoredProjectAsItWas) {
  const FailingSave& c = GetParam();
  if (c.failure == Failure::ReadOnlyFolder && ::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind the superuser";
  }
  const fs::path folder = copyOf(c.fixture);
  ASSERT_TRUE(openProject(folder)) << errorsOf(messages_);
  if (c.change != nullptr) c.change(project_);
  ASSERT_FALSE(HasFatalFailure());
  auto save = [&] { return project_.saveProject(folder.string(), messages_, c.layout, nullptr); };

  bool saved = true;
  switch (c.failure) {
    case Failure::StagingFailsAtTheSecondFile:
    case Failure::StagingFails: {
      const int firstFailing = c.failure == Failure::StagingFails ? 1 : 2;
      int staged = 0;
      StagedFiles::setStageHook([&](const std::string&) { return ++staged < firstFailing; });
      saved = save();
      StagedFiles::setStageHook(nullptr);
      break;
    }
    case Failure::ReadOnlyFolder:
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
      saved = save();
      ::chmod(folder.c_str(), 0755);
      break;
    case Failure::WritesFail: {
      orvtest::FileSizeLimit limit(0);
      saved = save();
      break;
    }
  }
  EXPECT_FALSE(saved);
  ASSERT_FALSE(messages_.errors().empty());
  EXPECT_EQ(messages_.errors().back().code(), c.code);
  std::string text = c.text;
  text.replace(text.find("<folder>"), 8, folder.string());
  EXPECT_EQ(messages_.errors().back().text(), text);
  EXPECT_EQ(folderContents(folder), folderContents(kFixtures / c.fixture));
  EXPECT_NE(project_.state(), Saved);

  // Once the failure is gone the same objects save completely.
  ASSERT_TRUE(save()) << errorsOf(messages_);
  ProjectSimulation reopened;
  ASSERT_TRUE(open(reopened, folder, messages_)) << errorsOf(messages_);
  EXPECT_EQ(reopened.storageMode(), c.layout);
  EXPECT_EQ(reopened.getName(), project_.getName());
  EXPECT_EQ(reopened.getApplicationData().size(), project_.getApplicationData().size());
  if (c.savedAgain != nullptr) c.savedAgain(reopened, folder);
}

INSTANTIATE_TEST_SUITE_P(Ways, FailingSaveTest, ::testing::ValuesIn(kFailingSaves),
                         [](const ::testing::TestParamInfo<FailingSave>& info) { return info.param.name; });

// A save whose commit fails after it has replaced files cannot give the old project back: it still
// fails, and its message says that the folder holds the new project, or will once the next open or
// save has finished the commit. One that fails before that leaves the old project and says no more.
TEST_F(ProjectSavingTest, AFailureAfterFilesWereReplacedSaysTheNewProjectIsInPlace) {
  struct Case {
    const char* what;
    const char* call;  // the failing call, as the recording layer names it
    int nth;           // which of the calls so named
    const char* note;  // what the failure's message adds
    bool leavesNew;
  };
  const Case cases[] = {
      {"the record's sync", "sync .trevalon-commit.tmp", 1, "", false},
      {"the second rename", "rename", 3,
       ": it stopped after it had begun to replace the files, and the next open or save of the folder "
       "finishes it",
       true},
      {"the last folder sync", "sync separated", 2,
       ": the new project is already in place, but the folder could not be synced to disk after it", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::TempFolder temp("failed-commit");
    const fs::path folder = copyFixture(temp, "separated");
    ProjectSimulation project;
    TrevalonMessages messages;
    ASSERT_TRUE(open(project, folder, messages)) << errorsOf(messages);
    const std::string before = project.getName();
    project.setName("Changed");
    project.getApplicationData().at(0)->setName("Changed too");
    {
      orvtest::RecordingCommitFileSystem calls;
      int seen = 0;
      calls.before = [&](size_t number, const std::string& call) {
        if (call.rfind(c.call, 0) == 0 && ++seen == c.nth) calls.failAt = number;
      };
      EXPECT_FALSE(project.saveProject(folder.string(), messages, StorageMode::Separated, nullptr));
      ASSERT_NE(calls.failAt, 0u) << "no such call";
    }
    ASSERT_FALSE(messages.errors().empty());
    EXPECT_EQ(messages.errors().back().code(), MessageCode::WritingFile);
    EXPECT_EQ(messages.errors().back().text(),
              "Error during save to \"" + folder.string() + "\" directory" + c.note);
    ProjectSimulation reopened;
    ASSERT_TRUE(open(reopened, folder, messages)) << errorsOf(messages);
    EXPECT_EQ(reopened.getName(), c.leavesNew ? "Changed" : before);
  }
}

// A save into a folder it has to make syncs the folder each made folder lies in, as it syncs the
// folders its files go into, after its last step and before its record goes: a power cut after the
// save reported success loses none of them.
TEST_F(ProjectSavingTest, ASaveIntoNewFoldersSyncsTheFoldersTheyLieIn) {
  ASSERT_TRUE(project_.setId("proj-1"));
  for (int i = 1; i <= 2; ++i) {
    auto application = std::make_shared<ApplicationData>();
    ASSERT_TRUE(application->setId("app-" + std::to_string(i)));
    project_.getApplicationData().add(application);
  }
  fs::create_directories(temp_ / "outer");
  const fs::path folder = temp_ / "outer" / "new" / "inner";
  orvtest::RecordingCommitFileSystem calls;
  ASSERT_TRUE(project_.saveProject(folder.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  const std::vector<std::string>& made = calls.calls;
  const auto lastRename = std::find_if(made.rbegin(), made.rend(), [](const std::string& call) {
                            return call.rfind("rename ", 0) == 0;
                          }).base();
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.back(), "unlink .trevalon-commit");
  const std::vector<std::string> after(lastRename, made.end() - 1);
  for (const char* synced : {"sync inner", "sync new", "sync outer"}) {
    EXPECT_EQ(std::count(after.begin(), after.end(), synced), 1) << synced << " after the last step";
  }
  EXPECT_EQ(std::count(made.begin(), made.end(), "sync " + temp_.path().filename().string()), 0);
}

TEST_F(ProjectSavingTest, BinaryMembersWriteTheirFileAndNameIt) {
  MeshField field;
  ASSERT_TRUE(field.setId("field-1"));
  field.getData().setData(std::vector<double>{1.0, 2.0, 3.0});
  for (int32_t mode : {StorageMode::Separated, StorageMode::SingleFile}) {
    const fs::path folder = temp_ / ("mode" + std::to_string(mode));
    ASSERT_TRUE(field.saveProject(folder.string(), messages_, mode, nullptr)) << errorsOf(messages_);
    EXPECT_TRUE(fs::exists(folder / "field-1.file.trv"));
    const std::string text =
        orvtest::readFile(folder / (mode == StorageMode::Separated ? "field-1.json" : "project.json"));
    const std::string indent = mode == StorageMode::Separated ? "\t\t\t" : "\t\t\t\t";
    EXPECT_NE(text.find(indent + "\"Data\" : \"field-1.file.trv\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"datafileattributes\" : \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Persistence\" : \"Persistent\""), std::string::npos) << text;
  }
  MeshField reopened;
  ASSERT_TRUE(reopened.openProject((temp_ / "mode0").string(), messages_, nullptr)) << errorsOf(messages_);
  const std::vector<double>* values = nullptr;
  ASSERT_TRUE(reopened.getData().getData(values));
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(*values, (std::vector<double>{1.0, 2.0, 3.0}));
}

// A single-file save keeps the removals queued (the project file alone says what the project holds),
// so the data file of a geometry removed since loading stays in the folder; the text copies of the
// data files that remain are still written, and the save reports no failed copy.
TEST_F(ProjectSavingTest, TextCopiesOfASingleFileSaveAfterARemoval) {
  const fs::path folder = temp_ / "project";
  {
    ProjectSimulation built;
    ASSERT_TRUE(built.setId("proj-1"));
    for (const char* id : {"geo-1", "geo-2"}) {
      auto geometry = std::make_shared<Geometry>();
      ASSERT_TRUE(geometry->setId(id));
      auto mesh = std::make_shared<UnstructuredMesh>();
      ASSERT_TRUE(mesh->setId(std::string("mesh-") + id));
      ASSERT_TRUE(mesh->getNodes().setId(std::string("nodes-") + id));
      mesh->getNodes().setComponents(3);
      mesh->getNodes().setDataType(BinaryVariableType::Float64);
      mesh->getNodes().getData().setData(std::vector<double>{1.0, 2.0, 3.0});
      geometry->getMesh().set(mesh);
      built.getGeometry().add(geometry);
    }
    ASSERT_TRUE(built.saveProject(folder.string(), messages_, StorageMode::SingleFile, nullptr))
        << errorsOf(messages_);
  }
  ASSERT_TRUE(openProject(folder)) << errorsOf(messages_);
  ASSERT_TRUE(project_.getGeometry().removeAt(0, FileCleanupOptions{}));
  SaveOptions options;
  options.writeTextCopies = true;
  ASSERT_TRUE(project_.saveProject(folder.string(), messages_, StorageMode::SingleFile, &options))
      << errorsOf(messages_);
  EXPECT_TRUE(messages_.warnings().empty()) << messages_.toText(true, true, true, true);
  EXPECT_EQ(orvtest::readFile(folder / "nodes-geo-2.file.trv.txt"), "(1.0, 2.0, 3.0)\n");
  EXPECT_TRUE(fs::exists(folder / "nodes-geo-1.file.trv"));
  EXPECT_FALSE(fs::exists(folder / "nodes-geo-1.file.trv.txt"));
}

TEST_F(ProjectSavingTest, RefusedTargets) {
  EXPECT_FALSE(project_.saveProject("", messages_, StorageMode::SingleFile, nullptr));
  EXPECT_EQ(messages_.errors().back().code(), MessageCode::EmptyName);
  EXPECT_EQ(messages_.errors().back().text(), "Folder name cannot be empty.");

  orvtest::writeFile(temp_ / "file", "x");
  EXPECT_FALSE(project_.saveProject((temp_ / "file").string(), messages_, StorageMode::SingleFile, nullptr));
  EXPECT_EQ(messages_.errors().back().code(), MessageCode::CannotCreateDir);

  EXPECT_FALSE(project_.saveProject((temp_ / "new").string(), messages_, 2, nullptr));  // no layout
  EXPECT_EQ(messages_.errors().back().text(), "Error while saving");
  EXPECT_TRUE(fs::is_directory(temp_ / "new"));
  EXPECT_TRUE(fs::is_empty(temp_ / "new"));
  EXPECT_EQ(project_.state(), New);
}

// The entry of id in a single-file project document.
Json::Value& entryOf(Json::Value& document, const std::string& id) {
  for (Json::Value& entry : document["data"]) {
    if (entry["id"].asString() == id) return entry;
  }
  ADD_FAILURE() << "no entry " << id;
  static Json::Value none;
  return none;
}

Json::Value readProjectFile(const fs::path& folder) {
  auto [code, document] = readJsonFile((folder / "project.json").string());
  EXPECT_EQ(code, 0) << folder;
  return document;
}

// A project with one study whose solve gave one outcome; the outcome's creation time is never set.
struct StudyTree {
  ProjectSimulation project;
  std::shared_ptr<ProblemDefinitionStudySimulation> study =
      std::make_shared<ProblemDefinitionStudySimulation>();
  std::shared_ptr<DesignOutcomeSimulation> outcome = std::make_shared<DesignOutcomeSimulation>();

  StudyTree() {
    EXPECT_TRUE(project.setId("proj-1"));
    EXPECT_TRUE(study->setId("study-1"));
    EXPECT_TRUE(outcome->setId("outcome-1"));
    auto solve = std::make_shared<SolverStudySimulation>();
    EXPECT_TRUE(solve->setId("solve-1"));
    EXPECT_EQ(solve->getDesignOutcomes().add(outcome), 0);
    EXPECT_EQ(study->getSolverStudies().add(solve), 0);
    EXPECT_EQ(project.getProblemDefinitionStudies().add(study), 0);
  }
};

// An unset time becomes the time of saving, and the versions the library's, in the objects and in the file.
TEST_F(ProjectSavingTest, VersionsAndTimesAreFilledInBySaving) {
  DeterministicModeScope deterministic(true);
  StudyTree tree;
  ASSERT_TRUE(tree.outcome->getCreationTime().isUnset());
  ASSERT_TRUE(tree.project.saveProject(temp_.path().string(), messages_, StorageMode::SingleFile, nullptr))
      << errorsOf(messages_);
  EXPECT_EQ(tree.project.getVersion().getText(), "14.159.1");
  EXPECT_EQ(tree.outcome->getCreationTime().toText(), "2013-07-13T13:13:13Z");
  Json::Value document = readProjectFile(temp_.path());
  EXPECT_EQ(entryOf(document, "proj-1")["attributes"]["Version"], "14.159.1");
  EXPECT_EQ(entryOf(document, "study-1")["attributes"]["Version"], "14.159.1");
  EXPECT_EQ(entryOf(document, "outcome-1")["attributes"]["CreationTime"], "2013-07-13T13:13:13Z");
}

// The versions a project file holds decide whether it opens and what its save writes: a lower one is
// raised to the library's, a newer minor one is written back as it was, a study a newer library wrote
// keeps its version, and a project of a newer major version does not open, its file left as it was.
TEST_F(ProjectSavingTest, StoredVersionsAreRaisedKeptOrRefused) {
  struct Case {
    const char* project;  // the stored versions
    const char* study;
    bool opens;
    const char* savedProject;  // what the save of one that opens writes
    const char* savedStudy;
  };
  const Case cases[] = {
      {"14.158.0", "15.0.0", true, "14.159.1", "15.0.0"},
      {"15.0.0", "15.0.0", false, nullptr, nullptr},
      {"14.160.2", "15.0.0", true, "14.160.2", "15.0.0"},
  };
  DeterministicModeScope deterministic(true);
  StudyTree tree;
  ASSERT_TRUE(tree.project.saveProject((temp_ / "new").string(), messages_, StorageMode::SingleFile, nullptr))
      << errorsOf(messages_);
  const Json::Value saved = readProjectFile(temp_ / "new");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("project ") + c.project + ", study " + c.study);
    Json::Value document = saved;
    entryOf(document, "proj-1")["attributes"]["Version"] = c.project;
    entryOf(document, "study-1")["attributes"]["Version"] = c.study;
    const fs::path stored = temp_ / c.project;
    orvtest::writeFile(stored / "project.json", document.toStyledString());
    const std::string storedText = orvtest::readFile(stored / "project.json");
    ProjectSimulation project;
    TrevalonMessages messages;
    ASSERT_EQ(open(project, stored, messages), c.opens) << errorsOf(messages);
    if (!c.opens) {
      ASSERT_FALSE(messages.errors().empty());
      EXPECT_EQ(messages.errors().front().code(), MessageCode::HigherVersion);
      EXPECT_EQ(orvtest::readFile(stored / "project.json"), storedText);
      continue;
    }
    EXPECT_EQ(project.getVersion().getText(), c.project);
    const fs::path out = temp_ / (std::string(c.project) + "-saved");
    ASSERT_TRUE(project.saveProject(out.string(), messages, StorageMode::SingleFile, nullptr))
        << errorsOf(messages);
    EXPECT_EQ(project.getVersion().getText(), c.savedProject);
    Json::Value written = readProjectFile(out);
    EXPECT_EQ(entryOf(written, "proj-1")["attributes"]["Version"], c.savedProject);
    EXPECT_EQ(entryOf(written, "study-1")["attributes"]["Version"], c.savedStudy);
  }
}

}  // namespace
