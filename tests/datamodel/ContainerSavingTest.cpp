// The save side of object pointers, object arrays and value arrays in a project folder: a replaced
// pointee's files go only after the save, the same pointee set again keeps them, an emptied or never
// set pointer takes an earlier save's link out while a deferred one keeps it, a list keeps its
// deferred elements in every layout and folder, a save elsewhere leaves the old folder alone, an
// element held by two arrays is committed once, and a refused save puts every state back.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/geometry/Box.h"
#include "datamodel/schema/geometry/ConvergenceTable.h"
#include "datamodel/schema/geometry/Sphere.h"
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

// A root whose pointer was never set, saved over a folder whose earlier save set it: the folder opens
// with the pointer empty, as it was saved.
TEST_F(PointerSavingTest, AnEmptyPointerLeavesNoLinkOfAnEarlierSave) {
  LoadProject fresh;
  ASSERT_TRUE(fresh.setId("root-1"));
  fresh.mName = "fresh";
  ASSERT_TRUE(fresh.saveProject(folder_.string(), messages_, StorageMode::Separated, nullptr))
      << errorsOf(messages_);
  LoadProject again;
  open(again);
  EXPECT_EQ(again.mName, "fresh");
  EXPECT_FALSE(again.mIdealization.isSet());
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

// A load that leaves spheres unloaded.
LoadOptions spheresDeferred() {
  LoadOptions deferring;
  deferring.loadMode = LoadMode::DeferElements;
  deferring.deferredClasses = {&typeid(Sphere)};
  return deferring;
}

// A list of [box, sphere, sphere] and a pointer to a sphere, opened with spheres deferred: the list
// holds the box, the pointer nothing. Only the name is changed; whatever the layouts and the folder,
// the saved folder opens with every deferred element and the pointee in their places, each with its
// own data and that of what it holds.
TEST(DeferredSavingTest, ASaveKeepsEveryDeferredElementAndPointee) {
  struct Case {
    const char* what;
    int32_t stored;
    int32_t saved;
    bool sameFolder;
  };
  const Case cases[] = {
      {"separated, same folder", StorageMode::Separated, StorageMode::Separated, true},
      {"separated, another folder", StorageMode::Separated, StorageMode::Separated, false},
      {"single file, same folder", StorageMode::SingleFile, StorageMode::SingleFile, true},
      {"separated saved as one file", StorageMode::Separated, StorageMode::SingleFile, true},
      {"single file saved separated", StorageMode::SingleFile, StorageMode::Separated, false},
  };
  auto sphere = [](const char* id, double radius) {
    auto made = std::make_shared<Sphere>();
    EXPECT_TRUE(made->setId(id));
    made->setRadius(radius);
    made->getCenter().setX(radius * 10);
    return made;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::TempFolder temp("deferred");
    const fs::path folder = temp / "project";
    TrevalonMessages messages;
    {
      LoadProject built;
      ASSERT_TRUE(built.setId("root-1"));
      built.mName = "built";
      auto box = std::make_shared<Box>();
      ASSERT_TRUE(box->setId("box-1"));
      ASSERT_EQ(built.mShapes.add(box), 0);
      ASSERT_EQ(built.mShapes.add(sphere("sph-1", 1.0)), 1);
      ASSERT_EQ(built.mShapes.add(sphere("sph-2", 2.0)), 2);
      ASSERT_TRUE(built.mIdealization.set(sphere("sph-3", 3.0)));
      ASSERT_TRUE(built.saveProject(folder.string(), messages, c.stored, nullptr)) << errorsOf(messages);
    }
    LoadProject project;
    const LoadOptions deferring = spheresDeferred();
    ASSERT_TRUE(project.openProject(folder.string(), messages, &deferring)) << errorsOf(messages);
    ASSERT_EQ(project.mShapes.size(), 1u);
    ASSERT_EQ(project.mShapes.unloadedIds().size(), 2u);
    ASSERT_FALSE(project.mIdealization.isSet());
    project.mName = "renamed";
    project.markModified();
    const fs::path target = c.sameFolder ? folder : temp / "other";
    ASSERT_TRUE(project.saveProject(target.string(), messages, c.saved, nullptr)) << errorsOf(messages);

    LoadProject reopened;
    ASSERT_TRUE(reopened.openProject(target.string(), messages, nullptr)) << errorsOf(messages);
    EXPECT_EQ(reopened.mName, "renamed");
    std::vector<std::string> ids;
    for (const auto& shape : reopened.mShapes) ids.push_back(shape->id().str());
    EXPECT_EQ(ids, (std::vector<std::string>{"box-1", "sph-1", "sph-2"}));
    ASSERT_EQ(ids.size(), 3u);
    auto* second = dynamic_cast<Sphere*>(reopened.mShapes.at(2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getRadius(), 2.0);
    EXPECT_EQ(second->getCenter().getX(), 20.0);
    auto* pointee = dynamic_cast<Sphere*>(reopened.mIdealization.get());
    ASSERT_NE(pointee, nullptr);
    EXPECT_EQ(pointee->id().str(), "sph-3");
    EXPECT_EQ(pointee->getCenter().getX(), 30.0);
  }
}

// The ids of the entries a folder holds: the "data" entries of "project.json", or the object files
// of a separated folder ("<id>.json"), in name order.
std::vector<std::string> storedIds(const fs::path& folder, int32_t layout) {
  std::vector<std::string> ids;
  if (layout == StorageMode::SingleFile) {
    for (const Json::Value& entry : readJsonFile((folder / "project.json").string()).second["data"])
      ids.push_back(entry["id"].asString());
  } else {
    for (const auto& file : fs::directory_iterator(folder)) {
      const std::string name = file.path().filename().string();
      if (name.find(".relationships.") == std::string::npos && file.path().extension() == ".json")
        ids.push_back(file.path().stem().string());
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A list of [sphere, box] opened with spheres deferred holds the sphere by its id alone: a new sphere
// of that id is refused as one of a loaded element's id is, and a save keeps both stored elements as
// they were, with nothing else left in the folder.
TEST(DeferredSavingTest, AnElementWithADeferredElementsIdIsRefused) {
  for (const int32_t layout : {StorageMode::Separated, StorageMode::SingleFile}) {
    SCOPED_TRACE(layout == StorageMode::Separated ? "separated" : "single file");
    orvtest::TempFolder temp("deferred-id");
    const fs::path folder = temp / "project";
    TrevalonMessages messages;
    auto sphere = [](double radius) {
      auto made = std::make_shared<Sphere>();
      EXPECT_TRUE(made->setId("sphere-1"));
      made->setRadius(radius);
      made->getCenter().setX(radius);
      return made;
    };
    {
      LoadProject built;
      ASSERT_TRUE(built.setId("root-1"));
      auto box = std::make_shared<Box>();
      ASSERT_TRUE(box->setId("box-1"));
      ASSERT_EQ(built.mShapes.add(sphere(1.5)), 0);
      ASSERT_EQ(built.mShapes.add(box), 1);
      ASSERT_TRUE(built.saveProject(folder.string(), messages, layout, nullptr)) << errorsOf(messages);
    }
    const std::vector<std::string> stored = storedIds(folder, layout);

    LoadProject project;
    const LoadOptions deferring = spheresDeferred();
    ASSERT_TRUE(project.openProject(folder.string(), messages, &deferring)) << errorsOf(messages);
    ASSERT_EQ(project.mShapes.size(), 1u);
    ASSERT_EQ(project.mShapes.unloadedIds().size(), 1u);
    EXPECT_EQ(project.mShapes.add(sphere(9.0)), -1);
    auto otherBox = std::make_shared<Box>();
    ASSERT_TRUE(otherBox->setId("box-1"));
    EXPECT_EQ(project.mShapes.add(otherBox), -1);
    EXPECT_EQ(project.mShapes.size(), 1u);
    LoadProject copy(project);  // its list shares the deferred ids
    EXPECT_EQ(copy.mShapes.add(sphere(9.0)), -1);
    EXPECT_TRUE(project.saveProject(folder.string(), messages, layout, nullptr)) << errorsOf(messages);

    LoadProject reopened;
    ASSERT_TRUE(reopened.openProject(folder.string(), messages, nullptr)) << errorsOf(messages);
    std::vector<std::string> ids;
    for (const auto& shape : reopened.mShapes) ids.push_back(shape->id().str());
    EXPECT_EQ(ids, (std::vector<std::string>{"sphere-1", "box-1"}));
    auto* kept = reopened.mShapes.empty() ? nullptr : dynamic_cast<Sphere*>(reopened.mShapes.at(0));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getRadius(), 1.5);
    EXPECT_EQ(kept->getCenter().getX(), 1.5);
    EXPECT_EQ(storedIds(folder, layout), stored);
  }
}

// Every JSON file of folder parses with repeated keys refused: no member was written twice.
void expectNoKeyTwice(const fs::path& folder) {
  Json::CharReaderBuilder builder;
  builder["rejectDupKeys"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    const std::string text = orvtest::readFile(entry.path());
    Json::Value root;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors))
        << entry.path() << ": " << errors;
  }
}

// An application stored under a class this version does not know is loaded as its base with its
// items; an item renamed in memory is saved as renamed, once, in either layout, and the application
// keeps its stored class.
TEST(UnknownClassSavingTest, AnEditedChildOfAnUnknownClassIsSavedOnceAsEdited) {
  for (int32_t stored : {StorageMode::Separated, StorageMode::SingleFile}) {
    SCOPED_TRACE(stored);
    orvtest::TempFolder temp("unknown-child");
    const fs::path folder = temp / "project";
    TrevalonMessages messages;
    {
      LoadProject built;
      ASSERT_TRUE(built.setId("root-1"));
      auto application = std::make_shared<ApplicationData>();
      ASSERT_TRUE(application->setId("app-1"));
      for (const char* id : {"item-0", "item-1"}) {
        auto item = std::make_shared<ApplicationDataItem>();
        ASSERT_TRUE(item->setId(id));
        item->setName(std::string("old ") + id);
        ASSERT_GE(application->getData().add(item), 0);
      }
      ASSERT_EQ(built.mApplications.add(application), 0);
      ASSERT_TRUE(built.saveProject(folder.string(), messages, stored, nullptr)) << errorsOf(messages);
    }
    // A later version's class in place of the application's.
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::string text = orvtest::readFile(entry.path());
      for (size_t at = text.find("\"ApplicationData\""); at != std::string::npos;
           at = text.find("\"ApplicationData\"", at)) {
        text.replace(at, 17, "\"FutureApplicationData\"");
      }
      orvtest::writeFile(entry.path(), text);
    }
    LoadProject project;
    ASSERT_TRUE(project.openProject(folder.string(), messages, nullptr)) << errorsOf(messages);
    ASSERT_TRUE(messages.contains(MessageCode::FutureObjectLoaded));
    ASSERT_EQ(project.mApplications.size(), 1u);
    ASSERT_EQ(project.mApplications.at(0)->getData().size(), 2u);
    project.mApplications.at(0)->getData().at(0)->setName("renamed");
    for (int32_t saved : {StorageMode::Separated, StorageMode::SingleFile}) {
      SCOPED_TRACE(saved);
      const fs::path target = temp / ("saved" + std::to_string(saved));
      ASSERT_TRUE(project.saveProject(target.string(), messages, saved, nullptr)) << errorsOf(messages);
      expectNoKeyTwice(target);
      if (saved == StorageMode::SingleFile) {
        const Json::Value document = readJsonFile((target / "project.json").string()).second;
        size_t entries = 0;
        for (const Json::Value& entry : document["data"])
          entries += entry["id"].asString() == "item-0" ? 1 : 0;
        EXPECT_EQ(entries, 1u);
      }
      LoadProject reopened;
      ASSERT_TRUE(reopened.openProject(target.string(), messages, nullptr)) << errorsOf(messages);
      ASSERT_EQ(reopened.mApplications.size(), 1u);
      EXPECT_EQ(reopened.mApplications.at(0)->typeName(), "FutureApplicationData");
      const auto& items = reopened.mApplications.at(0)->getData();
      ASSERT_EQ(items.size(), 2u);
      EXPECT_EQ(items.at(0)->getName(), "renamed");
      EXPECT_EQ(items.at(1)->getName(), "old item-1");
    }
  }
}

}  // namespace
