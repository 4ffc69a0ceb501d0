// External file members: lookup through the holder's link and the member's entry, refusal of
// extensions and ids that would leave the project folder, and the saves that copy or write the data
// file beside the JSON files.
#include <gtest/gtest.h>
#include <json/value.h>

#include "FileMemberTestSupport.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/BinarySerializer.h"
#include "datamodel/persistence/ExternalFile.h"
#include "datamodel/persistence/ExternalSerializer.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

using orvtest::readFile;
using orvtest::RecordingFileSerializer;
using orvtest::TempFolder;
using orvtest::writeFile;

// Both ids have the hyphenated hex form that passes the id check; "bad_id" below does not. They
// also start the data files' names, such as kOwner + ".file.trv", so a test can work out each path
// in advance.
const std::string kOwner = "0a1b2c3d-0000-4000-8000-00000000beef";
const std::string kMember = "11111111-2222-4333-8444-555555555555";
// The flags a file member gets from its owner's save: a full save, or one into the same folder.
constexpr int32_t kFullMemberSave = SaveFlags::Full | SaveFlags::Member;
constexpr int32_t kSameFolderMemberSave = SaveFlags::SameFolder | SaveFlags::Member;

// Builds {"data": [{"id": id, "type": type}]}. The array around the link matters: the loading code
// ignores a "data" that is a plain object. The id is a Json::Value and not a string so that a test
// can also pass an id of the wrong JSON type.
Json::Value linkTo(const Json::Value& id, const char* type = "files") {
  Json::Value link;
  link["id"] = id;
  link["type"] = type;
  Json::Value data(Json::arrayValue);
  data.append(link);
  Json::Value member;
  member["data"] = data;
  return member;
}

// A cache over folder holding the owner's entry with relationships rels and the member's entry.
TrevalonCache cacheWith(const std::filesystem::path& folder, const Json::Value& rels, const char* extension) {
  // The entries are put straight into the cache, so the tests need no JSON files on disk, just the
  // data files. An id that was not put in here ends in the cache's own load error.
  TrevalonCache cache(folder.string(), StorageMode::Separated);
  Json::Value owner;
  owner["type"] = "Geometry";
  owner["id"] = kOwner;
  // A null rels leaves the key out altogether, which is the "no relationships" case, not an empty
  // object.
  if (!rels.isNull()) owner["relationships"] = rels;
  cache.setObjectJson(kOwner, owner);
  Json::Value entry;
  entry["type"] = "files";
  entry["id"] = kMember;
  entry["attributes"] = Json::Value(Json::objectValue);
  // A null extension and an empty one are different cases: null leaves the attribute out, which
  // the members accept, while "" stores an empty text, which is refused with ReadingFile.
  if (extension != nullptr) entry["attributes"]["extension"] = extension;
  cache.setObjectJson(kMember, entry);
  return cache;
}

// The key decides which class follows the link: ExternalFile reads "externalfiles" and
// ExternalSerializer reads "files".
Json::Value relsWith(const char* key, const Json::Value& member) {
  Json::Value rels;
  rels[key] = member;
  return rels;
}

// A holder of one member of each file kind, read through the generic property code.
class FileHolder : public TrevalonUniqueObject {
 public:
  FileHolder() : TrevalonUniqueObject("FileHolder") {}
  TrevalonObject* propertyBase() override { return this; }
  PropertyTableEntry propertyTable() const override { return staticPropertyTable(); }
  static PropertyTableEntry staticPropertyTable() {
    // The table is static because the returned entry still refers to it after the call.
    // endProperty() closes the list and must stay last, and the second part of the entry leads on
    // to the base class's table.
    static constexpr PropertyDescriptor table[] = {
        makeProperty<&FileHolder::mData>("Data"),
        makeProperty<&FileHolder::mGeometry>("ExternalGeometry"),
        makeProperty<&FileHolder::mComponent>("Component"),
        endProperty(),
    };
    return {table, &TrevalonUniqueObject::staticPropertyTable};
  }

  // The members are found in two ways: the binary one by the file name stored in the attribute
  // "Data", the other two through the owner's relationships. The names in the table are therefore
  // not the link keys.
  BinarySerializer mData;
  ExternalFile mGeometry;
  ExternalSerializer mComponent;
};

