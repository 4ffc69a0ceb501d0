// An object array refuses a second element with an Id it holds, judged by the Ids its elements have
// at that moment. Ids can change while the elements are held, by every path that writes an Id; the
// array must then answer from the changed Ids, not from those the elements had when they came in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/persistence/TrevalonObjectsArray.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "tests/datamodel/LoadingTestClasses.h"

using namespace TrevalonDataModel;

namespace {

using Array = TrevalonObjectsArray<ApplicationData>;
using Elements = std::vector<std::shared_ptr<ApplicationData>>;

std::shared_ptr<ApplicationData> element(const std::string& id) {
  auto made = std::make_shared<ApplicationData>();
  EXPECT_TRUE(made->setId(id));
  return made;
}

// Whether the array takes a new element of that id (and so does not hold it).
bool takes(Array& array, const std::string& id) { return array.add(element(id)) >= 0; }

// An entry reading an application data of that id.
TrevalonJson entryOf(const std::string& id) {
  Json::Value entry;
  entry["type"] = "ApplicationData";
  entry["id"] = id;
  return TrevalonJson(entry);
}

struct IdChangeCase {
  const char* what;
  // Changes the Id of the first of the held elements "a" and "b" to "c" (or moves it away).
  std::function<void(Array& array, Elements& held)> change;
  std::vector<std::pair<const char*, bool>> taken;  // id, whether add takes it afterwards
};

TEST(ObjectArrayIdsTest, AHeldElementsChangedIdIsJudgedByItsNewValue) {
  const IdChangeCase cases[] = {
      {"setId",
       [](Array&, Elements& held) { ASSERT_TRUE(held[0]->setId("c")); },
       {{"a", true}, {"b", false}, {"c", false}}},
      {"the Id reference",
       [](Array&, Elements& held) { ASSERT_TRUE(held[0]->id().assign("c")); },
       {{"a", true}, {"b", false}, {"c", false}}},
      {"an Id assigned over it",
       [](Array&, Elements& held) { held[0]->id() = element("c")->id(); },
       {{"a", true}, {"c", false}}},
      {"an object assigned over the element",
       [](Array&, Elements& held) { *held[0] = *element("c"); },
       {{"a", true}, {"c", false}}},
      {"a load of the held element",
       [](Array&, Elements& held) {
         TrevalonCache cache("/p", StorageMode::SingleFile);
         TrevalonMessages messages;
         ASSERT_EQ(held[0]->load(cache, entryOf("c"), messages, nullptr), MessageCode::Ok);
       },
       {{"a", true}, {"c", false}}},
      {"its Id moved away",
       [](Array&, Elements& held) { TrevalonUniqueId taken(std::move(held[0]->id())); },
       {{"a", true}, {"b", false}}},
      {"the second element taking the first one's Id",
       [](Array&, Elements& held) { ASSERT_TRUE(held[1]->setId("a")); },
       {{"a", false}, {"b", true}}},
      {"its Id changed, then removed",
       [](Array& array, Elements& held) {
         ASSERT_TRUE(held[0]->setId("c"));
         ASSERT_TRUE(array.removeAt(0, FileCleanupOptions{}));
       },
       {{"a", true}, {"b", false}, {"c", true}}},
  };
  for (const IdChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Array array;
    Elements held{element("a"), element("b")};
    for (const auto& e : held) ASSERT_GE(array.add(e), 0);
    // The array has answered for the Ids once before they change.
    ASSERT_TRUE(array.containsId(held[0].get()));
    c.change(array, held);
    for (const auto& [id, expected] : c.taken) EXPECT_EQ(takes(array, id), expected) << id;
  }
}

TEST(ObjectArrayIdsTest, RemovalsAndSharedIdsCountEachHeldElement) {
  Array array;
  auto a = element("a");
  auto b = element("b");
  ASSERT_EQ(array.add(a), 0);
  ASSERT_EQ(array.add(b), 1);
  ASSERT_TRUE(b->setId("a"));  // two held elements now share one Id
  ASSERT_TRUE(array.removeAt(0, FileCleanupOptions{}));
  EXPECT_FALSE(takes(array, "a"));  // b still holds it
  ASSERT_TRUE(array.removeAt(0, FileCleanupOptions{}));
  EXPECT_TRUE(array.empty());

  // A removed element comes back, at the end.
  ASSERT_EQ(array.add(a), 0);
  EXPECT_EQ(array.add(a), -1);
  ASSERT_TRUE(array.removeAt(0, FileCleanupOptions{}));
  EXPECT_EQ(array.add(a), 0);
  EXPECT_EQ(array.at(0), a.get());
}

TEST(ObjectArrayIdsTest, ArraysSharingAnElementBothSeeItsNewId) {
  Array first;
  Array second;
  auto shared = element("a");
  ASSERT_EQ(first.add(shared), 0);
  ASSERT_EQ(second.add(shared), 0);
  Array copy = first;  // shares the element too
  ASSERT_TRUE(shared->setId("c"));
  for (Array* array : {&first, &second, &copy}) {
    EXPECT_FALSE(takes(*array, "c"));
    EXPECT_TRUE(takes(*array, "a"));
  }
}

// The loaders skip a link or an inline entry whose Id is held, by the Ids held at that moment.
TEST(ObjectArrayIdsTest, LoadersSkipOnlyIdsHeldNow) {
  TrevalonCache cache("/p", StorageMode::SingleFile);
  Json::Value owner;
  for (const char* id : {"a", "c", "c"}) {
    Json::Value link;
    link["type"] = "ApplicationData";
    link["id"] = id;
    owner["relationships"]["applications"]["data"].append(link);
  }
  cache.setObjectJson("owner", owner);
  for (const char* id : {"a", "c"}) cache.setObjectJson(id, entryOf(id).value());

  Array array;
  auto held = element("a");
  ASSERT_EQ(array.add(held), 0);
  ASSERT_TRUE(array.containsId(held.get()));
  ASSERT_TRUE(held->setId("c"));
  TrevalonMessages messages;
  ASSERT_EQ(
      array.loadRelationships(cache, LoadProject::staticPropertyTable().table[2], "owner", messages, nullptr),
      MessageCode::Ok);
  // "a" is free again and loads; both links "c" name the held element and are skipped.
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array.at(0), held.get());
  EXPECT_EQ(array.at(1)->id().str(), "a");

  ASSERT_TRUE(array.at(1)->id().assign("d"));
  Json::Value entries(Json::arrayValue);
  for (const char* id : {"a", "d", "a"}) entries.append(entryOf(id).value());
  ASSERT_EQ(array.load(cache, TrevalonJson(entries), messages, nullptr), MessageCode::Ok);
  ASSERT_EQ(array.size(), 3u);
  EXPECT_EQ(array.at(2)->id().str(), "a");
}

}  // namespace
