// The save side of object pointers, object arrays and value arrays in a project folder: a replaced
// pointee's files go only after the save, the same pointee set again keeps them, an emptied pointer
// takes its link out while a deferred one keeps it, a save elsewhere leaves the old folder alone, an
// element held by two arrays is committed once, and a refused save puts every state back.
#include <gtest/gtest.h>

#include <filesystem>
#include <typeinfo>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/geometry/ConvergenceTable.h"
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
    ASSERT_TRUE(project.saveProject(folder_.string(), messages_, StorageMode::Separated, nullptr))
        << errorsOf(messages_);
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
  ASSERT_TRUE(project.saveProject(folder_.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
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
  ASSERT_TRUE(project.saveProject(folder_.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  EXPECT_TRUE(fs::exists(folder_ / "ideal-a.json"));
  LoadProject again;
  open(again);
  EXPECT_TRUE(again.mIdealization.isSet());
}

TEST_F(PointerSavingTest, EmptiedPointerTakesItsLinkOut) {
  LoadProject project;
  open(project);
  ASSERT_TRUE(project.mIdealization.set(nullptr));
  ASSERT_TRUE(project.saveProject(folder_.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  EXPECT_FALSE(fs::exists(folder_ / "ideal-a.json"));
  // The only link went, and with it the relationships file; the next open does not fail.
  EXPECT_FALSE(fs::exists(folder_ / "root-1.relationships.json"));
  LoadProject again;
  open(again);
  EXPECT_FALSE(again.mIdealization.isSet());
}

TEST_F(PointerSavingTest, DeferredPointerKeepsItsLinkThroughASave) {
  LoadProject project;
  LoadOptions deferring;
  deferring.loadMode = LoadMode::DeferElements;
  deferring.deferredClasses = {&typeid(GeometryIdealizationBase)};
  ASSERT_TRUE(project.openProject(folder_.string(), messages_, &deferring)) << errorsOf(messages_);
  ASSERT_FALSE(project.mIdealization.isSet());
  ASSERT_EQ(project.mIdealization.pointeeId().str(), "ideal-a");
  project.mName = "renamed";
  project.markModified();
  ASSERT_TRUE(project.saveProject(folder_.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  EXPECT_TRUE(fs::exists(folder_ / "ideal-a.json"));
  EXPECT_EQ(relationships()["relationships"]["idealization"]["data"]["id"].asString(), "ideal-a");
  LoadProject again;
  open(again);
  EXPECT_EQ(again.mName, "renamed");
  ASSERT_TRUE(again.mIdealization.isSet());
  EXPECT_EQ(again.mIdealization.get()->id().str(), "ideal-a");
}

TEST_F(PointerSavingTest, SaveIntoAnotherFolderLeavesTheOldOneAlone) {
  LoadProject project;
  open(project);
  auto second = std::make_shared<GeometryIdealizationBase>();
  ASSERT_TRUE(second->setId("ideal-b"));
  ASSERT_TRUE(project.mIdealization.set(second));
  ASSERT_TRUE(project.saveProject((temp_ / "other").string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  EXPECT_TRUE(fs::exists(folder_ / "ideal-a.json"));
  EXPECT_FALSE(fs::exists(temp_ / "other" / "ideal-a.json"));
  EXPECT_TRUE(fs::exists(temp_ / "other" / "ideal-b.json"));
  EXPECT_NE(project.mIdealization.replacedPointee(), nullptr);  // still queued for its own folder
}

TEST_F(PointerSavingTest, SingleFileSaveNeverDeletesTheProjectFile) {
  LoadProject project;
  open(project);
  const fs::path single = temp_ / "single";
  ASSERT_TRUE(project.saveProject(single.string(), messages_, StorageMode::SingleFile, nullptr))
      << errorsOf(messages_);
  LoadProject reopened;
  ASSERT_TRUE(reopened.openProject(single.string(), messages_, nullptr)) << errorsOf(messages_);
  ASSERT_TRUE(reopened.mIdealization.set(nullptr));
  ASSERT_TRUE(reopened.saveProject(single.string(), messages_, StorageMode::SingleFile, nullptr))
      << errorsOf(messages_);
  EXPECT_TRUE(fs::exists(single / "project.json"));
  LoadProject last;
  ASSERT_TRUE(last.openProject(single.string(), messages_, nullptr)) << errorsOf(messages_);
  EXPECT_FALSE(last.mIdealization.isSet());
}

// A root with two lists of application data, so that one element can sit in both.
class TwinProject : public TrevalonUniqueObject {
 public:
  TwinProject() : TrevalonUniqueObject("TwinProject") {}
  std::string typeName() const override { return "TwinProject"; }
  std::shared_ptr<TrevalonObject> clone() const override { return std::make_shared<TwinProject>(*this); }
  PropertyTableEntry propertyTable() const override { return staticPropertyTable(); }
  static PropertyTableEntry staticPropertyTable() {
    static constexpr PropertyDescriptor table[] = {
        makeProperty<&TwinProject::mFirst>("First"),
        makeProperty<&TwinProject::mSecond>("Second"),
        endProperty(),
    };
    return {table, &TrevalonUniqueObject::staticPropertyTable};
  }

  TrevalonObjectsArray<ApplicationData> mFirst;
  TrevalonObjectsArray<ApplicationData> mSecond;
};

// One application with three new items, held by both lists of a new root.
class SharedElementSavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(project_.setId("root-1"));
    ASSERT_TRUE(shared_->setId("app-1"));
    for (const char* id : {"item-1", "item-2", "item-3"}) {
      auto item = std::make_shared<ApplicationDataItem>();
      ASSERT_TRUE(item->setId(id));
      ASSERT_GE(shared_->getData().add(item), 0);
    }
    ASSERT_EQ(project_.mFirst.add(shared_), 0);
    ASSERT_EQ(project_.mSecond.add(shared_), 0);
  }

  // Both lists of the folder's root hold app-1 with exactly these items.
  void expectReopenedItems(const fs::path& folder, const std::vector<std::string>& ids) {
    TwinProject reopened;
    ASSERT_TRUE(reopened.openProject(folder.string(), messages_, nullptr)) << errorsOf(messages_);
    for (const TrevalonObjectsArray<ApplicationData>* list : {&reopened.mFirst, &reopened.mSecond}) {
      ASSERT_EQ(list->size(), 1u);
      std::vector<std::string> held;
      for (const auto& item : list->at(0)->getData()) held.push_back(item->id().str());
      EXPECT_EQ(held, ids);
    }
  }

  orvtest::TempFolder temp_{"shared"};
  TwinProject project_;
  std::shared_ptr<ApplicationData> shared_ = std::make_shared<ApplicationData>();
  TrevalonMessages messages_;
};

TEST_F(SharedElementSavingTest, AddedItemsAreCommittedOnceInBothLayouts) {
  for (int32_t mode : {StorageMode::Separated, StorageMode::SingleFile}) {
    SCOPED_TRACE(mode);
    const fs::path folder = temp_ / ("mode" + std::to_string(mode));
    ASSERT_TRUE(project_.saveProject(folder.string(), messages_, mode, nullptr)) << errorsOf(messages_);
    EXPECT_TRUE(shared_->getData().addedElements().empty());
    expectReopenedItems(folder, {"item-1", "item-2", "item-3"});
  }
}

TEST_F(SharedElementSavingTest, ARemovalIsCommittedOnce) {
  const fs::path folder = temp_ / "project";
  ASSERT_TRUE(project_.saveProject(folder.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  ASSERT_TRUE(shared_->getData().removeAt(0, FileCleanupOptions{}));
  ASSERT_TRUE(project_.saveProject(folder.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  EXPECT_TRUE(shared_->getData().removals().empty());
  EXPECT_FALSE(fs::exists(folder / "item-1.json"));
  expectReopenedItems(folder, {"item-2", "item-3"});
}

// A table opened partly loaded refuses to be saved, and it and its value arrays are partly loaded
// still afterwards, although the arrays were saved before the refusal.
TEST(RefusedSaveTest, EveryStateIsPutBack) {
  orvtest::TempFolder temp("refused");
  const fs::path folder = temp / "table";
  TrevalonMessages messages;
  ConvergenceTable table;
  ASSERT_TRUE(table.setId("table-1"));
  ASSERT_TRUE(table.addRow({1.0, 2.0}));
  ASSERT_TRUE(table.saveProject(folder.string(), messages, StorageMode::Separated, nullptr))
      << errorsOf(messages);

  ConvergenceTable partly;
  LoadOptions options;
  options.loadMode = LoadMode::Partly;
  ASSERT_TRUE(partly.openProject(folder.string(), messages, &options)) << errorsOf(messages);
  ASSERT_EQ(partly.getData().state(), PartiallyLoaded);
  const std::string before = orvtest::readFile(folder / "table-1.json");
  EXPECT_FALSE(partly.saveProject(folder.string(), messages, StorageMode::Separated, nullptr));
  ASSERT_FALSE(messages.errors().empty());
  EXPECT_EQ(messages.errors().back().code(), MessageCode::NotFullyLoaded);
  EXPECT_EQ(partly.state(), PartiallyLoaded);
  EXPECT_EQ(partly.getColumns().state(), PartiallyLoaded);
  EXPECT_EQ(partly.getData().state(), PartiallyLoaded);
  EXPECT_EQ(orvtest::readFile(folder / "table-1.json"), before);
}

}  // namespace
