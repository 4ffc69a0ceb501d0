// The serializers' records and the exact text of entries and relationships in both layouts.
#include "datamodel/persistence/FileTrevalonSerializer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "datamodel/core/DeterministicMode.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/OneJsonFileSerializer.h"
#include "datamodel/persistence/SeparatedJsonFilesSerializer.h"
#include "datamodel/schema/geometry/Point3d.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;

namespace {

// Gives each link as "id:type" with its flags, such as "a:A2 array", in the order the serializer
// holds them, so that one comparison checks order, type and flags.
std::vector<std::string> linkTexts(const FileTrevalonSerializer& serializer, const std::string& owner,
                                   const std::string& member) {
  std::vector<std::string> texts;
  for (const RelationshipLink& link : serializer.linksOf(owner, member)) {
    texts.push_back(link.id + ":" + link.typeName + (link.isArray ? " array" : "") +
                    (link.added ? " added" : ""));
  }
  return texts;
}

TEST(FileTrevalonSerializerTest, TypedWritersAndFirstValueWins) {
  // This serializer is never flushed, so "/out" need not exist.
  FileTrevalonSerializer serializer("/out", "");
  serializer.writeBool("o", "B", true);
  serializer.writeBool("o", "C", false);
  serializer.writeInt64("o", "I", -5);
  // The largest 64-bit value does not fit a signed integer; passed through one it would come out
  // as -1.
  serializer.writeUInt64("o", "U", 18446744073709551615ull);
  serializer.writeString("o", "Name", "a\"b");
  // The second value for a name is dropped and the first keeps its place. Owners are separate, so
  // "p" may have a Name of its own, and an empty string is still written, as a pair of quotes.
  serializer.writeString("o", "Name", "second");
  serializer.writeString("p", "Name", "");
  // A whole number gets ".0", so its text still reads as a floating-point value.
  serializer.writeDouble("o", "D", 3);
  // Nine significant digits are enough to read any float back exactly, hence 0.100000001 and not
  // 0.1.
  serializer.writeFloat("o", "F", 0.1f);
  serializer.writeJson("o", "J", TrevalonJson());
  // writeText takes finished JSON and adds no quotes or escapes, unlike writeString.
  serializer.writeText("o", "T", "[]");
  // Data-file attributes go to a list of their own and must not appear among the ordinary ones.
  serializer.writeDataFileString("o", "Persistence", "Persistent");
  const AttributeList expected = {{"B", "true"},
                                  {"C", "false"},
                                  {"I", "-5"},
                                  {"U", "18446744073709551615"},
                                  {"Name", "\"a\\\"b\""},
                                  {"D", "3.0"},
                                  {"F", "0.100000001"},
                                  {"J", "null"},
                                  {"T", "[]"}};
  EXPECT_EQ(serializer.attributesOf("o"), expected);
  EXPECT_EQ(serializer.attributesOf("p"), (AttributeList{{"Name", "\"\""}}));
  EXPECT_TRUE(serializer.attributesOf("nobody").empty());
  EXPECT_EQ(serializer.dataFileAttributesOf("o"), (AttributeList{{"Persistence", "\"Persistent\""}}));
}

// A link registered again keeps its place and takes the new type, in a member of a few links and in
// one of many (which hashes its ids once it has enough).
TEST(FileTrevalonSerializerTest, ALinkRegisteredAgainKeepsItsPlaceInShortAndLongMembers) {
  for (const size_t count : {1u, 3u, 15u, 16u, 17u, 40u}) {
    FileTrevalonSerializer serializer("/out", "");
    TrevalonMessages messages;
    std::vector<std::string> expected;
    for (size_t i = 0; i < count; ++i) {
      const std::string id = "id" + std::to_string(i);
      serializer.registerRelationship("o", "List", "T", id, true, messages, false);
      expected.push_back(id + ":T array");
    }
    // Takes the last, a middle and the first place: 15, 8 and 0 for 16 links. With a single link
    // all three are place 0, so the same link is registered three times over.
    for (const size_t again : {count - 1, count / 2, size_t{0}}) {
      const std::string id = "id" + std::to_string(again);
      EXPECT_EQ(serializer.registerRelationship("o", "List", "U", id, true, messages, false), 0);
      expected[again] = id + ":U array";
    }
    // A new id after the repeats must be added at the end, which shows that the lookup still tells
    // known ids from unknown ones.
    serializer.registerRelationship("o", "List", "T", "last", true, messages, false);
    expected.push_back("last:T array");
    EXPECT_EQ(linkTexts(serializer, "o", "List"), expected) << count << " links";
  }
}

TEST(FileTrevalonSerializerTest, RegisteringLinks) {
  FileTrevalonSerializer serializer("/out", "");
  TrevalonMessages messages;
  EXPECT_EQ(serializer.registerRelationship("o", "Geometry", "A1", "a", true, messages, false), 0);
  // The repeat passes isArray false and added true, but only the type changes: the link stays an
  // array link that was not added, as first registered.
  EXPECT_EQ(serializer.registerRelationship("o", "Geometry", "A2", "a", false, messages, true), 0);
  EXPECT_EQ(linkTexts(serializer, "o", "Geometry"), std::vector<std::string>{"a:A2 array"});

  EXPECT_EQ(serializer.registerRelationship("o", "Table", "T", "a", false, messages, false), 0);
  // A single member holds one id. A second, different id is refused with a message, and the first
  // link stays.
  EXPECT_EQ(serializer.registerRelationship("o", "Table", "T", "b", false, messages, false),
            MessageCode::InconsistentId);
  EXPECT_EQ(linkTexts(serializer, "o", "Table"), std::vector<std::string>{"a:T"});
  // Stops the test here if there is no message, since the next line reads the first one.
  ASSERT_EQ(messages.errors().size(), 1u);
  EXPECT_EQ(messages.errors()[0].code(), MessageCode::InconsistentId);

  // The second "a" adds no entry, so the list stays at two links.
  for (const char* id : {"a", "b", "a"})
    serializer.registerRelationship("o", "List", "L", id, true, messages, false);
  EXPECT_EQ(linkTexts(serializer, "o", "List"), (std::vector<std::string>{"a:L array", "b:L array"}));

  // An empty owner id is refused by the result alone: the message count stays at the one from the
  // conflict above.
  EXPECT_EQ(serializer.registerRelationship("", "List", "L", "c", true, messages, false),
            MessageCode::UndefinedId);
  EXPECT_EQ(messages.errors().size(), 1u);
}

// A buffer asked for again starts afresh and keeps its first place; each text is taken once.
TEST(FileTrevalonSerializerTest, BufferOrderKeepsFirstPlaces) {
  // The using declarations stand in a struct and are therefore public, which gives the test the
  // base's constructors and lets it call takeObjectText.
  struct Serializer : FileTrevalonSerializer {
    using FileTrevalonSerializer::FileTrevalonSerializer;
    using FileTrevalonSerializer::takeObjectText;
  } serializer("/out", "");
  serializer.objectBuffer("b") << "old";
  // Reserving fixes a place in the order without making a buffer. "a" gets its buffer later and
  // keeps place 1; "c" never gets one.
  serializer.reserveBufferPlace("a");
  serializer.reserveBufferPlace("c");
  std::ostream& again = serializer.objectBuffer("b");
  again << "new";
  serializer.objectBuffer("a") << "first";
  // Asked for but never written to: unlike the reserved "c", this buffer exists, so taking it
  // gives true with an empty text.
  serializer.objectBuffer("d");
  EXPECT_EQ(serializer.bufferOrder(), (std::vector<std::string>{"b", "a", "c", "d"}));
  // The places are b, a, c, d and one past the end. An index out of range gives false, just like a
  // place without a buffer.
  const std::vector<std::pair<bool, std::string>> expected = {
      {true, "new"}, {true, "first"}, {false, ""}, {true, ""}, {false, ""}};
  for (size_t place = 0; place < expected.size(); ++place) {
    std::string text;
    EXPECT_EQ(serializer.takeObjectText(place, text), expected[place].first) << place;
    EXPECT_EQ(text, expected[place].second) << place;
  }
  std::string text;
  // Place 0 gave "new" in the loop, so a second take finds nothing.
  EXPECT_FALSE(serializer.takeObjectText(0, text));
}

TEST(FileTrevalonSerializerTest, SourceFolderFilesLeaveOutJson) {
  FileTrevalonSerializer none("/out", "");
  // With an empty source folder there is nothing to list, and the result is an empty list.
  EXPECT_TRUE(none.sourceFolderFiles().empty());
  orvtest::TempFolder folder("source");
  // The ending is compared with case, so y.file.JSON counts as a data file while both names in
  // ".json" are left out.
  for (const char* name : {"x.json", "x.relationships.json", "x.file.trv", "y.file.JSON", "notes"}) {
    orvtest::writeFile(folder / name, "1");
  }
  FileTrevalonSerializer serializer("/out", folder.path().string() + "/");
  std::vector<std::string> files = serializer.sourceFolderFiles();
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"notes", "x.file.trv", "y.file.JSON"}));
  orvtest::writeFile(folder / "later.trv", "1");
  EXPECT_EQ(serializer.sourceFolderFiles().size(), 3u);  // listed once per save
}