// The holder's entry with the attribute "Data" = dataName and links to kMember under both keys.
Json::Value holderEntry(const std::string& dataName) {
  Json::Value owner;
  owner["type"] = "FileHolder";
  owner["id"] = kOwner;
  // The binary member's file name comes straight from the JSON, so a test can put a path in it,
  // such as "../secret".
  owner["attributes"]["Data"] = dataName;
  owner["relationships"]["externalfiles"] = linkTo(kMember);
  owner["relationships"]["files"] = linkTo(kMember);
  return owner;
}

TEST(ExternalFileTest, AHoldersLoadFindsItsFileMembers) {
  TempFolder folder("holder");
  ASSERT_EQ(writeBinaryArrayFile(std::vector<int32_t>{1, -1}, (folder / (kOwner + ".file.trv")).string()), 0);
  writeFile(folder / (kMember + ".file.step"), "solid");
  // The null relationships do not matter here: the owner's entry made by cacheWith is replaced by
  // holderEntry two lines below, and just the member's entry is kept.
  TrevalonCache cache = cacheWith(folder.path(), Json::Value(), "step");
  const Json::Value entry = holderEntry(kOwner + ".file.trv");
  cache.setObjectJson(kOwner, entry);
  FileHolder holder;
  TrevalonMessages messages;
  ASSERT_EQ(holder.load(cache, TrevalonJson(entry), messages, nullptr), MessageCode::Ok);
  EXPECT_TRUE(messages.errors().empty());
  const std::vector<int32_t>* values = nullptr;
  // getData points values at the array held by the member, so the assertion must pass before the
  // pointer is used, and the holder must outlive it.
  ASSERT_TRUE(holder.mData.getData(values));
  EXPECT_EQ(*values, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(holder.mGeometry.sourceFile(), (folder / (kMember + ".file.step")).string());
  EXPECT_EQ(holder.mGeometry.state(), Loaded);
  // Both links reach the same entry here, so the serializer names the same data file.
  EXPECT_EQ(holder.mComponent.filePath(), (folder / (kMember + ".file.step")).string());
}

TEST(ExternalFileTest, AHoldersLoadRefusesABinaryNameOutsideItsFolder) {
  TempFolder folder("holder");
  writeFile(folder / "secret", "x");
  // The project folder lies one level below the temporary folder, so "../secret" joined to it
  // names the file written above, outside the project.
  TrevalonCache cache = cacheWith(folder / "project", Json::Value(), "step");
  const Json::Value entry = holderEntry("../secret");
  cache.setObjectJson(kOwner, entry);
  FileHolder holder;
  TrevalonMessages messages;
  // The member's refusal becomes the result of the whole load: the code is passed up, the member
  // keeps no path and the holder does not become Loaded.
  EXPECT_EQ(holder.load(cache, TrevalonJson(entry), messages, nullptr), MessageCode::ReadingFile);
  EXPECT_EQ(holder.mData.filePath(), "");
  EXPECT_NE(holder.state(), Loaded);
}

TEST(ExternalFileTest, ALinkedEntryNamesItsDataFileInTheHoldersFolder) {
  TempFolder folder("external");
  writeFile(folder / (kMember + ".file.step"), "solid");
  TrevalonCache cache = cacheWith(folder.path(), relsWith("externalfiles", linkTo(kMember)), "step");
  ExternalFile file;
  TrevalonMessages messages;
  // The end marker serves as the property here, since the link key comes from the member's class
  // and not from a property name.
  EXPECT_EQ(file.loadFromFolder(cache, kOwner, endProperty(), messages), MessageCode::Ok);
  EXPECT_EQ(file.id().str(), kMember);
  EXPECT_EQ(file.filePath(), (folder / (kMember + ".file.step")).string());
  EXPECT_EQ(file.sourceFile(), file.filePath());
  EXPECT_EQ(file.state(), Loaded);
  EXPECT_EQ(file.folder(), folder.path().string());
  EXPECT_TRUE(messages.isEmpty());

  // Without an extension an external file reads "<id>.file"; a serializer stays as it was.
  TrevalonCache bare = cacheWith(folder.path(), relsWith("externalfiles", linkTo(kMember)), nullptr);
  ExternalFile plain;
  EXPECT_EQ(plain.loadFromFolder(bare, kOwner, endProperty(), messages), MessageCode::Ok);
  EXPECT_EQ(plain.filePath(), (folder / (kMember + ".file")).string());
  // A missing data file is reported but is no failure: the load still returns Ok, the path is kept
  // and the state becomes Loaded.
  EXPECT_TRUE(messages.contains(MessageCode::ExternalFileNotFound,
                                (kMember + ": Cannot find " + plain.filePath()).c_str()));
  EXPECT_EQ(plain.state(), Loaded);

  TrevalonCache serializerCache = cacheWith(folder.path(), relsWith("files", linkTo(kMember)), nullptr);
  ExternalSerializer serializer;
  // A new member already has an id of its own. Comparing with it afterwards shows whether the
  // linked id was taken over.
  const std::string freshId = serializer.id().str();
  EXPECT_EQ(serializer.loadFromFolder(serializerCache, kOwner, endProperty(), messages), MessageCode::Ok);
  EXPECT_EQ(serializer.id().str(), freshId);
  EXPECT_EQ(serializer.filePath(), "");
  EXPECT_EQ(serializer.state(), New);
}

TEST(ExternalFileTest, LinksThatAreNotFileLinksLeaveTheMemberAlone) {
  TempFolder folder("external");
  Json::Value objectData;
  objectData["data"]["id"] = kMember;
  objectData["data"]["type"] = "files";
  // Each of these counts as "no file linked", not as an error, so the load returns Ok without a
  // message and the member stays New. In the last case the relationship is itself an array instead
  // of an object holding "data".
  const Json::Value cases[] = {
      Json::Value(),                          // no relationships
      relsWith("files", linkTo(kMember)),     // another key
      relsWith("externalfiles", objectData),  // "data" is no array
      relsWith("externalfiles", linkTo(kMember, "Geometry")),
      relsWith("externalfiles", Json::Value(Json::arrayValue)),
  };
  for (const Json::Value& rels : cases) {
    TrevalonCache cache = cacheWith(folder.path(), rels, "step");
    ExternalFile file;
    const std::string freshId = file.id().str();
    TrevalonMessages messages;
    EXPECT_EQ(file.loadFromFolder(cache, kOwner, endProperty(), messages), MessageCode::Ok)
        << rels.toStyledString();
    EXPECT_EQ(file.id().str(), freshId);
    EXPECT_EQ(file.state(), New);
    EXPECT_TRUE(messages.isEmpty());
  }
}

TEST(ExternalFileTest, IdsAndExtensionsThatWouldLeaveTheFolderAreRefused) {
  TempFolder folder("external");
  writeFile(folder / "secret.txt", "x");
  struct Case {
    Json::Value linkId;
    const char* extension;
    int32_t code;
  };
  // The first three cases fail on the link's id, the rest on the extension. The name is
  // "<id>.file." plus the extension, so "../../secret.txt" would give
  // "<id>.file.../../secret.txt", which leads to the secret.txt written above instead of the
  // member's own file.
  const Case cases[] = {
      {Json::Value("bad_id"), "step", MessageCode::InvalidId},
      {Json::Value("../../secret"), "step", MessageCode::InvalidId},
      {Json::Value(Json::arrayValue), "step", MessageCode::InvalidId},
      {Json::Value(kMember), "../../secret.txt", MessageCode::ReadingFile},
      {Json::Value(kMember), "step/x", MessageCode::ReadingFile},
      {Json::Value(kMember), "st ep", MessageCode::ReadingFile},
      {Json::Value(kMember), "", MessageCode::ReadingFile},
  };
  for (const Case& c : cases) {
    // The member's entry is stored under kMember in each case. Where the link also says kMember
    // the entry is found, so the extension alone decides the result.
    TrevalonCache cache = cacheWith(folder.path(), relsWith("externalfiles", linkTo(c.linkId)), c.extension);
    ExternalFile file;
    const std::string freshId = file.id().str();
    TrevalonMessages messages;
    EXPECT_EQ(file.loadFromFolder(cache, kOwner, endProperty(), messages), c.code) << c.extension;
    // This holds for the bad extensions too, although their linked id is valid: a refused load
    // leaves no half-filled member with a new id and no path.
    EXPECT_EQ(file.id().str(), freshId);
    EXPECT_EQ(file.filePath(), "");
    EXPECT_EQ(file.sourceFile(), "");
    EXPECT_EQ(file.state(), New);
    EXPECT_TRUE(messages.contains(c.code));
  }
  TrevalonCache cache = cacheWith(folder.path(), relsWith("externalfiles", linkTo("bad_id")), "step");
  ExternalFile file;
  TrevalonMessages messages;
  file.loadFromFolder(cache, kOwner, endProperty(), messages);
  EXPECT_TRUE(messages.contains(MessageCode::InvalidId, "Invalid ObjectId: \"bad_id\""));
}

TEST(ExternalFileTest, ALinkToAMissingEntryGivesTheCachesCode) {
  TempFolder folder("external");
  const std::string other = "99999999-2222-4333-8444-555555555555";
  // The link names other, while the cache was given entries for kOwner and kMember alone.
  TrevalonCache cache = cacheWith(folder.path(), relsWith("externalfiles", linkTo(other)), "step");
  ExternalFile file;
  TrevalonMessages messages;
  const int32_t code = file.loadFromFolder(cache, kOwner, endProperty(), messages);
  // The exact code is the cache's choice. The test asks just for a negative one and then looks for
  // that same code in the messages.
  EXPECT_LT(code, 0);
  EXPECT_TRUE(
      messages.contains(code, ("Cannot load object: \"" + (folder / other).string() + ".json\"").c_str()));
  EXPECT_EQ(file.state(), New);
}

TEST(ExternalFileTest, SavingCopiesTheSourceBesideTheJsonFiles) {
  TempFolder source("extsrc");
  TempFolder target("extsave");
  writeFile(source / "part.step", "solid");
  ExternalFile file;
  file.setSource((source / "part.step").c_str());
  const std::string id = file.id().str();
  RecordingFileSerializer serializer(target.path().string());
  TrevalonMessages messages;
  ASSERT_EQ(file.save(endProperty(), serializer, messages, 0, kFullMemberSave, kOwner, nullptr),
            MessageCode::Ok);
  // The copy is named after the member's id and keeps just the extension of the source: part.step
  // becomes "<id>.file.step".
  const std::string dataFile = (target / (id + ".file.step")).string();
  EXPECT_EQ(readFile(dataFile), "solid");
  // After the save both paths name the copy, so the next save starts from the target folder and no
  // longer needs the original source.
  EXPECT_EQ(file.filePath(), dataFile);
  EXPECT_EQ(file.sourceFile(), dataFile);
  EXPECT_EQ(file.state(), Saved);
  EXPECT_EQ(serializer.links, std::vector<std::string>{kOwner + " externalfiles files " + id + " array"});
  EXPECT_EQ(serializer.strings, std::vector<std::string>{id + " extension=step"});
  EXPECT_EQ(serializer.dataFileStrings, std::vector<std::string>{id + " Persistence=Persistent"});
  EXPECT_EQ(serializer.objects, std::vector<std::string>{id + " files"});
  EXPECT_TRUE(messages.isEmpty());

  // Unchanged and saved again into the same folder as separate files: nothing is done.
  RecordingFileSerializer again(target.path().string());
  // A new serializer is used so that its empty lists prove that this save recorded nothing.
  ASSERT_EQ(file.save(endProperty(), again, messages, 0, kSameFolderMemberSave, kOwner, nullptr),
            MessageCode::Ok);
  EXPECT_TRUE(again.links.empty());
  EXPECT_TRUE(again.objects.empty());
  EXPECT_EQ(file.state(), Saved);
  // A full save into that same folder: the copy is the file itself and stays whole.
  RecordingFileSerializer full(target.path().string() + "/");
  // The added "/" spells the same folder differently, so a plain text comparison would take it for
  // another one. Copying a file onto itself could empty it, hence the check of the content.
  ASSERT_EQ(file.save(endProperty(), full, messages, 0, kFullMemberSave, kOwner, nullptr), MessageCode::Ok);
  EXPECT_EQ(readFile(dataFile), "solid");
}

TEST(ExternalFileTest, SavesWithoutSourceOwnerOrFile) {
  TempFolder target("extsave");
  RecordingFileSerializer serializer(target.path().string());
  TrevalonMessages messages;

  ExternalFile nothing;
  // With no source there is nothing to write, yet the member still becomes Saved.
  ASSERT_EQ(nothing.save(endProperty(), serializer, messages, 0, kFullMemberSave, kOwner, nullptr),
            MessageCode::Ok);
  EXPECT_EQ(nothing.state(), Saved);
  EXPECT_TRUE(serializer.objects.empty());

  ExternalFile orphan;
  orphan.setSource((target / "x.step").c_str());
  // The link is stored under the owner's id, so an empty owner stops the save before the member's
  // entry is written.
  EXPECT_EQ(orphan.save(endProperty(), serializer, messages, 0, kFullMemberSave, "", nullptr),
            MessageCode::EmptyPath);
  EXPECT_TRUE(messages.contains(MessageCode::EmptyPath, "Empty path for updating Relationship file"));
  EXPECT_TRUE(serializer.objects.empty());

  ExternalFile missing;
  const std::string source = (target / "gone.step").string();
  missing.setSource(source.c_str());
  messages.clear();
  // A missing source gives a message but not a failed save. The entry is still written, and the
  // member's path moves to the target name although no file was copied there.
  ASSERT_EQ(missing.save(endProperty(), serializer, messages, 0, kFullMemberSave, kOwner, nullptr),
            MessageCode::Ok);
  EXPECT_TRUE(messages.contains(MessageCode::ExternalFileNotFound,
                                ("External file " + source + " not found.").c_str()));
  EXPECT_EQ(missing.sourceFile(), (target / (missing.id().str() + ".file.step")).string());
  // The serializer is shared by the three saves. The first two recorded no object, so the single
  // one belongs to this save.
  EXPECT_EQ(serializer.objects.size(), 1u);

  ExternalFile archive;
  // Just the text after the last dot counts: "scan.tar.gz" gives "gz", or ".gz" when the dot is
  // asked for. These calls work on the path's text, so the file need not exist.
  archive.setSource("/somewhere/scan.tar.gz");
  EXPECT_EQ(archive.extension(false), "gz");
  EXPECT_EQ(archive.extension(true), ".gz");
  EXPECT_EQ(archive.dataFileName(), archive.id().str() + ".file.gz");
}

TEST(ExternalFileTest, SerializersRunTheirWriterOrCarryTheOldFileOver) {
  TempFolder source("extsrc");
  TempFolder target("extsave");
  TrevalonMessages messages;

  ExternalSerializer written;
  std::string writerPath;
  // The writer captures writerPath by reference, so the string must outlive the save. It returns
  // an error to show that its code becomes the result of save.
  written.setWriter([&writerPath](const char* path) {
    writerPath = path;
    return MessageCode::WritingFile;
  });
  RecordingFileSerializer serializer(target.path().string());
  EXPECT_EQ(written.save(endProperty(), serializer, messages, 0, kFullMemberSave, kOwner, nullptr),
            MessageCode::WritingFile);
  // The writer gets the full target path. No source was set, so the extension is the serializer's
  // default, "trevalon".
  EXPECT_EQ(writerPath, (target / (written.id().str() + ".file.trevalon")).string());
  // The link and the extension are recorded even though the writer failed.
  EXPECT_EQ(serializer.links,
            std::vector<std::string>{kOwner + " files files " + written.id().str() + " array"});
  EXPECT_EQ(serializer.strings, std::vector<std::string>{written.id().str() + " extension=trevalon"});

  writeFile(source / (kMember + ".file.trevalon"), "component");
  TrevalonCache cache = cacheWith(source.path(), relsWith("files", linkTo(kMember)), "trevalon");
  ExternalSerializer carried;
  ASSERT_EQ(carried.loadFromFolder(cache, kOwner, endProperty(), messages), MessageCode::Ok);
  // A loaded serializer has no writer, so its save copies the file it was read from. The copy
  // keeps the name with kMember, because the load took over the linked id.
  EXPECT_FALSE(carried.hasWriter());
  RecordingFileSerializer other(target.path().string());
  ASSERT_EQ(carried.save(endProperty(), other, messages, 0, kFullMemberSave, kOwner, nullptr),
            MessageCode::Ok);
  EXPECT_EQ(readFile(target / (kMember + ".file.trevalon")), "component");
  EXPECT_EQ(carried.filePath(), (target / (kMember + ".file.trevalon")).string());

  ExternalSerializer unchanged;
  TrevalonCache same = cacheWith(source.path(), relsWith("files", linkTo(kMember)), "trevalon");
  ASSERT_EQ(unchanged.loadFromFolder(same, kOwner, endProperty(), messages), MessageCode::Ok);
  RecordingFileSerializer inPlace(source.path().string());
  ASSERT_EQ(unchanged.save(endProperty(), inPlace, messages, 0, kSameFolderMemberSave, kOwner, nullptr),
            MessageCode::Ok);
  // The state stays Loaded and does not become Saved: an unchanged member saved into its own
  // folder is left as it was.
  EXPECT_EQ(unchanged.state(), Loaded);
  EXPECT_TRUE(inPlace.objects.empty());
}

TEST(ExternalFileTest, EqualityByPathsThenIds) {
  ExternalFile a;
  ExternalFile b;
  EXPECT_TRUE(a.equals(b, false, false));  // both New, equal (empty) paths, different Ids
  // Once neither is New, the differing ids count: the same pair that was equal above no longer is.
  a.setLoaded(false);
  b.setLoaded(false);
  EXPECT_FALSE(a.equals(b, false, false));
  ExternalFile copy(a);
  EXPECT_TRUE(a.equals(copy, false, false));
  ExternalSerializer serializer;
  // Another class is not equal, even though neither member has a path.
  EXPECT_FALSE(a.equals(serializer, false, false));
  EXPECT_EQ(a.propertyNames(), std::vector<std::string>{"extension"});
}

// A holder with a binary member and an external file, read from one project folder, saved into
// another folder and read back from there.
TEST(ExternalFileTest, MembersSavedIntoAnotherFolderReloadWithTheSameValues) {
  TempFolder first("project-a");
  TempFolder second("project-b");
  const std::string binaryName = kOwner + ".file.trv";
  ASSERT_EQ(writeBinaryArrayFile(std::vector<double>{1.0, 2.5, -3.0, 4.0}, (first / binaryName).string()), 0);
  writeFile(first / (kMember + ".file.step"), "solid");

  TrevalonMessages messages;
  TrevalonCache cache = cacheWith(first.path(), relsWith("externalfiles", linkTo(kMember)), "step");
  BinarySerializer data;
  // The binary member is given its file name directly, without the attribute in the owner's entry
  // that a holder's load would read.
  ASSERT_EQ(data.loadFileName(cache, binaryName, kOwner, messages), MessageCode::Ok);
  ExternalFile file;
  ASSERT_EQ(file.loadFromFolder(cache, kOwner, endProperty(), messages), MessageCode::Ok);
  const std::vector<double>* values = nullptr;
  ASSERT_TRUE(data.getData(values));  // values in memory, unchanged: the save copies the file
  // Two components group the four values into pairs, which shows in the text file as "(1.0, 2.5)"
  // and "(-3.0, 4.0)".
  data.setComponents(2);

  RecordingFileSerializer serializer(second.path().string());
  ASSERT_EQ(data.saveData(serializer, kOwner, true, messages), MessageCode::Ok);
  ASSERT_EQ(file.save(endProperty(), serializer, messages, 0, kFullMemberSave, kOwner, nullptr),
            MessageCode::Ok);
  EXPECT_TRUE(messages.isEmpty());
  // Just data files appear, because the recording serializer notes the JSON entries without
  // writing them. That is why the entries for reading back are built again by cacheWith.
  EXPECT_EQ(
      orvtest::namesIn(second.path()),
      (std::vector<std::string>{kOwner + ".file.trv", kOwner + ".file.trv.txt", kMember + ".file.step"}));
  EXPECT_EQ(readFile(second / (kOwner + ".file.trv.txt")), "(1.0, 2.5),\n(-3.0, 4.0)\n");

  TrevalonCache reread = cacheWith(second.path(), relsWith("externalfiles", linkTo(kMember)), "step");
  BinarySerializer dataAgain;
  ASSERT_EQ(dataAgain.loadFileName(reread, data.binaryFileBaseName(), kOwner, messages), MessageCode::Ok);
  ExternalFile fileAgain;
  ASSERT_EQ(fileAgain.loadFromFolder(reread, kOwner, endProperty(), messages), MessageCode::Ok);
  const std::vector<double>* reloaded = nullptr;
  ASSERT_TRUE(dataAgain.getData(reloaded));
  // values still points into data, which therefore has to stay alive until this comparison.
  EXPECT_EQ(*reloaded, *values);
  EXPECT_EQ(readFile(fileAgain.sourceFile()), "solid");
  // Both members now carry the id kMember and name the same file in the second folder: file
  // through its save, fileAgain through its load.
  EXPECT_TRUE(fileAgain.equals(file, false, true));
  EXPECT_TRUE(messages.isEmpty());
}

}  // namespace
}  // namespace TrevalonDataModel
