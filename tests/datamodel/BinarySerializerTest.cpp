// Binary array members: the file name taken from the holder's entry, values read once on demand,
// the save into a folder (write, copy, copy of the text copy, nothing when already in place), and the
// text copies of mesh fields and of saved folders.
#include "datamodel/persistence/BinarySerializer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "FileMemberTestSupport.h"
#include "datamodel/core/DeterministicMode.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/BinaryVariableType.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/schema/geometry/MeshField.h"
#include "datamodel/schema/geometry/MeshRunLengthEncoding.h"
#include "datamodel/schema/geometry/MeshSparseEncoding.h"
#include "datamodel/schema/persistence/BinaryTextCopies.h"
#include "tests/datamodel/MessagesTestSupport.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

using orvtest::bytesOf;
using orvtest::readFile;
using orvtest::RecordingFileSerializer;
using orvtest::TempFolder;
using orvtest::writeFile;

const std::string kOwner = "0a1b2c3d-0000-4000-8000-00000000beef";
// A member's file is named after the id of its holder plus this ending. The constant is built from
// kOwner, so it must stay below it: globals of one source file are initialized in the order of
// their definitions.
const std::string kFileName = kOwner + ".file.trv";

// A member read from folder as the holder's attribute "Data" = name.
BinarySerializer loadedFrom(const std::filesystem::path& folder, const std::string& name,
                            TrevalonMessages& messages) {
  // The cache ends with this call, while the tests go on to read values through the returned
  // member.
  TrevalonCache cache(folder.string(), StorageMode::Separated);
  BinarySerializer member;
  // EXPECT is needed here because the ASSERT macros return without a value and do not compile in a
  // function that returns one. Ok is expected for a missing file as well, since that only adds a
  // warning.
  EXPECT_EQ(member.loadFileName(cache, name, kOwner, messages), MessageCode::Ok);
  return member;
}

TEST(BinarySerializerTest, TakesItsFileFromTheHoldersAttribute) {
  TempFolder folder("binmember");
  writeFile(folder / kFileName, bytesOf("01 00 00 00 FF FF FF FF"));
  TrevalonMessages messages;
  // Loading settles only the name, folder and state; the values stay in the file until they are
  // asked for.
  BinarySerializer member = loadedFrom(folder.path(), kFileName, messages);
  EXPECT_EQ(member.filePath(), (folder / kFileName).string());
  EXPECT_EQ(member.binaryFileBaseName(), kFileName);
  EXPECT_EQ(member.state(), Loaded);
  EXPECT_EQ(member.folder(), folder.path().string());
  EXPECT_TRUE(messages.isEmpty());

  BinarySerializer none = loadedFrom(folder.path(), "", messages);
  EXPECT_EQ(none.filePath(), "");
  EXPECT_EQ(none.state(), Loaded);

  // A file that is not there does not fail the load: the member keeps the path and one warning
  // names the holder and the file. All three loads share messages, so the count of one also shows
  // that the two before added no warning.
  BinarySerializer missing = loadedFrom(folder.path(), "gone.file.trv", messages);
  EXPECT_EQ(missing.filePath(), (folder / "gone.file.trv").string());
  ASSERT_EQ(messages.warnings().size(), 1u);
  EXPECT_EQ(messages.warnings()[0].code(), MessageCode::ExternalFileNotFound);
  EXPECT_EQ(messages.warnings()[0].text(), kOwner + ": Cannot find " + (folder / "gone.file.trv").string());
  EXPECT_EQ(messages.warnings()[0].objectType(), "BinarySerializer");
}