// Loads is registered first and again after Convergence, yet the text has "convergence" before
// "loads" and both loads in one array. Member names get a small first letter, and within the array
// the links keep the order in which they were registered.
TEST(FileTrevalonSerializerTest, RelationshipsTextOfTheWorkedLayout) {
  FileTrevalonSerializer serializer("/out", "");
  TrevalonMessages messages;
  serializer.registerRelationship("s", "Loads", "ForceLoad", "l1", true, messages, false);
  serializer.registerRelationship("s", "Convergence", "ConvergenceTable", "t1", false, messages, false);
  serializer.registerRelationship("s", "Loads", "PressureLoad", "l2", true, messages, false);
  // The result is a pair: whether there is anything to write, and the text that goes between the
  // braces of "relationships". The test adds the outer braces itself.
  auto [any, text] = serializer.relationshipsText("s", 1);
  EXPECT_TRUE(any);
  EXPECT_EQ("{\n\t\"relationships\" :\n\t{" + text + "\n\t}\n}",
            "{\n"
            "\t\"relationships\" :\n"
            "\t{\n"
            "\t\t\"convergence\" : \n"
            "\t\t{\n"
            "\t\t\t\"data\" :\n"
            "\t\t\t{\n"
            "\t\t\t\t\"id\" : \"t1\",\n"
            "\t\t\t\t\"type\" : \"ConvergenceTable\"\n"
            "\t\t\t}\n"
            "\t\t},\n"
            "\t\t\"loads\" : \n"
            "\t\t{\n"
            "\t\t\t\"data\" :\n"
            "\t\t\t[\n"
            "\t\t\t\t{\n"
            "\t\t\t\t\t\"id\" : \"l1\",\n"
            "\t\t\t\t\t\"type\" : \"ForceLoad\"\n"
            "\t\t\t\t},\n"
            "\t\t\t\t{\n"
            "\t\t\t\t\t\"id\" : \"l2\",\n"
            "\t\t\t\t\t\"type\" : \"PressureLoad\"\n"
            "\t\t\t\t}\n"
            "\t\t\t]\n"
            "\t\t}\n"
            "\t}\n"
            "}");
  EXPECT_FALSE(serializer.relationshipsText("nobody", 1).first);
}

