// Reading objects' entries from project folders: the cache's two lookups agree on an entry whichever
// comes first, a per-object file read with its relationships file, the flattening of a project into
// one document, and the member-name migrations.
#include <gtest/gtest.h>
#include <json/value.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/persistence/MemberNameMigrations.h"
#include "datamodel/persistence/ProjectFlattening.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "tests/datamodel/JsonTestSupport.h"
#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

namespace fs = std::filesystem;
using orvtest::parseJson;
using orvtest::TempFolder;
using orvtest::writeFile;

std::string fixture(const std::string& name) {
  return std::string(ORV_FIXTURES_DIR) + "/datamodel/loading/" + name;
}

std::unique_ptr<TrevalonCache> separatedCache(const std::string& folder, bool mergeSideFiles) {
  std::vector<std::string> ids;
  TrevalonCacheResult result = TrevalonCache::create(folder, "loadproject", ids, "", mergeSideFiles);
  EXPECT_EQ(result.first.code(), MessageCode::Ok) << result.first.text();
  return std::move(result.second);
}

// The ids linked under "applications" of a relationships object.
std::vector<std::string> applicationIds(const Json::Value& relationships) {
  std::vector<std::string> ids;
  for (const Json::Value& link : relationships["applications"]["data"]) ids.push_back(link["id"].asString());
  return ids;
}

// The fixture's root has one link in its relationships file and one more in a side file.
TEST(EntryReadingTest, BothLookupsMergeTheSideFilesWhicheverComesFirst) {
  const std::vector<std::string> both{"app-1", "app-2"};
  for (bool relationshipsFirst : {true, false}) {
    SCOPED_TRACE(relationshipsFirst ? "relationships first" : "entry first");
    std::unique_ptr<TrevalonCache> cache = separatedCache(fixture("separated"), true);
    ASSERT_NE(cache, nullptr);
    TrevalonJson entry;
    Json::Value relationships;
    if (relationshipsFirst) {
      relationships = cache->getRelationships("root-1").value();
      ASSERT_EQ(cache->getObjectJson("root-1", entry), MessageCode::Ok);
    } else {
      ASSERT_EQ(cache->getObjectJson("root-1", entry), MessageCode::Ok);
      relationships = cache->getRelationships("root-1").value();
    }
    EXPECT_EQ(applicationIds(relationships), both);
    EXPECT_EQ(applicationIds(entry.value()["relationships"]), both);
  }
  // Without merging, the side file adds nothing to either.
  std::unique_ptr<TrevalonCache> plain = separatedCache(fixture("separated"), false);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(applicationIds(plain->getRelationships("root-1").value()), std::vector<std::string>{"app-1"});
}

// An entry whose relationships file does not read is not cached by the relationships lookup, so the
// entry lookup that follows reports the fault rather than an entry without its links.
TEST(EntryReadingTest, AnUnreadableRelationshipsFileFailsBothLookupsInEitherOrder) {
  TempFolder folder("lookups");
  writeFile(folder / "root-1.json",
            R"({"data": [{"type": "LoadProject", "id": "root-1", "attributes": {}}]})");
  writeFile(folder / "root-1.relationships.json", R"({"relationships": )");
  // No folder scan, which would stop at the malformed file.
  TrevalonCache cache(folder.path().string(), StorageMode::Separated);
  EXPECT_TRUE(cache.getRelationships("root-1").value().isNull());
  TrevalonJson entry;
  EXPECT_EQ(cache.getObjectJson("root-1", entry), MessageCode::ReadingJson);
  EXPECT_TRUE(cache.getRelationships("root-1").value().isNull());
}