TEST(BinarySerializerTest, NamesThatLeaveTheProjectFolderAreRefused) {
  TempFolder folder("binmember");
  // This file lies next to the project folder, so "../secret" names something that exists. The
  // refusal must come from the name, not from a file that cannot be found.
  writeFile(folder / "secret", "x");
  // Both kinds of slash are refused on any platform, and so is an absolute path. "a..b" would stay
  // inside the folder but is refused too, as it contains two dots in a row.
  const char* names[] = {"../secret", "..", "sub/x.file.trv", "sub\\x.file.trv", "/etc/passwd", "a..b"};
  for (const char* name : names) {
    TrevalonCache cache((folder / "project").string(), StorageMode::Separated);
    TrevalonMessages messages;
    BinarySerializer member;
    EXPECT_EQ(member.loadFileName(cache, name, kOwner, messages), MessageCode::ReadingFile) << name;
    EXPECT_EQ(member.filePath(), "") << name;
    // A refused name leaves the member as it was when constructed, with no path and in state New,
    // so a later read has no file to open.
    EXPECT_EQ(member.state(), New) << name;
    EXPECT_TRUE(messages.contains(MessageCode::ReadingFile)) << name;
  }
}

TEST(BinarySerializerTest, ValuesAreReadOnceOnDemandAndKept) {
  TempFolder folder("binmember");
  writeFile(folder / kFileName, bytesOf("01 00 00 00 FF FF FF FF"));
  TrevalonMessages messages;
  BinarySerializer member = loadedFrom(folder.path(), kFileName, messages);
  EXPECT_FALSE(member.hasData());
  const std::vector<int32_t>* values = nullptr;
  // The first request reads the file and keeps the values in the member; the caller gets a pointer
  // to them, not a copy.
  ASSERT_TRUE(member.getData(values));
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(*values, (std::vector<int32_t>{1, -1}));
  EXPECT_TRUE(member.hasData());

  // With the file gone, the second request can only be answered from memory, and it returns the
  // same pointer as the first.
  std::filesystem::remove(folder / kFileName);
  const std::vector<int32_t>* again = nullptr;
  ASSERT_TRUE(member.getData(again));
  EXPECT_EQ(again, values);
  // Another element type than the one in memory fails without reading.
  const std::vector<float>* floats = nullptr;
  // The member holds Int32 values now. They are not converted to another element type, and the
  // caller's pointer stays null.
  EXPECT_FALSE(member.getData(floats));
  EXPECT_EQ(floats, nullptr);

  // No file and no values is not an error: getData returns true and the pointer stays null.
  // Callers therefore have to check the pointer as well as the result.
  BinarySerializer noFile;
  const std::vector<double>* nothing = nullptr;
  EXPECT_TRUE(noFile.getData(nothing));
  EXPECT_EQ(nothing, nullptr);

  // An unreadable file leaves the member without values.
  writeFile(folder / "odd.file.trv", bytesOf("01 02 03"));
  BinarySerializer odd = loadedFrom(folder.path(), "odd.file.trv", messages);
  EXPECT_FALSE(odd.getData(values));
  EXPECT_FALSE(odd.hasData());
}

TEST(BinarySerializerTest, AppendToReadsUnsignedAndBoolValues) {
  TempFolder folder("binmember");
  writeFile(folder / "u.file.trv", bytesOf("02 00 00 00 00 00 00 00"));
  writeFile(folder / "b.file.trv", bytesOf("05 03"));
  TrevalonMessages messages;
  BinarySerializer runs = loadedFrom(folder.path(), "u.file.trv", messages);
  // The vector starts with one value to show that appendTo adds to it and does not replace its
  // content.
  std::vector<uint64_t> unsignedValues{1};
  ASSERT_TRUE(runs.appendTo(unsignedValues));
  EXPECT_EQ(unsignedValues, (std::vector<uint64_t>{1, 2}));
  BinarySerializer bits = loadedFrom(folder.path(), "b.file.trv", messages);
  std::vector<bool> boolValues;
  ASSERT_TRUE(bits.appendTo(boolValues));
  EXPECT_EQ(boolValues, (std::vector<bool>{true, false, true}));
}