TEST(FileTrevalonSerializerTest, MarkersOfEmptiedMembers) {
  FileTrevalonSerializer serializer("/out", "");
  TrevalonMessages messages;
  // A member holding only the marker of an emptied list or pointer has nothing to write.
  serializer.registerRelationship("o", "Items", "", "", true, messages, false);
  serializer.registerRelationship("o", "Table", "", "", false, messages, false);
  EXPECT_FALSE(serializer.relationshipsText("o", 1).first);
  // Beside a real link it is left out as well.
  serializer.registerRelationship("o", "Loads", "ForceLoad", "l1", true, messages, false);
  // Both markers are still held here, yet only "loads" appears, without an empty "items" or
  // "table" beside it.
  auto [any, text] = serializer.relationshipsText("o", 1);
  EXPECT_TRUE(any);
  EXPECT_EQ(text,
            "\n\t\t\"loads\" : \n\t\t{\n\t\t\t\"data\" :\n\t\t\t[\n\t\t\t\t{\n\t\t\t\t\t\"id\" : \"l1\",\n"
            "\t\t\t\t\t\"type\" : \"ForceLoad\"\n\t\t\t\t}\n\t\t\t]\n\t\t}");
  // A later real link replaces the marker of a single link.
  EXPECT_EQ(serializer.registerRelationship("o", "Table", "T", "t", false, messages, false), 0);
  EXPECT_EQ(linkTexts(serializer, "o", "Table"), std::vector<std::string>{"t:T"});
}