// The folder scan parses every object file, and the load takes those documents instead of reading
// the files again; every lookup, a repeated one after a failure included, must give what a cache
// that reads the files itself gives.
TEST(EntryReadingTest, AScannedFolderAnswersEveryLookupAsTheFilesDo) {
  TempFolder folder("scanned");
  auto entryOf = [](const std::string& id) {
    return R"({"data": [{"type": "ApplicationData", "id": ")" + id + R"(", "attributes": {"Name": "N"}}]})";
  };
  auto linksTo = [](const std::string& id) {
    return R"({"relationships": {"data": {"data": [{"type": "ApplicationDataItem", "id": ")" + id +
           R"("}]}}})";
  };
  writeFile(folder / "a.json", entryOf("a"));
  writeFile(folder / "a.relationships.json", linksTo("i-1"));
  writeFile(folder / "a.relationships.i-2.json", linksTo("i-2"));
  writeFile(folder / "a-2.json", entryOf("a-2"));
  writeFile(folder / "a-2.relationships.i-3.json", linksTo("i-3"));
  writeFile(folder / "b.json", entryOf("not-b"));  // names another object
  writeFile(folder / "c.json", entryOf("c"));
  writeFile(folder / "c.relationships.JSON", linksTo("i-4"));  // not the name the load reads
  writeFile(folder / "e.json", R"({"data": []})");

  struct Answer {
    int32_t code;
    Json::Value entry;
    Json::Value relationships;
    bool sideFiles;
  };
  auto ask = [](TrevalonCache& cache, const std::string& id) {
    Answer answer;
    TrevalonJson entry;
    answer.code = cache.getObjectJson(id, entry);
    answer.entry = entry.value();
    answer.relationships = cache.getRelationships(id).value();
    answer.sideFiles = cache.hasSideFilesFor(id);
    return answer;
  };
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "side files merged" : "side files not merged");
    std::vector<std::string> ids;
    TrevalonCacheResult scanned =
        TrevalonCache::create(folder.path().string(), "applicationdata", ids, "", merge);
    // A given id takes the folder without the scan: every entry is read from its files.
    std::vector<std::string> given;
    TrevalonCacheResult reading =
        TrevalonCache::create(folder.path().string(), "applicationdata", given, "a", merge);
    ASSERT_NE(scanned.second, nullptr) << scanned.first.text();
    ASSERT_NE(reading.second, nullptr) << reading.first.text();
    for (const char* id : {"a", "a-2", "b", "c", "e", "missing"}) {
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(std::string(id) + (round == 0 ? ", first lookup" : ", second lookup"));
        const Answer expected = ask(*reading.second, id);
        const Answer actual = ask(*scanned.second, id);
        EXPECT_EQ(actual.code, expected.code);
        EXPECT_EQ(actual.entry, expected.entry);
        EXPECT_EQ(actual.relationships, expected.relationships);
        EXPECT_EQ(actual.sideFiles, expected.sideFiles);
      }
    }
    // The answers are the files' own, not merely the same: "a" has its links, and with merging
    // the link of its side file only (not that of "a-2").
    TrevalonJson a;
    ASSERT_EQ(scanned.second->getObjectJson("a", a), MessageCode::Ok);
    EXPECT_EQ(a.value()["relationships"]["data"]["data"].size(), merge ? 2u : 1u);
    TrevalonJson b;
    EXPECT_EQ(scanned.second->getObjectJson("b", b), MessageCode::InconsistentId);
  }
}