TEST(BinarySerializerTest, LoadAndSaveOfTheMemberItselfAreRefused) {
  BinarySerializer member;
  TrevalonCache cache("/nowhere", StorageMode::Separated);
  TrevalonMessages messages;
  // A member is stored as an attribute of its holder and has no entry of its own, so the general
  // load and save must fail with a message. The working ways are loadFileName and saveData.
  EXPECT_EQ(member.load(cache, TrevalonJson(), messages, nullptr), MessageCode::ReadingFile);
  EXPECT_TRUE(
      messages.contains(MessageCode::ReadingFile,
                        "BinarySerializer is not TrevalonUniqueObject, thus it cannot be loaded directly!"));
  RecordingFileSerializer serializer("/nowhere");
  EXPECT_EQ(member.save(endProperty(), serializer, messages, 0, SaveFlags::Full, kOwner, nullptr),
            MessageCode::WritingFile);
  EXPECT_TRUE(
      messages.contains(MessageCode::WritingFile,
                        "BinarySerializer is not TrevalonUniqueObject, thus it cannot be saved directly!"));
}

TEST(BinarySerializerTest, ValuesInMemoryAreWrittenWithTheirTextCopy) {
  TempFolder target("binsave");
  BinarySerializer member;
  // These values exist only in memory; saveData has to write them as a new file, since there is
  // none to copy.
  member.setData(std::vector<double>{1.0, 0.5, 2.0, 3.0});
  // The number of components shapes only the text copy, two values to a parenthesized group. The
  // binary file holds the four values in a row and does not record the grouping.
  member.setComponents(2);
  RecordingFileSerializer serializer(target.path().string());
  TrevalonMessages messages;
  ASSERT_EQ(member.saveData(serializer, kOwner, true, messages), MessageCode::Ok);
  // After the save the member points to the file just written, named after the owner id passed to
  // saveData.
  EXPECT_EQ(member.filePath(), (target / kFileName).string());
  EXPECT_EQ(member.state(), Saved);
  EXPECT_EQ(member.folder(), target.path().string());
  std::vector<double> read;
  ASSERT_EQ(readBinaryArrayFile(member.filePath(), read), MessageCode::Ok);
  EXPECT_EQ(read, (std::vector<double>{1.0, 0.5, 2.0, 3.0}));
  EXPECT_EQ(readFile(target / (kFileName + ".txt")), "(1.0, 0.5),\n(2.0, 3.0)\n");
  EXPECT_TRUE(messages.isEmpty());
}

TEST(BinarySerializerTest, AFileFromAnotherFolderIsCopiedOnceWithItsTextCopy) {
  TempFolder source("binsrc");
  TempFolder target("binsave");
  writeFile(source / kFileName, bytesOf("01 00 00 00 FF FF FF FF"));
  // The source folder has a text copy as well. As the values have not been read, the save takes
  // over both files as they are.
  writeFile(source / (kFileName + ".txt"), "1,\n-1\n");
  TrevalonMessages messages;
  BinarySerializer member = loadedFrom(source.path(), kFileName, messages);
  RecordingFileSerializer serializer(target.path().string());
  ASSERT_EQ(member.saveData(serializer, kOwner, true, messages), MessageCode::Ok);
  // The member now belongs to the target folder. The next save compares against this path, which
  // is how it finds that nothing has to be copied.
  EXPECT_EQ(member.filePath(), (target / kFileName).string());
  EXPECT_EQ(member.state(), Saved);
  EXPECT_EQ(readFile(target / kFileName), bytesOf("01 00 00 00 FF FF FF FF"));
  EXPECT_EQ(readFile(target / (kFileName + ".txt")), "1,\n-1\n");

  // Saved again into the same folder: the file is already the target and stays as it is.
  const auto written = std::filesystem::last_write_time(target / kFileName);
  ASSERT_EQ(member.saveData(serializer, kOwner, false, messages), MessageCode::Ok);
  EXPECT_EQ(std::filesystem::last_write_time(target / kFileName), written);
  EXPECT_EQ(readFile(target / kFileName), bytesOf("01 00 00 00 FF FF FF FF"));
  EXPECT_TRUE(messages.isEmpty());

  // The copy reloads with the same values.
  BinarySerializer reloaded = loadedFrom(target.path(), member.binaryFileBaseName(), messages);
  const std::vector<int32_t>* values = nullptr;
  ASSERT_TRUE(reloaded.getData(values));
  EXPECT_EQ(*values, (std::vector<int32_t>{1, -1}));
}