// A relationships file not yet in the folder is written only for an owner with a real link; markers
// of emptied members alone write none.
TEST(FileTrevalonSerializerTest, MarkersAloneWriteNoNewRelationshipsFile) {
  orvtest::TempFolder folder("markers");
  SeparatedJsonFilesSerializer writer(folder.path().string(), "");
  TrevalonMessages messages;
  // Three owners: one with only a list marker, one with only a pointer marker, and one with a
  // marker beside a real link. Only the last may get a file.
  writer.registerRelationship("list-1", "Items", "", "", true, messages, false);
  writer.registerRelationship("single-1", "Table", "", "", false, messages, false);
  writer.registerRelationship("both-1", "Items", "", "", true, messages, false);
  writer.registerRelationship("both-1", "Table", "ConvergenceTable", "t1", false, messages, false);
  ASSERT_TRUE(writer.flush());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"both-1.relationships.json"});
  const std::string text = orvtest::readFile(folder / "both-1.relationships.json");
  // The search uses a small first letter because that is how member names are written; "Items"
  // would not be found even if the marker had been written.
  EXPECT_EQ(text.find("items"), std::string::npos) << text;
}

TEST(FileTrevalonSerializerTest, LinkTextsAreEscaped) {
  FileTrevalonSerializer serializer("/out", "");
  TrevalonMessages messages;
  serializer.registerRelationship("o", "Odd", "Ty\"pe", "i", false, messages, false);
  // The quote inside the type comes out with a backslash before it. Only this one piece is
  // searched for, so the indent level passed does not matter.
  EXPECT_NE(serializer.relationshipsText("o", 0).second.find("\"type\" : \"Ty\\\"pe\""), std::string::npos);
}

// The worked layouts of a Point3d entry, in both layouts.
class EntryLayoutTest : public ::testing::Test {
 protected:
  // Each test gets a new point and reads its id at run time, so the expected texts are put
  // together around that id.
  Point3d point{1.5, -2.0, 0.1};
  TrevalonMessages messages;
};

TEST_F(EntryLayoutTest, PointInProjectFile) {
  const std::string id = point.id().str();
  orvtest::TempFolder folder("entry");
  OneJsonFileSerializer writer(folder.path().string(), "");
  // The attributes are registered under the point's id before writeObject, which builds the entry
  // from what has been written for that id so far.
  writer.writeDouble(id, "X", 1.5);
  writer.writeDouble(id, "Y", -2.0);
  writer.writeDouble(id, "Z", 0.1);
  ASSERT_EQ(writer.writeObject(point, "Point3d", messages), 0);
  ASSERT_TRUE(writer.flush());
  // 0.1 is written with 17 significant digits, enough to read any double back exactly, while 1.5
  // and -2.0 need no more than they show. The file starts with a line break, which the layout with
  // one file per object does not have.
  EXPECT_EQ(orvtest::readFile(folder / "project.json"),
            "\n{\n\t\"data\" :\n\t[\n"
            "\t\t{\n"
            "\t\t\t\"type\" : \"Point3d\",\n"
            "\t\t\t\"id\" : \"" +
                id +
                "\",\n"
                "\t\t\t\"attributes\" : \n"
                "\t\t\t{\n"
                "\t\t\t\t\"X\" : 1.5,\n"
                "\t\t\t\t\"Y\" : -2.0,\n"
                "\t\t\t\t\"Z\" : 0.10000000000000001\n"
                "\t\t\t}\n"
                "\t\t}"
                "\n\t]\n}");
}

