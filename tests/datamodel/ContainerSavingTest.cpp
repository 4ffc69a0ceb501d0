// The save side of object pointers and value arrays in a project folder: a replaced pointee's files
// go only after the save, the same pointee set again keeps them, an emptied pointer takes its link
// out, and a save elsewhere leaves the old folder alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/TrevalonMessages.h"
#include "tests/datamodel/LoadingTestClasses.h"
#include "tests/datamodel/MessagesTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;

namespace {

using orvtest::errorsOf;

class PointerSavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto first = std::make_shared<GeometryIdealizationBase>();
    ASSERT_TRUE(first->setId("ideal-a"));
    LoadProject project;
    ASSERT_TRUE(project.setId("root-1"));
    project.mName = "pointer";
    project.mIdealization.set(first);
    project.mValues.add(1.5);
    project.mValues.add(2.0);
    ASSERT_TRUE(project.saveProject(folder_.string(), messages_, 0, nullptr)) << errorsOf(messages_);
    ASSERT_TRUE(fs::exists(folder_ / "ideal-a.json"));
  }

  void open(LoadProject& project) {
    ASSERT_TRUE(project.openProject(folder_.string(), messages_, nullptr)) << errorsOf(messages_);
  }

  Json::Value relationships() {
    return readJsonFile((folder_ / "root-1.relationships.json").string()).second;
  }

  orvtest::TempFolder temp_{"pointer"};
  fs::path folder_ = temp_ / "project";
  TrevalonMessages messages_;
};

TEST_F(PointerSavingTest, ValueArrayIsWrittenInline) {
  const std::string text = orvtest::readFile(folder_ / "root-1.json");
  // The array text has its values at three tabs and its bracket at two, whatever the layout.
  EXPECT_NE(text.find("\t\t\t\"Values\" : [\n\t\t\t1.5,\n\t\t\t2.0\n\t\t]"), std::string::npos) << text;
}

TEST_F(PointerSavingTest, ReplacedPointeeFilesGoAfterTheSave) {
  LoadProject project;
  open(project);
  auto second = std::make_shared<GeometryIdealizationBase>();
  ASSERT_TRUE(second->setId("ideal-b"));
  ASSERT_TRUE(project.mIdealization.set(second));
  ASSERT_TRUE(project.saveProject(folder_.string(), messages_, 0, nullptr)) << errorsOf(messages_);
  EXPECT_FALSE(fs::exists(folder_ / "ideal-a.json"));
  EXPECT_TRUE(fs::exists(folder_ / "ideal-b.json"));
  EXPECT_EQ(relationships()["relationships"]["idealization"]["data"]["id"].asString(), "ideal-b");
  LoadProject again;
  open(again);
  ASSERT_TRUE(again.mIdealization.isSet());
  EXPECT_EQ(again.mIdealization.get()->id().str(), "ideal-b");
}

TEST_F(PointerSavingTest, TheSamePointeeSetAgainKeepsItsFiles) {
  LoadProject project;
  open(project);
  GeometryIdealizationBase copy = *project.mIdealization.get();
  ASSERT_TRUE(project.mIdealization.set(std::make_shared<GeometryIdealizationBase>(copy)));
  ASSERT_TRUE(project.saveProject(folder_.string(), messages_, 0, nullptr)) << errorsOf(messages_);
  EXPECT_TRUE(fs::exists(folder_ / "ideal-a.json"));
  LoadProject again;
  open(again);
  EXPECT_TRUE(again.mIdealization.isSet());
}

TEST_F(PointerSavingTest, EmptiedPointerTakesItsLinkOut) {
  LoadProject project;
  open(project);
  ASSERT_TRUE(project.mIdealization.set(nullptr));
  ASSERT_TRUE(project.saveProject(folder_.string(), messages_, 0, nullptr)) << errorsOf(messages_);
  EXPECT_FALSE(fs::exists(folder_ / "ideal-a.json"));
  // The only link went, and with it the relationships file; the next open does not fail.
  EXPECT_FALSE(fs::exists(folder_ / "root-1.relationships.json"));
  LoadProject again;
  open(again);
  EXPECT_FALSE(again.mIdealization.isSet());
}

TEST_F(PointerSavingTest, SaveIntoAnotherFolderLeavesTheOldOneAlone) {
  LoadProject project;
  open(project);
  auto second = std::make_shared<GeometryIdealizationBase>();
  ASSERT_TRUE(second->setId("ideal-b"));
  ASSERT_TRUE(project.mIdealization.set(second));
  ASSERT_TRUE(project.saveProject((temp_ / "other").string(), messages_, 0, nullptr)) << errorsOf(messages_);
  EXPECT_TRUE(fs::exists(folder_ / "ideal-a.json"));
  EXPECT_FALSE(fs::exists(temp_ / "other" / "ideal-a.json"));
  EXPECT_TRUE(fs::exists(temp_ / "other" / "ideal-b.json"));
  EXPECT_NE(project.mIdealization.replacedPointee(), nullptr);  // still queued for its own folder
}

TEST_F(PointerSavingTest, SingleFileSaveNeverDeletesTheProjectFile) {
  LoadProject project;
  open(project);
  const fs::path single = temp_ / "single";
  ASSERT_TRUE(project.saveProject(single.string(), messages_, 1, nullptr)) << errorsOf(messages_);
  LoadProject reopened;
  ASSERT_TRUE(reopened.openProject(single.string(), messages_, nullptr)) << errorsOf(messages_);
  ASSERT_TRUE(reopened.mIdealization.set(nullptr));
  ASSERT_TRUE(reopened.saveProject(single.string(), messages_, 1, nullptr)) << errorsOf(messages_);
  EXPECT_TRUE(fs::exists(single / "project.json"));
  LoadProject last;
  ASSERT_TRUE(last.openProject(single.string(), messages_, nullptr)) << errorsOf(messages_);
  EXPECT_FALSE(last.mIdealization.isSet());
}

}  // namespace