TEST(BinarySerializerTest, ALoadedMemberSavedInPlaceKeepsItsBytes) {
  TempFolder folder("binsave");
  writeFile(folder / kFileName, bytesOf("01 00 00 00"));
  TrevalonMessages messages;
  BinarySerializer member = loadedFrom(folder.path(), kFileName, messages);
  // The folder is the same one the member was loaded from, but spelled with a trailing slash. The
  // save must still recognize its own file, as copying a file onto itself could fail or destroy
  // it.
  RecordingFileSerializer serializer(folder.path().string() + "/");
  ASSERT_EQ(member.saveData(serializer, kOwner, false, messages), MessageCode::Ok);
  EXPECT_EQ(readFile(folder / kFileName), bytesOf("01 00 00 00"));
  EXPECT_EQ(member.state(), Saved);
}

TEST(BinarySerializerTest, MissingOrAbsentFilesAndFailedWrites) {
  TempFolder source("binsrc");
  TempFolder target("binsave");
  TrevalonMessages messages;
  BinarySerializer missing = loadedFrom(source.path(), kFileName, messages);
  // Loading has already put a warning about the missing file into messages; clearing it leaves
  // only what the save reports.
  messages.clear();
  RecordingFileSerializer serializer(target.path().string());
  // A missing source file does not fail the save. The member keeps its old path into the source
  // folder, and a message says that the file was not found.
  EXPECT_EQ(missing.saveData(serializer, kOwner, false, messages), MessageCode::Ok);
  EXPECT_EQ(missing.filePath(), (source / kFileName).string());
  EXPECT_TRUE(messages.contains(MessageCode::ExternalFileNotFound,
                                ("Binary file '" + (source / kFileName).string() + "' not found.").c_str()));

  // Neither a file nor values: there is nothing to write, so the save succeeds without a message
  // and the member has no file name.
  BinarySerializer empty;
  messages.clear();
  EXPECT_EQ(empty.saveData(serializer, kOwner, false, messages), MessageCode::Ok);
  EXPECT_EQ(empty.binaryFileBaseName(), "");
  EXPECT_EQ(empty.state(), Saved);
  EXPECT_TRUE(messages.isEmpty());

  BinarySerializer unwritable;
  unwritable.setData(std::vector<int32_t>{1});
  // Two levels of this path do not exist, and saveData does not create them.
  RecordingFileSerializer nowhere((target / "missing" / "folder").string());
  EXPECT_EQ(unwritable.saveData(nowhere, kOwner, false, messages), MessageCode::WritingFile);
  // A failed write must leave no path and no Saved state, or the holder's entry would name a file
  // that was not written.
  EXPECT_EQ(unwritable.filePath(), "");
  EXPECT_NE(unwritable.state(), Saved);

  BinarySerializer badOwner;
  badOwner.setData(std::vector<int32_t>{1});
  // The owner id becomes part of the file name, so one that leads out of the folder is refused
  // like a bad name at load.
  EXPECT_EQ(badOwner.saveData(serializer, "../escape", false, messages), MessageCode::WritingFile);
  // The target folder is still empty after the four saves above, so none of them left a file or a
  // part of one.
  EXPECT_EQ(orvtest::namesIn(target.path()), std::vector<std::string>{});
}

TEST(BinarySerializerTest, TextCopyFromGivenValues) {
  TempFolder folder("bintext");
  // The member holds no values of its own. saveTextCopy takes them as an argument and uses only
  // the owner id and the folder to build the name.
  BinarySerializer member;
  // No values is an error here, while writeArrayTextCopy accepts an empty array and removes the
  // old copy.
  EXPECT_EQ(member.saveTextCopy(std::vector<uint64_t>{}, kOwner, folder.path().string(), 1),
            MessageCode::EmptyVector);
  EXPECT_EQ(member.saveTextCopy(std::vector<uint64_t>{1}, kOwner, "", 1), MessageCode::EmptyPath);
  ASSERT_EQ(member.saveTextCopy(std::vector<uint64_t>{1, 2}, kOwner, folder.path().string(), 1),
            MessageCode::Ok);
  EXPECT_EQ(readFile(folder / (kFileName + ".txt")), "1,\n2\n");
}