TEST_F(EntryLayoutTest, PointInItsOwnFile) {
  orvtest::TempFolder folder("entry");
  SeparatedJsonFilesSerializer writer(folder.path().string(), "");
  const std::string id = point.id().str();
  writer.writeDouble(id, "X", 1.5);
  writer.writeDouble(id, "Y", -2.0);
  writer.writeDouble(id, "Z", 0.1);
  ASSERT_EQ(writer.writeObject(point, "Point3d", messages), 0);
  ASSERT_TRUE(writer.flush());
  // The file is named after the id. Its entry is indented one tab less than in project.json, and
  // its brackets share a line as "[{" and "}]".
  EXPECT_EQ(orvtest::readFile(folder / (id + ".json")),
            "{\n"
            "\t\"data\" :\n"
            "\t[{\n"
            "\t\t\"type\" : \"Point3d\",\n"
            "\t\t\"id\" : \"" +
                id +
                "\",\n"
                "\t\t\"attributes\" : \n"
                "\t\t{\n"
                "\t\t\t\"X\" : 1.5,\n"
                "\t\t\t\"Y\" : -2.0,\n"
                "\t\t\t\"Z\" : 0.10000000000000001\n"
                "\t\t}\n"
                "\t}]\n"
                "}");
  // The point has no links, so no relationships file is made beside it.
  EXPECT_FALSE(std::filesystem::exists(folder / (id + ".relationships.json")));
}

TEST_F(EntryLayoutTest, EmptyAttributesDataFileAttributesAndKeptData) {
  orvtest::TempFolder folder("entry");
  OneJsonFileSerializer writer(folder.path().string(), "");
  const std::string id = point.id().str();
  // The attributes an earlier load did not recognize, as the object carries them. They are written
  // in order of name, so Nested comes before Newer although it is set later.
  Json::Value kept;
  kept["attributes"]["Newer"] = 7;
  // The value is held unescaped and must get its backslash again when it is written.
  kept["attributes"]["Quoted"] = "a\"b";
  kept["attributes"]["Nested"]["k"] = 1;
  kept["attributes"]["X"] = 99;  // written again by this version: not kept
  kept["attributes"]["externalData"] = "dropped";
  point.setKeptEntry(TrevalonJson(kept));
  // Written before writeObject, so it is part of the entry, but in a "datafileattributes" block
  // after the ordinary attributes.
  writer.writeDataFileString(id, "Persistence", "Persistent");
  ASSERT_EQ(writer.writeObject(point, "Point3d", messages), 0);
  // The entry is already built, so this 1 does not reach it and the kept 99 is what the file
  // shows. The point's own X of 1.5 is not there either: writeObject does not read the
  // coordinates.
  writer.writeDouble(id, "X", 1);  // after writeObject: not in the entry
  ASSERT_TRUE(writer.flush());
  const std::string text = orvtest::readFile(folder / "project.json");
  EXPECT_NE(
      text.find(
          "\t\t\t\"attributes\" : \n\t\t\t{\n"
          "\t\t\t\t\"Nested\" : {\n\t\t\t\t\t\"k\" : 1\n\t\t\t\t},\n"
          "\t\t\t\t\"Newer\" : 7,\n"
          "\t\t\t\t\"Quoted\" : \"a\\\"b\",\n"
          "\t\t\t\t\"X\" : 99\n"
          "\t\t\t},\n"
          "\t\t\t\"datafileattributes\" : \n\t\t\t{\n\t\t\t\t\"Persistence\" : \"Persistent\"\n\t\t\t}\n"
          "\t\t}"),
      std::string::npos)
      << text;
  EXPECT_EQ(text.find("externalData"), std::string::npos);

  Point3d bare;
  // The folder "b" does not exist yet. Neither the constructor nor writeObject needs it, as the
  // entry stays in memory; it has to be there by the time of flush.
  OneJsonFileSerializer empty((folder / "b").string(), "");
  ASSERT_EQ(empty.writeObject(bare, "Point3d", messages), 0);
  std::filesystem::create_directory(folder / "b");
  ASSERT_TRUE(empty.flush());
  // An object without attributes still gets the "attributes" block, with an empty line between its
  // braces.
  EXPECT_NE(orvtest::readFile(folder / "b" / "project.json").find("\"attributes\" : \n\t\t\t{\n\n\t\t\t}"),
            std::string::npos);
}

}  // namespace