TEST(EntryReadingTest, APerObjectFileIsReadWithItsRelationshipsFile) {
  TempFolder folder("entry");
  const std::string entry = R"({"type": "ApplicationData", "id": "a", "attributes": {"Name": "A"},
                                "relationships": {"stale": {"data": []}}})";
  const std::string links = R"({"data": [{"type": "ApplicationDataItem", "id": "i"}]})";
  writeFile(folder / "a.json", "{\"data\": [" + entry + "]}");
  writeFile(folder / "a.relationships.json", R"({"relationships": {"data": )" + links + "}}");
  writeFile(folder / "b.json", "{\"data\": [" + entry + "]}");
  writeFile(folder / "b.relationships.json", "{\"relationships\": ");
  writeFile(folder / "two.json", "{\"data\": [" + entry + ", " + entry + "]}");
  writeFile(folder / "scalar.json", R"({"data": [5]})");
  writeFile(folder / "broken.json", R"({"data": [)");

  Json::Value merged = parseJson(entry);
  merged["relationships"] = parseJson(R"({"data": )" + links + "}");
  EXPECT_EQ(readEntryWithRelationships((folder / "a.json").string()), merged);
  // A relationships file that does not read leaves the entry as it is.
  EXPECT_EQ(readEntryWithRelationships((folder / "b.json").string()), parseJson(entry));
  for (const char* name : {"two.json", "scalar.json", "broken.json", "missing.json"}) {
    EXPECT_TRUE(readEntryWithRelationships((folder / name).string()).isNull()) << name;
  }
}

// The fixture folder: its entries in name order, the root's links from its relationships file and
// its side file.
TEST(EntryReadingTest, FlatteningASeparatedFolderMergesRelationshipsAndSideFiles) {
  TempFolder out("flatten");
  const std::string output = (out / "flat.json").string();
  ASSERT_EQ(flattenProject(fixture("separated"), output), MessageCode::Ok);
  EXPECT_EQ(parseJson(orvtest::readFile(output)), parseJson(R"({"data": [
      {"type": "ApplicationData", "id": "app-1", "attributes": {"Name": "First"}},
      {"type": "ApplicationData", "id": "app-2", "attributes": {"Name": "FromSideFile"}},
      {"type": "LoadProject", "id": "root-1", "attributes": {"Name": "Separated", "Version": "14.159.1"},
       "relationships": {"applications": {"data": [{"type": "ApplicationData", "id": "app-1"},
                                                   {"type": "ApplicationData", "id": "app-2"}]}}}]})"));

  // A folder of the single-file layout has no per-object file.
  const std::string single = (out / "single.json").string();
  ASSERT_EQ(flattenProject(fixture("single_file"), single), MessageCode::Ok);
  EXPECT_EQ(parseJson(orvtest::readFile(single)), parseJson(R"({"data": null})"));
}

// A per-object file opens as a project of its own: the entries of what it reaches, in walk order,
// and nothing of the objects of its folder that it does not reach.
TEST(EntryReadingTest, FlatteningAPerObjectFileGivesWhatItReachesInWalkOrder) {
  TempFolder folder("flatten-object");
  writeFile(folder / "app.json",
            R"({"data": [{"type": "ApplicationData", "id": "app", "attributes": {"Name": "Mesher"}}]})");
  writeFile(folder / "app.relationships.json",
            R"({"relationships": {"data": {"data": [{"type": "ApplicationDataItem", "id": "item-2"}]}}})");
  writeFile(folder / "app.relationships.item-1.json",
            R"({"relationships": {"data": {"data": [{"type": "ApplicationDataItem", "id": "item-1"}]}}})");
  for (const char* id : {"item-1", "item-2", "other"}) {
    writeFile(folder / (std::string(id) + ".json"),
              std::string(R"({"data": [{"type": "ApplicationDataItem", "id": ")") + id +
                  R"(", "attributes": {"Name": "n"}}]})");
  }
  TempFolder out("flatten-out");
  const std::string output = (out / "flat.json").string();
  ASSERT_EQ(flattenProject((folder / "app.json").string(), output), MessageCode::Ok);
  const Json::Value data = parseJson(orvtest::readFile(output))["data"];
  std::vector<std::string> ids;
  for (const Json::Value& entry : data) ids.push_back(entry["id"].asString());
  EXPECT_EQ(ids, (std::vector<std::string>{"app", "item-2", "item-1"}));
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[0u]["relationships"], parseJson(R"({"data": {"data": [
      {"type": "ApplicationDataItem", "id": "item-2"}, {"type": "ApplicationDataItem", "id": "item-1"}]}})"));
}