TEST(BinarySerializerTest, CopiesCloneTheValuesAndEqualityComparesFiles) {
  TempFolder folder("binequal");
  writeFile(folder / "a.file.trv", "same");
  writeFile(folder / "b.file.trv", "same");
  writeFile(folder / "c.file.trv", "other");
  TrevalonMessages messages;
  BinarySerializer a = loadedFrom(folder.path(), "a.file.trv", messages);
  BinarySerializer b = loadedFrom(folder.path(), "b.file.trv", messages);
  BinarySerializer c = loadedFrom(folder.path(), "c.file.trv", messages);
  BinarySerializer gone = loadedFrom(folder.path(), "gone.file.trv", messages);
  // The last argument decides whether the files' contents count. The first two files have
  // different names and equal bytes, so they are equal; the third differs only once contents are
  // compared.
  EXPECT_TRUE(a.equals(b, false, true));
  EXPECT_FALSE(a.equals(c, false, true));
  EXPECT_TRUE(a.equals(c, false, false));
  // A file that cannot be found is unequal to an existing one when contents are compared.
  EXPECT_FALSE(a.equals(gone, false, true));

  BinarySerializer original;
  original.setData(std::vector<int32_t>{4, 5});
  // The copy gets its own values, so giving the original new ones afterwards must not change it.
  // Sharing one array would make both return 6.
  BinarySerializer copy(original);
  original.setData(std::vector<int32_t>{6});
  const std::vector<int32_t>* values = nullptr;
  ASSERT_TRUE(copy.getData(values));
  EXPECT_EQ(*values, (std::vector<int32_t>{4, 5}));
  BinarySerializer assigned;
  assigned = original;
  // The pointer last referred to the values of the other copy; a successful getData sets it anew.
  ASSERT_TRUE(assigned.getData(values));
  EXPECT_EQ(*values, (std::vector<int32_t>{6}));
}

// A field of two Float32 pairs with a run-length encoding, saved one file per object into folder.
void saveEncodedField(const std::filesystem::path& folder) {
  MeshField field;
  // A failed ASSERT ends only this helper. The calling test goes on and then fails on the files it
  // expects.
  ASSERT_TRUE(field.setId("field-1"));
  field.setComponents(2);
  // Two tuples of two components match the four values set below.
  field.setNumberOfTuples(2);
  field.setDataType(BinaryVariableType::Float32);
  field.getData().setData(std::vector<float>{1.5f, 2.0f, 3.0f, 4.0f});
  auto runs = std::make_shared<MeshRunLengthEncoding>();
  ASSERT_TRUE(runs->setId("runs-1"));
  runs->setEncodingType(2);
  // The encoding is a separate object with its own id, so its values go to runs-1.file.trv, while
  // those of the field go to field-1.file.trv.
  runs->getDataRuns().setData(std::vector<uint64_t>{4, 5});
  field.getEncoding().set(runs);
  TrevalonMessages messages;
  // Values set in memory are written during this save, so the tests below start from files alone
  // and open new objects on them.
  ASSERT_TRUE(field.saveProject(folder.string(), messages, StorageMode::Separated, nullptr))
      << messages.toText(true, true, true, true);
}

// A data file that another save put in the member's place, or that changed, since the member was
// loaded or saved holds values of another project: it is not read, and the failure says why. The
// file a save of the member itself put in place is the member's own.
TEST(BinarySerializerTest, AFileReplacedSinceTheLoadIsNotRead) {
  TempFolder temp("binreplaced");
  const std::filesystem::path folder = temp / "saved";
  saveEncodedField(folder);
  const std::string path = (folder / "field-1.file.trv").string();
  struct Case {
    const char* what;
    // Runs after the member is loaded and before its values are first read, the span in which the
    // file can change unnoticed.
    std::function<void()> replace;
  };
  // The rows run in this order on the same folder, and the second one's change stays for the part
  // after the loop. An ASSERT inside a lambda returns from the lambda only.
  const Case cases[] = {
      {"replaced by another save",
       [&] {
         MeshField other;
         TrevalonMessages messages;
         ASSERT_TRUE(other.openProject(folder.string(), messages, nullptr));
         // Four Float32 values again, 16 bytes like the file before, so the size alone would not
         // show the replacement.
         other.getData().setData(std::vector<float>{9.0f, 9.0f, 9.0f, 9.0f});
         ASSERT_TRUE(other.saveProject(folder.string(), messages, StorageMode::Separated, nullptr));
       }},
      {"changed in place", [&] { writeFile(path, std::string(8, '\0')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opened anew for each case, so the file as it is now becomes the state that later reads are
    // compared with.
    MeshField opened;
    TrevalonMessages messages;
    ASSERT_TRUE(opened.openProject(folder.string(), messages, nullptr));
    c.replace();
    const std::vector<float>* values = nullptr;
    // The overload without messages can report the failure only through its result; the one below
    // also explains it. One error in the list at the end belongs to that second call.
    EXPECT_FALSE(opened.getData().getData(values));
    EXPECT_FALSE(opened.getData().getData(values, messages));
    EXPECT_EQ(values, nullptr);
    ASSERT_EQ(messages.errors().size(), 1u);
    EXPECT_EQ(messages.errors().front().code(), MessageCode::ReadingFile);
    EXPECT_EQ(messages.errors().front().text(),
              "Cannot read the data file \"" + path +
                  "\": another save has replaced or changed it since it was loaded, so it holds no values "
                  "of this project.");
  }

  MeshField mine;
  TrevalonMessages messages;
  ASSERT_TRUE(mine.openProject(folder.string(), messages, nullptr));
  // The values have not been read, so this save carries the file over to the new folder. The file
  // there is newer than the load, yet it must pass as the member's own, so the save has to renew
  // what the member remembers about its file.
  ASSERT_TRUE(mine.saveProject((temp / "copy").string(), messages, StorageMode::Separated, nullptr));
  const std::vector<float>* values = nullptr;
  ASSERT_TRUE(mine.getData().getData(values, messages)) << messages.toText(true, true, true, true);
  ASSERT_NE(values, nullptr);
  // The two values the folder's file holds since it was changed in place.
  EXPECT_EQ(values->size(), 2u);
}

// Each file of folder with its bytes, by name.
std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  // A folder that does not exist counts as one without files. This lets the test below compare a
  // target that was not created with an empty map.
  if (!std::filesystem::exists(folder)) return files;
  for (const std::string& name : orvtest::namesIn(folder)) files[name] = readFile(folder / name);
  return files;
}

// A member whose file another process's save replaced since the load, saved without its values being
// read, would put that save's values under this project's entry: in place (the file kept) or into
// another folder (the file copied). The save fails as the read would, and no folder changes.
TEST(BinarySerializerTest, ASaveDoesNotCarryAFileAnotherSaveReplaced) {
  struct Case {
    const char* what;
    // The storage mode used by all saves of the case, so that both ways of storing the entries go
    // through the same check.
    int32_t layout;
    bool elsewhere;  // saved into another folder
  };
  const Case cases[] = {
      {"one file, renamed and saved in place", StorageMode::SingleFile, false},
      {"separate files, only the owner changed, saved in place", StorageMode::Separated, false},
      {"separate files, saved into another folder", StorageMode::Separated, true},
      {"one file, saved into another folder", StorageMode::SingleFile, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp("bincarried");
    const std::filesystem::path folder = temp / "saved";
    const std::filesystem::path other = temp / "other";
    {
      MeshField field;
      ASSERT_TRUE(field.setId("field-1"));
      field.setName("Original");
      field.setComponents(2);
      field.setNumberOfTuples(2);
      field.setDataType(BinaryVariableType::Float32);
      field.getData().setData(std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f});
      TrevalonMessages messages;
      ASSERT_TRUE(field.saveProject(folder.string(), messages, c.layout, nullptr))
          << orvtest::errorsOf(messages);
    }
    // Opened before the other save and without asking for the values, so the member knows only the
    // path and the state of the file at this point.
    MeshField mine;
    TrevalonMessages messages;
    ASSERT_TRUE(mine.openProject(folder.string(), messages, nullptr)) << orvtest::errorsOf(messages);
    {
      MeshField theirs;
      ASSERT_TRUE(theirs.openProject(folder.string(), messages, nullptr));
      // Six values in three tuples of two. If they were kept under the entry of the first field,
      // which still says two tuples, count and content would no longer fit together.
      theirs.getData().setData(std::vector<float>{42.0f, 42.0f, 42.0f, 42.0f, 42.0f, 42.0f});
      theirs.setNumberOfTuples(3);
      ASSERT_TRUE(theirs.saveProject(folder.string(), messages, c.layout, nullptr))
          << orvtest::errorsOf(messages);
    }
    // Taken after the other save, because its result is what has to survive the refused one.
    const auto before = filesIn(folder);
    const std::string path = mine.getData().filePath();
    // Only the name changes. The save then has a reason to write the entry, but no new values that
    // would justify replacing the data file.
    mine.setName("Renamed");
    // The member has no values in memory to write in place of the file, so keeping or copying it
    // is the only way to save, and that is refused.
    EXPECT_FALSE(mine.saveProject((c.elsewhere ? other : folder).string(), messages, c.layout, nullptr));
    EXPECT_TRUE(messages.contains(
        MessageCode::ReadingFile,
        ("Cannot read the data file \"" + path +
         "\": another save has replaced or changed it since it was loaded, so it holds no values of this "
         "project.")
            .c_str()))
        << messages.toText(true, true, true, true);
    // Names and bytes of all files are compared, entries included. A save that wrote the new name
    // first and failed at the data file afterwards would be caught here.
    EXPECT_EQ(filesIn(folder), before);
    // The other folder must hold no files, neither a copied data file nor an entry that refers to
    // one.
    EXPECT_EQ(filesIn(other), (std::map<std::string, std::string>{}));
  }
}

TEST(BinarySerializerTest, TextCopiesOfASavedFolder) {
  TempFolder temp("textcopies");
  const std::filesystem::path folder = temp / "saved";
  saveEncodedField(folder);
  // An ordinary project save writes no text copies, so the ones checked below come from
  // saveBinaryTextCopies.
  ASSERT_FALSE(std::filesystem::exists(folder / "field-1.file.trv.txt"));

  // The copies go beside the files, or into another folder; deterministic mode is as it was.
  DeterministicModeScope deterministic(true);
  ASSERT_EQ(saveBinaryTextCopies(folder.string(), ""), MessageCode::Ok);
  EXPECT_TRUE(isDeterministicMode());
  // The grouping in pairs is not in the binary file; it comes from the field's entry in the
  // folder. The run lengths are written one per line.
  EXPECT_EQ(readFile(folder / "field-1.file.trv.txt"), "(1.5, 2.0),\n(3.0, 4.0)\n");
  EXPECT_EQ(readFile(folder / "runs-1.file.trv.txt"), "4,\n5\n");
  const std::filesystem::path text = temp / "text";
  std::filesystem::create_directory(text);
  ASSERT_EQ(saveBinaryTextCopies(folder.string(), text.string()), MessageCode::Ok);
  EXPECT_EQ(orvtest::namesIn(text),
            (std::vector<std::string>{"field-1.file.trv.txt", "runs-1.file.trv.txt"}));
  EXPECT_EQ(readFile(text / "field-1.file.trv.txt"), "(1.5, 2.0),\n(3.0, 4.0)\n");

  // An ordinary file serves as the wrong kind of path, first as the folder to read and then as the
  // folder to write to.
  writeFile(temp / "plain", "x");
  EXPECT_EQ(saveBinaryTextCopies("", ""), MessageCode::EmptyPath);
  EXPECT_EQ(saveBinaryTextCopies((temp / "missing").string(), ""), MessageCode::PathNotFound);
  EXPECT_EQ(saveBinaryTextCopies((temp / "plain").string(), ""), MessageCode::PathNotDirectory);
  EXPECT_EQ(saveBinaryTextCopies(folder.string(), (temp / "plain").string()), MessageCode::PathNotDirectory);
  EXPECT_TRUE(isDeterministicMode());
  // A binary file whose holder has no entry in the folder.
  writeFile(folder / "orphan-1.file.trv", bytesOf("01 00 00 00"));
  EXPECT_EQ(saveBinaryTextCopies(folder.string(), ""), MessageCode::ObjectNotFound);
}

TEST(BinarySerializerTest, TextCopiesOfAMeshFieldAndOfATree) {
  TempFolder temp("fieldcopies");
  const std::filesystem::path folder = temp / "saved";
  saveEncodedField(folder);
  MeshField field;
  TrevalonMessages messages;
  ASSERT_TRUE(field.openProject(folder.string(), messages, nullptr))
      << messages.toText(true, true, true, true);
  EXPECT_TRUE(field.hasEncoding());
  uint64_t count = 0;
  // Two components times two tuples give 4, the number of values stored. The count is returned
  // through the pointer, so a null pointer makes the call fail.
  EXPECT_TRUE(field.valueCount(&count));
  EXPECT_EQ(count, 4u);
  EXPECT_FALSE(field.valueCount(nullptr));

  // Neither level of this path exists yet; the call creates both. It starts from the opened
  // object, not from a folder, and reaches the encoding through the field.
  const std::filesystem::path tree = temp / "tree" / "copies";
  ASSERT_EQ(saveBinaryTextCopiesOfTree(field, tree.string()), MessageCode::Ok);
  EXPECT_EQ(readFile(tree / "field-1.file.trv.txt"), "(1.5, 2.0),\n(3.0, 4.0)\n");
  EXPECT_EQ(readFile(tree / "runs-1.file.trv.txt"), "4,\n5\n");
  writeFile(temp / "plain", "x");
  EXPECT_EQ(saveBinaryTextCopiesOfTree(field, (temp / "plain").string()), MessageCode::PathNotDirectory);

  // Without values of its own a field writes nothing, whatever its encoding holds; with Components 0
  // it writes one value per line.
  MeshField bare;
  ASSERT_TRUE(bare.setId("bare-1"));
  EXPECT_FALSE(bare.hasEncoding());
  auto sparse = std::make_shared<MeshSparseEncoding>();
  sparse->setEncodingType(1);
  sparse->getData().setData(std::vector<uint64_t>{3});
  bare.getEncoding().set(sparse);
  const std::filesystem::path out = temp / "out";
  EXPECT_EQ(writeBinaryTextCopy(bare, out.string()), MessageCode::EmptyVector);
  EXPECT_FALSE(std::filesystem::exists(out / "bare-1.file.trv.txt"));
  MeshField single;
  ASSERT_TRUE(single.setId("single-1"));
  // Components is not set on this field. Passing 0 on to writeArrayTextCopy would write nothing
  // and remove an old copy, so the field's text copy has to use one value per line in that case.
  single.getData().setData(std::vector<int32_t>{1, -2, 3});
  EXPECT_EQ(writeBinaryTextCopy(single, out.string()), MessageCode::Ok);
  EXPECT_EQ(readFile(out / "single-1.file.trv.txt"), "1,\n-2,\n3\n");
  // Neither a folder nor a folder of its own.
  EXPECT_EQ(writeBinaryTextCopy(single, ""), MessageCode::EmptyPath);
}

}  // namespace
}  // namespace TrevalonDataModel