TEST(EntryReadingTest, FlatteningRefusesWhatIsNoProjectAndWritesNothing) {
  TempFolder folder("flatten-faults");
  const std::string one = R"({"data": [{"type": "ApplicationData", "id": "a", "attributes": {}}]})";
  writeFile(folder / "notes.txt", "x");
  writeFile(folder / "a.relationships.json", R"({"relationships": {}})");
  writeFile(folder / "two.json", R"({"data": [{"type": "ApplicationData", "id": "a"},
                                              {"type": "ApplicationData", "id": "b"}]})");
  writeFile(folder / "untyped.json", R"({"data": [{"id": "a"}]})");
  writeFile(folder / "unknown.json", R"({"data": [{"type": "NoSuchClass", "id": "unknown"}]})");
  writeFile(folder / "badlink.json",
            R"({"data": [{"type": "ApplicationData", "id": "badlink", "attributes": {}}]})");
  writeFile(folder / "badlink.relationships.json",
            R"({"relationships": {"data": {"data": [{"type": "ApplicationDataItem", "id": "../x"}]}}})");
  writeFile(folder / "sides" / "a.json", one);
  writeFile(folder / "sides" / "a.relationships.b.json", R"({"relationships": )");
  writeFile(folder / "good" / "a.json", one);
  struct Case {
    std::string path;
    std::string output;
    int32_t code;
  };
  const std::string output = (folder / "out" / "flat.json").string();
  fs::create_directory(folder / "out");
  const std::vector<Case> cases = {
      {(folder / "missing").string(), output, MessageCode::PathNotFound},
      {(folder / "notes.txt").string(), output, MessageCode::ReadingJson},
      {(folder / "a.relationships.json").string(), output, MessageCode::ReadingJson},
      {(folder / "two.json").string(), output, MessageCode::ReadingJson},
      {(folder / "untyped.json").string(), output, MessageCode::ReadingJson},
      {(folder / "unknown.json").string(), output, MessageCode::ReadingJson},
      // The open's own first error.
      {(folder / "badlink.json").string(), output, MessageCode::InvalidId},
      {(folder / "sides").string(), output, MessageCode::ReadingJson},
      {(folder / "good").string(), (folder / "no" / "such" / "flat.json").string(),
       MessageCode::CannotCreateFile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flattenProject(c.path, c.output), c.code) << c.path;
  }
  EXPECT_TRUE(fs::is_empty(folder / "out"));
  EXPECT_FALSE(fs::exists(folder / "no"));
}

// The lookups by type and by id compare lower-cased texts, whatever way the entry came in: from
// "project.json", from an object file, or set (and set again) by the caller.
TEST(EntryReadingTest, LookupsByTypeAndIdIgnoreCaseAndFollowReplacedEntries) {
  TempFolder folder;
  writeFile(folder.path() / "project.json", R"({"data": [
      {"type": "LoadProject", "id": "Root-1"},
      {"type": "applicationDATA", "id": "app-1"},
      {"type": "ApplicationData", "id": "App-2"},
      {"type": 7, "id": "num-1"},
      {"id": "untyped-1"}]})");
  TrevalonCacheResult single =
      TrevalonCache::createFromProjectFile((folder.path() / "project.json").string());
  ASSERT_EQ(single.first.code(), MessageCode::Ok) << single.first.text();
  TrevalonCache& cache = *single.second;
  EXPECT_EQ(cache.idsByType("APPLICATIONdata"), (std::vector<std::string>{"App-2", "app-1"}));
  EXPECT_EQ(cache.idsByType("7"), std::vector<std::string>{"num-1"});
  EXPECT_EQ(cache.idsByType(""), std::vector<std::string>{"untyped-1"});
  EXPECT_EQ(cache.idsByFirstType({"Project", "loadproject"}), std::vector<std::string>{"Root-1"});
  EXPECT_EQ(cache.typeOf("ROOT-1"), "loadproject");
  EXPECT_EQ(cache.typeOf("app-2"), "applicationdata");
  EXPECT_EQ(cache.typeOf("absent-1"), "");

  // A replaced entry is found by what it says now, and no longer by what it said.
  cache.setObjectJson("app-1", parseJson(R"({"type": "Geometry", "id": "Renamed-1"})"));
  EXPECT_EQ(cache.idsByType("applicationdata"), std::vector<std::string>{"App-2"});
  EXPECT_EQ(cache.idsByType("geometry"), std::vector<std::string>{"app-1"});
  EXPECT_EQ(cache.typeOf("renamed-1"), "geometry");
  cache.setObjectJson("new-1", parseJson(R"({"type": "Material", "id": "NEW-1"})"));
  EXPECT_EQ(cache.typeOf("new-1"), "material");

  // An entry read from its object file.
  std::unique_ptr<TrevalonCache> separated = separatedCache(fixture("separated"), true);
  ASSERT_NE(separated, nullptr);
  TrevalonJson entry;
  ASSERT_EQ(separated->getObjectJson("app-1", entry), MessageCode::Ok);
  EXPECT_EQ(separated->typeOf("APP-1"), "applicationdata");
  EXPECT_EQ(separated->idsByType("ApplicationData"), std::vector<std::string>{"app-1"});
}

TEST(EntryReadingTest, MigrateMemberMovesOneMemberOfItsSection) {
  struct Case {
    const char* name;
    const char* value;
    const char* oldName;
    const char* newName;
    bool moved;
    const char* after;
  };
  const Case cases[] = {
      {"moved", R"({"attributes": {"Old": 1, "Keep": 2}})", "Old", "New", true,
       R"({"attributes": {"New": 1, "Keep": 2}})"},
      {"replaces the new name", R"({"attributes": {"Old": 1, "New": 2}})", "Old", "New", true,
       R"({"attributes": {"New": 1}})"},
      {"absent", R"({"attributes": {"Other": 1}})", "Old", "New", false, R"({"attributes": {"Other": 1}})"},
      {"other section", R"({"relationships": {"Old": 1}})", "Old", "New", false,
       R"({"relationships": {"Old": 1}})"},
      {"section no object", R"({"attributes": [1]})", "Old", "New", false, R"({"attributes": [1]})"},
      {"same name", R"({"attributes": {"Old": 1}})", "Old", "Old", false, R"({"attributes": {"Old": 1}})"},
      {"value no object", R"([1])", "Old", "New", false, R"([1])"},
  };
  for (const Case& c : cases) {
    Json::Value value = parseJson(c.value);
    EXPECT_EQ(migrateMember(value, c.oldName, c.newName, "attributes"), c.moved) << c.name;
    EXPECT_EQ(value, parseJson(c.after)) << c.name;
  }
}

// No pair is listed in this version: entries enter the cache unchanged and no load is migrated.
TEST(EntryReadingTest, TheMigrationListsAreEmptyAndChangeNoEntry) {
  EXPECT_TRUE(attributeNameMigrations().empty());
  EXPECT_TRUE(relationshipNameMigrations().empty());
  std::unique_ptr<TrevalonCache> cache = separatedCache(fixture("separated"), true);
  ASSERT_NE(cache, nullptr);
  TrevalonJson entry;
  ASSERT_EQ(cache->getObjectJson("app-1", entry), MessageCode::Ok);
  EXPECT_EQ(entry.value(),
            parseJson(R"({"type": "ApplicationData", "id": "app-1", "attributes": {"Name": "First"}})"));
  Json::Value relationships = parseJson(R"({"relationships": {"applications": {"data": []}}})");
  const Json::Value before = relationships;
  applyRelationshipNameMigrations(*cache, relationships);
  applyAttributeNameMigrations(*cache, entry.value());
  EXPECT_EQ(relationships, before);
  EXPECT_FALSE(cache->migrated());
}

}  // namespace
}  // namespace TrevalonDataModel
