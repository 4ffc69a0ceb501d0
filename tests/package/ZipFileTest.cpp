/*
 * Checks the zip wrapper against real archives in a temporary folder: lookup, walking, reading,
 * extraction to disk, packing of folder trees, and the refusal of archives whose entries share
 * bytes. Archives come from helpers or from ZipFile itself, and some are altered on disk before
 * they are opened. `find`, `first` and `next` choose a current entry, and entry info, reads and
 * extraction then work on it, so a test must select before it reads. Failures are mostly compared
 * by their full message, so a change of wording in ZipFile shows up here.
 */
#include "package/ZipFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "diagnostics/TextConversion.h"
#include "package/ZipFileOutput.h"
#include "package/ZipWriteBudget.h"
#include "tests/package/ZipBuilder.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using orvtest::readFile;
using orvtest::TempFolder;
using orvtest::writeFile;
using orvtest::ZipEntry;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using testing::UnorderedElementsAre;

// Reads that are not about the limit.
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 40;

// Turns the outcome of a call into text that can be compared. The placeholder for success is
// itself compared with in the extraction tests below, so its wording must change in all those
// places together. Exceptions of other types pass through and fail the test.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZipFile::Exception& e) {
    return e.what();
  }
  return "(no ZipFile::Exception)";
}

// The framework builds a new fixture for each test, so no archive carries over from one to the
// next. As a member, the folder also outlives the ZipFile objects that a test body declares.
class ZipFileTest : public testing::Test {
 protected:
  TempFolder temp{"zipfile"};
};

TEST_F(ZipFileTest, FindComparesTheWholeStoredNameWithCase) {
  orvtest::writeZip(temp / "p.zip", {{"manifest.json", "{}"}, {"models/part.sat", "solid"}});
  ZipFile zip;
  zip.open(temp / "p.zip", ZipFile::ReadOnly);
  // Three near misses: a different case, the last part of a path without its folder, and a folder
  // that is a prefix of a name but no entry of its own.
  EXPECT_FALSE(zip.find(L"Manifest.json"));
  EXPECT_FALSE(zip.find(L"part.sat"));
  EXPECT_FALSE(zip.find(L"models"));
  ASSERT_TRUE(zip.find(L"models/part.sat"));
  EXPECT_EQ(zip.entryInfo().name, "models/part.sat");
  EXPECT_EQ(zip.readAll(kNoLimit), "solid");
  // A failed lookup keeps the current entry.
  EXPECT_FALSE(zip.find(L"nothing"));
  EXPECT_EQ(zip.entryInfo().name, "models/part.sat");
  ASSERT_TRUE(zip.find(L"manifest.json"));
  EXPECT_EQ(zip.readAll(kNoLimit), "{}");
  // A NUL does not cut the name short.
  EXPECT_FALSE(zip.find(std::wstring(L"manifest.json\0evil", 18)));
}

TEST_F(ZipFileTest, WalkStopsAtTheLastEntryAndKeepsIt) {
  orvtest::writeZip(temp / "p.zip", {{"a", "1"}, {"dir/b", "22"}, {"c", "333"}});
  ZipFile zip;
  zip.open(temp / "p.zip", ZipFile::ReadOnly);
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  // `first` has already selected an entry, so the body must run before `next` is asked. A loop
  // testing `next` at its head would skip "a".
  zip.first();
  do {
    seen.emplace_back(zip.entryInfo().name, zip.entryInfo().size);
  } while (zip.next());
  EXPECT_THAT(seen, ElementsAre(std::pair<std::string, std::uint64_t>{"a", 1},
                                std::pair<std::string, std::uint64_t>{"dir/b", 2},
                                std::pair<std::string, std::uint64_t>{"c", 3}));
  // A further call at the end gives false again and does not move: "c" stays current until `first`
  // goes back.
  EXPECT_FALSE(zip.next());
  EXPECT_EQ(zip.entryInfo().name, "c");
  zip.first();
  EXPECT_EQ(zip.entryInfo().name, "a");
}

TEST_F(ZipFileTest, EmptyCreatedArchiveExistsAndHasNoCurrentEntry) {
  ZipFile zip;
  // By default libzip writes no file for an archive without entries, so the existence of this one
  // is worth checking by itself.
  zip.open(temp / "empty.zip", ZipFile::Create);
  zip.close();
  ASSERT_TRUE(fs::exists(temp / "empty.zip"));
  zip.open(temp / "empty.zip", ZipFile::ReadOnly);
  EXPECT_FALSE(zip.next());
  EXPECT_EQ(errorOf([&] { zip.entryInfo(); }),
            "Error getting information about the current zip file object (2)");
  EXPECT_EQ(errorOf([&] { zip.openEntry(); }), "Error opening the current zip file for reading (2)");
  zip.close();
  // A closed archive answers with the same words as an open one without entries, so the message
  // does not tell the two apart.
  EXPECT_EQ(errorOf([&] { zip.entryInfo(); }),
            "Error getting information about the current zip file object (2)");
}

TEST_F(ZipFileTest, ReadWithoutOpenEntryGivesNothingAndChunkedReadGivesAll) {
  // The odd 17 bytes keep the size from being a multiple of 1 MiB, so reading in blocks of a power
  // of two ends with a partly filled one.
  const std::string big(3 * 1048576 + 17, 'x');
  orvtest::writeZip(temp / "p.zip", {{"big", big}});
  ZipFile zip;
  zip.open(temp / "p.zip", ZipFile::ReadOnly);
  char buffer[16];
  // Reading with no entry open returns 0 and throws nothing, which looks just like the end of the
  // data. A caller has to open the entry first.
  EXPECT_EQ(zip.read(buffer, sizeof buffer), 0u);
  zip.openEntry();
  zip.openEntry();  // already open: nothing
  EXPECT_EQ(zip.read(buffer, sizeof buffer), sizeof buffer);
  zip.closeEntry();
  zip.closeEntry();  // none open: nothing
  // Only 16 bytes had been taken, so this 0 comes from the closed entry and not from the end of
  // its data.
  EXPECT_EQ(zip.read(buffer, sizeof buffer), 0u);
  // `readAll` opens the entry itself and starts at its beginning, whatever the small read before
  // it took. `readTo` gives the whole content once more, so a complete read leaves nothing half
  // consumed.
  EXPECT_EQ(zip.readAll(kNoLimit), big);
  std::ostringstream out;
  zip.readTo(out);
  EXPECT_EQ(out.str(), big);
}

TEST_F(ZipFileTest, ReadsDeflateBzip2AndStoredEntries) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "face " + std::to_string(i) + " loop edge coedge vertex\n";
  // The contents differ by their last letter, so data taken from a neighboring entry would not
  // pass for the right one.
  orvtest::writeZip(temp / "p.zip", {{"d.sat", text, ZipEntry::Method::deflate},
                                     {"b.sat", text + "b", ZipEntry::Method::bzip2},
                                     {"s.sat", text + "s", ZipEntry::Method::stored}});
  ZipFile zip;
  zip.open(temp / "p.zip", ZipFile::ReadOnly);
  ASSERT_TRUE(zip.find(L"d.sat"));
  EXPECT_EQ(zip.readAll(kNoLimit), text);
  ASSERT_TRUE(zip.find(L"b.sat"));
  EXPECT_EQ(zip.readAll(kNoLimit), text + "b");
  // The folder `out` does not exist yet and is made by the extraction. The entry has just been
  // read to its end, so this also shows that extraction starts over.
  zip.extractTo(temp / "out" / "b.sat");
  EXPECT_EQ(readFile(temp / "out" / "b.sat"), text + "b");
  ASSERT_TRUE(zip.find(L"s.sat"));
  EXPECT_EQ(zip.readAll(kNoLimit), text + "s");
}

TEST_F(ZipFileTest, OpenRefusesMissingAndNonZipFiles) {
  ZipFile zip;
  EXPECT_EQ(errorOf([&] { zip.open(temp / "absent.zip", ZipFile::ReadOnly); }),
            "Unable to open zip file: No such file");
  // The file exists and can be read but holds no zip structure, so the message must differ from
  // that of the absent file above.
  writeFile(temp / "text.zip", std::string(200, 'n'));
  EXPECT_EQ(errorOf([&] { zip.open(temp / "text.zip", ZipFile::ReadOnly); }),
            "Unable to open zip file: Not a zip archive");
  // A failed open leaves no archive behind.
  EXPECT_FALSE(zip.find(L"x"));
}

// The overlapping-entry zip bomb in its two forms: each entry reads sound, but all of them inflate the
// same kernel, so a few kilobytes of archive write its size times the entries. The zip library itself
// refuses neither form by default.
TEST_F(ZipFileTest, ArchivesWhoseEntriesShareTheirDataAreRefusedAtOpen) {
  const std::vector<std::string> names = {"a.sat", "b.sat", "c.sat"};
  for (const bool quoted : {true, false}) {
    SCOPED_TRACE(quoted ? "quoted overlap" : "full overlap");
    writeFile(temp / "bomb.zip", orvtest::overlappingZip(names, std::string(5000, 'k'), quoted));
    ZipFile zip;
    // All three entries share the data, yet the message names just one pair, the first two.
    EXPECT_EQ(errorOf([&] { zip.open(temp / "bomb.zip", ZipFile::ReadOnly); }),
              "Unable to open zip file: the data of the entries \"a.sat\" and \"b.sat\" overlap");
    EXPECT_FALSE(zip.find(L"a.sat"));
  }
  // The same entries apart open and read, zip64 size fields included.
  writeFile(temp / "apart.zip", orvtest::storedZip({{"a.sat", "one", std::nullopt},
                                                    {"b.sat", "two", std::nullopt},
                                                    {"huge.sat", "3", std::uint64_t{1} << 40}}));
  ZipFile zip;
  zip.open(temp / "apart.zip", ZipFile::ReadOnly);
  ASSERT_TRUE(zip.find(L"b.sat"));
  EXPECT_EQ(zip.readAll(kNoLimit), "two");
  ASSERT_TRUE(zip.find(L"huge.sat"));
  EXPECT_EQ(zip.entryInfo().size, std::uint64_t{1} << 40);
}

// The same bomb through the local headers: each header lies beyond where the one before would end were
// its extra field short, but every extra field is long enough to reach one shared deflate stream.
TEST_F(ZipFileTest, EntriesWhoseLocalExtraFieldsReachSharedDataAreRefusedAtOpen) {
  std::vector<std::string> names;
  // Gives 60 names, e10 to e69, all of the same length. Each entry would inflate the same 1 MiB,
  // so the whole archive would write 60 MiB from one stream.
  for (int i = 10; i < 70; ++i) names.push_back("e" + std::to_string(i) + ".sat");
  writeFile(temp / "bomb.zip", orvtest::sharedStreamZip(names, std::string(1 << 20, '\0')));
  ZipFile zip;
  EXPECT_EQ(errorOf([&] { zip.open(temp / "bomb.zip", ZipFile::ReadOnly); }),
            "Unable to open zip file: the data of the entries \"e10.sat\" and \"e11.sat\" overlap");
}

// A data descriptor belongs to its entry: the next entry may start right after it, not inside it.
TEST_F(ZipFileTest, DataDescriptorsAreTheirEntrysOwnBytes) {
  using orvtest::Descriptor;
  // Lowers the position that the central header of `name` records for its local header. In a
  // central header that position is a four-byte little-endian number at byte 42, and the name
  // starts at byte 46. The archive is taken by value, so the caller's copy stays intact and can
  // serve as the sound counterpart.
  const auto moveBack = [](std::string archive, const std::string& name, std::uint32_t back) {
    const std::string signature("PK\1\2", 4);
    for (std::size_t at = archive.find(signature); at != std::string::npos;
         at = archive.find(signature, at + 1)) {
      if (archive.compare(at + 46, name.size(), name) != 0) continue;
      std::uint32_t offset = 0;
      // Takes the highest byte first: the bytes 2C 01 00 00 give 300. With `back` at 1 the loop
      // below then stores 299 as 2B 01 00 00. Without the unsigned cast, a byte of 0x80 or more
      // would spread its sign over the higher bits.
      for (int i = 3; i >= 0; --i) offset = (offset << 8) | static_cast<unsigned char>(archive[at + 42 + i]);
      offset -= back;
      for (int i = 0; i < 4; ++i) archive[at + 42 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    }
    return archive;
  };
  // In the zip format a descriptor takes 12 bytes, four more with its optional signature, and 24
  // with the signature and eight-byte sizes. An entry's end therefore depends on the form used,
  // and the layout check has to get it right for all three.
  for (const Descriptor descriptor : {Descriptor::unsigned32, Descriptor::signed32, Descriptor::signed64}) {
    SCOPED_TRACE(static_cast<int>(descriptor));
    const std::string archive = orvtest::storedZip({{"a.sat", "one", std::nullopt, "", descriptor},
                                                    {"b.sat", "two", std::nullopt, "", descriptor},
                                                    {"c.sat", "three", std::nullopt, "", Descriptor::none}});
    // The unchanged archive has to open and read first. That proves the refusal further down comes
    // from the moved header and not from the descriptors as such.
    writeFile(temp / "p.zip", archive);
    {
      ZipFile zip;
      zip.open(temp / "p.zip", ZipFile::ReadOnly);
      for (const auto& [name, content] :
           {std::pair{L"a.sat", "one"}, {L"b.sat", "two"}, {L"c.sat", "three"}}) {
        ASSERT_TRUE(zip.find(name));
        EXPECT_EQ(zip.readAll(kNoLimit), content);
      }
    }
    // One byte is enough: b.sat now claims to start on the last byte of what belongs to a.sat.
    writeFile(temp / "p.zip", moveBack(archive, "b.sat", 1));
    ZipFile zip;
    EXPECT_EQ(errorOf([&] { zip.open(temp / "p.zip", ZipFile::ReadOnly); }),
              "Unable to open zip file: the data of the entries \"a.sat\" and \"b.sat\" overlap");
  }
}

// Archives as the common writers make them (extra fields, data descriptors of streamed entries) keep
// opening: the layout check refuses only what no writer produces.
TEST_F(ZipFileTest, ArchivesOfCommonWritersPassTheLayoutCheck) {
  writeFile(temp / "a.json", std::string(70000, 'a'));
  writeFile(temp / "b.sat", "solid");
  const std::string folder = temp.path().string();
  // Each command changes folder inside its own shell, so the test process keeps its working
  // directory and the archives store bare names. The second one writes to a pipe-like output with
  // data descriptors forced on, which gives the streamed layout.
  const std::string commands[] = {
      "cd '" + folder + "' && zip -q info.zip a.json b.sat",
      "cd '" + folder + "' && zip -q -fd - a.json b.sat > streamed.zip",
      "cd '" + folder + "' && " + ORV_SEVEN_ZIP + " a -tzip -bd seven.zip a.json b.sat > /dev/null",
  };
  // Stops the test with the command printed when a tool is absent or fails, rather than letting it
  // show up later as an archive that does not open.
  for (const std::string& command : commands) ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"info.zip", "streamed.zip", "seven.zip"}) {
    SCOPED_TRACE(name);
    ZipFile zip;
    zip.open(temp / name, ZipFile::ReadOnly);
    ASSERT_TRUE(zip.find(L"a.json"));
    EXPECT_EQ(zip.readAll(kNoLimit), std::string(70000, 'a'));
  }
}

// Windows tools store a non-ASCII name in code page 437 and give its UTF-8 form in an extra field; the
// zip library presents the UTF-8 form, and the layout check still finds each entry's data.
TEST_F(ZipFileTest, NamesStoredInCp437WithTheirUtf8FormOpenAndExtract) {
  // The stored name is 9 bytes long and its UTF-8 form 10. A data start computed from the name the
  // library presents would be one byte off. The letter g is no hexadecimal digit, so it ends the
  // escape before it.
  const std::string stored = "B\x81gel.sat";  // "Bügel.sat" in code page 437
  const std::string utf8 = "B\xc3\xbcgel.sat";
  writeFile(temp / "p.zip",
            orvtest::storedZip({{"a.sat", "one", std::nullopt},
                                {stored, "bracket", std::nullopt, orvtest::unicodePathField(stored, utf8)},
                                {"c.sat", "three", std::nullopt}}));
  ZipFile zip;
  zip.open(temp / "p.zip", ZipFile::ReadOnly);
  // The lookup uses the UTF-8 form, and the entry info below reports that form too, although the
  // header holds the other bytes.
  ASSERT_TRUE(zip.find(toWide(utf8)));
  EXPECT_EQ(zip.entryInfo().name, utf8);
  EXPECT_EQ(zip.readAll(kNoLimit), "bracket");
  fs::create_directories(temp / "out");
  zip.extractInside(temp / "out", fs::path(utf8));
  EXPECT_EQ(readFile(temp / "out" / utf8), "bracket");
  ASSERT_TRUE(zip.find(L"c.sat"));
  EXPECT_EQ(zip.readAll(kNoLimit), "three");
}

// What an entry declares and what it inflates to are both held to the limit of a read into memory.
TEST_F(ZipFileTest, ReadAllHoldsNoMoreThanItsLimit) {
  const std::string content(100000, 'm');
  orvtest::writeZip(temp / "honest.zip", {{"m.json", content}});
  orvtest::writeZip(temp / "lying.zip", {{"m.json", content}});
  // The entry now declares 10 bytes but still inflates to 100000. A check of the declared size
  // alone would let it pass under the limit of 50000, so the bytes must be counted while they are
  // read.
  orvtest::setDeclaredSize(temp / "lying.zip", "m.json", 10);
  const std::string refused =
      "Error reading the current zip file object: the entry \"m.json\" holds more than the ";
  // The first two rows pin the boundary: a limit equal to the size is allowed, and one byte less
  // is refused.
  struct Case {
    const char* archive;
    std::uint64_t limit;
    std::string outcome;
  } cases[] = {
      {"honest.zip", 100000, content},
      {"honest.zip", 99999, refused + "99999 bytes it may have"},
      {"lying.zip", 50000, refused + "50000 bytes it may have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + std::to_string(c.limit));
    ZipFile zip;
    zip.open(temp / c.archive, ZipFile::ReadOnly);
    ASSERT_TRUE(zip.find(L"m.json"));
    std::string got;
    const std::string error = errorOf([&] { got = zip.readAll(c.limit); });
    // When `readAll` throws, `got` keeps its empty value and the error text is compared instead.
    // This works because the expected content is not empty: a successful but empty read would show
    // the placeholder for success.
    EXPECT_EQ(got.empty() ? error : got, c.outcome);
  }
}

// An entry writes no more than it declares, its declared size comes out of the budget first, and a stop
// request ends it; each failure names the entry and leaves no partial file.
TEST_F(ZipFileTest, ExtractionKeepsToTheDeclaredSizeTheBudgetAndTheStopRequest) {
  orvtest::writeZip(temp / "p.zip", {{"a.sat", std::string(1000, 'a')},
                                     {"b.sat", std::string(1000, 'b')},
                                     {"bomb.sat", std::string(10 << 20, '\0')}});
  // Ten MiB of zeros that declare 1000 bytes. The case for this entry passes no budget, so the
  // declared size alone has to stop it.
  orvtest::setDeclaredSize(temp / "p.zip", "bomb.sat", 1000);
  const std::string failed = "Error extracting object to file (1): ";
  bool stop = false;
  // One budget serves the rows in order. The canceled a.sat takes its 1000 bytes although it
  // writes no file, the second a.sat takes 1000 more, and 500 of 2500 remain, too few for b.sat.
  // Moving a row changes the numbers in the last message. The lambda holds `stop` by reference, so
  // a value set later in the loop is seen.
  ZipWriteBudget budget(2500, [&stop] { return stop; });
  struct Case {
    const wchar_t* entry;
    ZipWriteBudget* budget;
    bool stop;
    std::string error;  // empty: extracted
  } cases[] = {
      {L"bomb.sat", nullptr, false,
       failed + "the entry \"bomb.sat\" inflates to more than the 1000 bytes it declares"},
      {L"a.sat", &budget, true, failed + "the extraction was canceled"},
      {L"a.sat", &budget, false, ""},
      {L"b.sat", &budget, false,
       failed + "the entry \"b.sat\" holds 1000 bytes, more than the archive may still "
                "write (500 of 2500 bytes)"},
  };
  ZipFile zip;
  zip.open(temp / "p.zip", ZipFile::ReadOnly);
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.entry));
    ASSERT_TRUE(zip.find(c.entry));
    stop = c.stop;
    const fs::path target = temp / "out" / fs::path(c.entry);
    fs::create_directories(temp / "out");
    EXPECT_EQ(errorOf([&] { zip.extractInside(temp / "out", fs::path(c.entry), c.budget); }),
              c.error.empty() ? "(no ZipFile::Exception)" : c.error);
    // The file must exist exactly when no error is expected. The canceled a.sat has to come before
    // the successful one, whose file would otherwise still be there.
    EXPECT_EQ(fs::exists(target), c.error.empty());
  }
}

// A whole read that fails closes its entry: the next read opens the entry it is asked for and reads it
// from its start.
TEST_F(ZipFileTest, AWholeReadThatFailsClosesItsEntry) {
  const std::string content(100000, 'q');
  // Stored data stands in the archive as it is, so the marker at its start can be found there by
  // its text. The second entry has the same tail without the marker, which tells the two contents
  // apart.
  orvtest::writeZip(temp / "p.zip", {{"damaged.sat", "DAMAGED-" + content, ZipEntry::Method::stored},
                                     {"sound.sat", content}});
  orvtest::damageStoredEntry(temp / "p.zip", "DAMAGED-");
  struct Case {
    const char* name;
    const wchar_t* entry;
    std::function<void(ZipFile&)> read;
    std::string error;
  };
  // The first case reads the same entry again after the failure, where a leftover position would
  // show. The other two move on to another entry: were the damaged one still open, opening would
  // do nothing and the read would go on in the wrong data.
  const Case cases[] = {
      {"readAll over its limit", L"sound.sat", [](ZipFile& zip) { zip.readAll(1000); },
       "Error reading the current zip file object: the entry \"sound.sat\" holds more than the 1000 bytes it "
       "may have"},
      {"readAll of a damaged entry", L"damaged.sat", [](ZipFile& zip) { zip.readAll(kNoLimit); },
       "Error reading the current zip file object: CRC error"},
      {"readTo of a damaged entry", L"damaged.sat",
       [](ZipFile& zip) {
         std::ostringstream out;
         zip.readTo(out);
       },
       "Error reading the current zip file object: CRC error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new ZipFile for each case, so that one failure cannot hide or cause another.
    ZipFile zip;
    zip.open(temp / "p.zip", ZipFile::ReadOnly);
    ASSERT_TRUE(zip.find(c.entry));
    EXPECT_EQ(errorOf([&] { c.read(zip); }), c.error);
    ASSERT_TRUE(zip.find(L"sound.sat"));
    // Compared as a condition, so a failure does not print two strings of 100000 characters.
    EXPECT_TRUE(zip.readAll(kNoLimit) == content);
  }
}

TEST_F(ZipFileTest, DamagedEntryFailsItsReadAndLeavesNoPartialFile) {
  const std::string content(100000, 'q');
  orvtest::writeZip(temp / "p.zip", {{"model.sat", content, ZipEntry::Method::stored}});
  // Flip one content byte: the entry still opens but its checksum no longer matches.
  std::string bytes = readFile(temp / "p.zip");
  // The entry is stored, so its content can be searched for in the archive. A run of 64 letters
  // cannot be taken for a header or the name, and the byte changed 5000 further on still lies
  // within the 100000 of the content.
  std::size_t at = bytes.find(std::string(64, 'q'));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 5000] = 'Q';
  writeFile(temp / "p.zip", bytes);

  ZipFile zip;
  zip.open(temp / "p.zip", ZipFile::ReadOnly);
  ASSERT_TRUE(zip.find(L"model.sat"));
  EXPECT_EQ(errorOf([&] { zip.readAll(kNoLimit); }), "Error reading the current zip file object: CRC error");
  // The second failure follows on the same object without a new lookup. The checksum is known to
  // be wrong only once the data has been read, so bytes already written must be dropped again.
  EXPECT_EQ(errorOf([&] { zip.extractTo(temp / "out" / "model.sat"); }),
            "Error extracting object to file (1): CRC error");
  EXPECT_FALSE(fs::exists(temp / "out" / "model.sat"));
  // The wrapper stays usable after the failure.
  EXPECT_EQ(zip.entryInfo().name, "model.sat");
}

TEST_F(ZipFileTest, ExtractCreatesFoldersAndReplacesWithoutWritingThroughLinks) {
  orvtest::writeZip(temp / "p.zip", {{"e", "new content"}});
  writeFile(temp / "outside.txt", "keep");
  writeFile(temp / "x" / "old.txt", "old");
  fs::create_symlink(temp / "outside.txt", temp / "x" / "link.txt");
  // A hard link is a second name for the same file, and a check for symbolic links does not notice
  // it. Overwriting it in place would change outside.txt, so the extraction has to put a new file
  // under the name.
  ASSERT_EQ(::link((temp / "outside.txt").c_str(), (temp / "x" / "hard.txt").c_str()), 0);

  ZipFile zip;
  zip.open(temp / "p.zip", ZipFile::ReadOnly);
  ASSERT_TRUE(zip.find(L"e"));
  // Four extractions of one current entry: the first into folders that do not exist, the others
  // over a plain file, a symbolic link and a hard link. Each must deliver the whole content, so
  // the entry is read from its start every time.
  zip.extractTo(temp / "a" / "b" / "c.txt");
  zip.extractTo(temp / "x" / "old.txt");
  zip.extractTo(temp / "x" / "link.txt");
  zip.extractTo(temp / "x" / "hard.txt");
  EXPECT_EQ(readFile(temp / "a" / "b" / "c.txt"), "new content");
  EXPECT_EQ(readFile(temp / "x" / "old.txt"), "new content");
  EXPECT_FALSE(fs::is_symlink(temp / "x" / "link.txt"));
  EXPECT_EQ(readFile(temp / "x" / "link.txt"), "new content");
  EXPECT_EQ(readFile(temp / "x" / "hard.txt"), "new content");
  EXPECT_EQ(readFile(temp / "outside.txt"), "keep");
  EXPECT_EQ(zip.entryInfo().name, "e");
}

TEST_F(ZipFileTest, ExtractInsideNeverLeavesTheFolder) {
  orvtest::writeZip(temp / "p.zip", {{"e", "data"}});
  fs::create_directories(temp / "work");
  fs::create_directories(temp / "elsewhere");
  fs::create_directory_symlink(temp / "elsewhere", temp / "work" / "jump");
  ZipFile zip;
  zip.open(temp / "p.zip", ZipFile::ReadOnly);
  ASSERT_TRUE(zip.find(L"e"));
  // Shows first that a harmless path with new subfolders works. It also leaves `m` in place, so
  // "m/../../f.sat" below has a real folder to step through.
  zip.extractInside(temp / "work", "m/sub/f.sat");
  EXPECT_EQ(readFile(temp / "work" / "m" / "sub" / "f.sat"), "data");
  // The paths step to the parent at once or after a real folder, start at the root, name nothing,
  // or pass a link as the direct parent or further up. Both parent forms would land on f.sat
  // beside `work`, which the last check looks for.
  for (const char* relative :
       {"../f.sat", "m/../../f.sat", "/tmp/f.sat", "", "jump/f.sat", "jump/deeper/f.sat"}) {
    SCOPED_TRACE(relative);
    // Only the common prefix is checked, because the reason after it differs from path to path.
    EXPECT_THAT(errorOf([&] { zip.extractInside(temp / "work", relative); }),
                StartsWith("Error extracting object to file (1): "));
  }
  // Nor is the folder itself reached through a link planted under its name.
  fs::create_directory_symlink(temp / "elsewhere", temp / "work-link");
  EXPECT_THAT(errorOf([&] { zip.extractInside(temp / "work-link", "f.sat"); }),
              StartsWith("Error extracting object to file (1): "));
  // Called directly, the output class throws the file system's own exception, which `errorOf` of
  // this file would not catch.
  EXPECT_THROW(ZipFileOutput::makeFoldersInside(temp / "work-link", "m"), fs::filesystem_error);
  EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
  EXPECT_FALSE(fs::exists(temp / "f.sat"));
}

TEST_F(ZipFileTest, EntryInfoTellsSymbolicLinkEntries) {
  // The content of a link entry is the path it points to. The test asks just for the flag and
  // extracts nothing, which is how a caller can turn such an entry down beforehand.
  orvtest::writeZip(temp / "p.zip",
                    {{"file.sat", "x"}, {"link.sat", "/etc/passwd", ZipEntry::Method::stored, true}});
  ZipFile zip;
  zip.open(temp / "p.zip", ZipFile::ReadOnly);
  ASSERT_TRUE(zip.find(L"file.sat"));
  EXPECT_FALSE(zip.entryInfo().symbolicLink);
  ASSERT_TRUE(zip.find(L"link.sat"));
  EXPECT_TRUE(zip.entryInfo().symbolicLink);
}

// Adds a small source tree under `base` for packing, with files beside it that must not reach an
// archive. The helpers write and read the one archive out.zip.
class ZipFileAddTest : public ZipFileTest {
 protected:
  void SetUp() override {
    writeFile(temp / "base" / "results" / "a.txt", "A");
    writeFile(temp / "base" / "results" / "sub" / "b.txt", "BB");
    writeFile(temp / "base" / "results" / "sub" / "deep" / "c.res_light", "CCC");
    writeFile(temp / "base" / "top.xml", "<top/>");
    // These lie outside `base`, so they can get into an archive only through the links that a test
    // plants in the tree.
    writeFile(temp / "secret.txt", "secret");
    fs::create_directories(temp / "secretdir");
    writeFile(temp / "secretdir" / "s.txt", "secret");
  }

  // Packs, closes and lists the archive again. The close has to come first, since libzip writes
  // the file at that point. The names are sorted because a folder is walked in no fixed order. A
  // second call in the same test starts from an empty archive, as Create replaces the file.
  std::vector<std::string> pack(const std::vector<ZipFile::FilePair>& pairs,
                                const ZipFile::FileFilter& filter = {}) {
    ZipFile zip;
    zip.open(temp / "out.zip", ZipFile::Create);
    zip.addFiles(temp / "base", pairs, filter);
    zip.close();
    std::vector<std::string> names = orvtest::zipEntryNames(temp / "out.zip");
    std::sort(names.begin(), names.end());
    return names;
  }

  // Opens the archive anew for each call and returns a marker for a name it lacks, so a comparison
  // fails with readable text.
  std::string content(const std::string& name) {
    ZipFile zip;
    zip.open(temp / "out.zip", ZipFile::ReadOnly);
    if (!zip.find(toWide(name))) return "(missing)";
    return zip.readAll(kNoLimit);
  }

  // Widens char by char, which is right for ASCII names only. Within this fixture it hides the
  // function of the same name that the tests above use for UTF-8.
  static std::wstring toWide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
};

TEST_F(ZipFileAddTest, FolderTreeRoundTripsUnderItsArchiveName) {
  // The expected names are files alone: the folders of the tree get no entries of their own.
  EXPECT_THAT(pack({{L"results", L"out"}, {L"top.xml", L"top.xml"}}),
              ElementsAre("out/a.txt", "out/sub/b.txt", "out/sub/deep/c.res_light", "top.xml"));
  EXPECT_EQ(content("out/a.txt"), "A");
  EXPECT_EQ(content("out/sub/b.txt"), "BB");
  EXPECT_EQ(content("out/sub/deep/c.res_light"), "CCC");
  EXPECT_EQ(content("top.xml"), "<top/>");

  // Round trip back to disk and compare the trees.
  ZipFile zip;
  zip.open(temp / "out.zip", ZipFile::ReadOnly);
  zip.first();
  do {
    zip.extractTo(temp / "back" / zip.entryInfo().name);
  } while (zip.next());
  EXPECT_EQ(readFile(temp / "back" / "out" / "sub" / "deep" / "c.res_light"), "CCC");
  EXPECT_EQ(readFile(temp / "back" / "top.xml"), "<top/>");
}

TEST_F(ZipFileAddTest, EntriesAreDeflatedAndReadableByUnzip) {
  writeFile(temp / "base" / "results" / "big.txt", std::string(200000, 'z'));
  pack({{L"results", L"out"}});
  int error = 0;
  // Opened with libzip itself, because the compression method is not among the things the wrapper
  // is asked for here.
  zip_t* raw = zip_open((temp / "out.zip").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(raw, nullptr);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat(raw, "out/big.txt", 0, &stat), 0);
  EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
  // 200000 equal letters deflate to a few hundred bytes, so the bound leaves ample room for other
  // compression levels.
  EXPECT_LT(stat.comp_size, 2000u);
  zip_discard(raw);
  // The -t option makes unzip read every entry and check its checksum, and the exit status 0
  // stands for no error found.
  std::string command = "unzip -tqq '" + (temp / "out.zip").string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ZipFileAddTest, FilterSeesEachFileWithItsArchiveName) {
  std::vector<std::pair<std::wstring, std::wstring>> seen;
  auto names = pack({{L"results", L"out"}}, [&](const ZipFile::FilePair& pair) {
    // Recorded before the decision, so the rejected c.res_light is among the names seen. The
    // sources are relative to the base folder, and folders themselves are not offered to the
    // filter.
    seen.emplace_back(pair.source, pair.nameInZip);
    return fs::path(pair.nameInZip).extension() != ".res_light";
  });
  EXPECT_THAT(names, ElementsAre("out/a.txt", "out/sub/b.txt"));
  EXPECT_THAT(seen, UnorderedElementsAre(
                        std::pair<std::wstring, std::wstring>{L"results/a.txt", L"out/a.txt"},
                        std::pair<std::wstring, std::wstring>{L"results/sub/b.txt", L"out/sub/b.txt"},
                        std::pair<std::wstring, std::wstring>{L"results/sub/deep/c.res_light",
                                                              L"out/sub/deep/c.res_light"}));
  // Refusing everything is no error: the archive closes normally and lists no names.
  EXPECT_THAT(pack({{L"results", L"out"}}, [](const ZipFile::FilePair&) { return false; }), ElementsAre());
}

TEST_F(ZipFileAddTest, SymbolicLinksAreNotPacked) {
  // A link to a file, a link to a folder, and a link named directly as a source. All are left out
  // without an exception, unlike a source that does not exist.
  fs::create_symlink(temp / "secret.txt", temp / "base" / "results" / "leak.txt");
  fs::create_directory_symlink(temp / "secretdir", temp / "base" / "results" / "leakdir");
  fs::create_symlink(temp / "secret.txt", temp / "base" / "direct.txt");
  EXPECT_THAT(pack({{L"results", L"out"}, {L"direct.txt", L"direct.txt"}}),
              ElementsAre("out/a.txt", "out/sub/b.txt", "out/sub/deep/c.res_light"));
}

TEST_F(ZipFileAddTest, MissingSourceFailsAtAdd) {
  ZipFile zip;
  zip.open(temp / "out.zip", ZipFile::Create);
  // The error comes from `addFiles`, with no call to `close`, so the caller learns at once which
  // step failed.
  EXPECT_EQ(errorOf([&] {
              zip.addFiles(temp / "base", {{L"nothing.txt", L"n.txt"}}, {});
            }),
            "Error adding a file (1): Can't open file: No such file or directory");
  ZipFile readOnly;
  orvtest::writeZip(temp / "r.zip", {{"e", "1"}});
  // The source exists this time, so the failure comes from the archive being open for reading
  // only. The number in the message tells it from the failure above.
  readOnly.open(temp / "r.zip", ZipFile::ReadOnly);
  EXPECT_EQ(errorOf([&] {
              readOnly.addFiles(temp / "base", {{L"top.xml", L"top.xml"}}, {});
            }),
            "Error adding a file (2)");
}

TEST_F(ZipFileAddTest, CreateReplacesAnExistingArchive) {
  orvtest::writeZip(temp / "out.zip", {{"stale.txt", "old"}});
  // The old entry must be gone: the new archive is not an addition to the one it replaces.
  EXPECT_THAT(pack({{L"top.xml", L"top.xml"}}), ElementsAre("top.xml"));
}

TEST_F(ZipFileAddTest, CloseFailureIsReportedAndTheArchiveCanBeClosedAgain) {
  fs::create_directories(temp / "gone");
  ZipFile zip;
  zip.open(temp / "gone" / "out.zip", ZipFile::Create);
  zip.addFiles(temp / "base", {{L"top.xml", L"top.xml"}}, {});
  // Removing the folder after the files are added makes the write at close fail. The failed close
  // must keep the archive and its pending entries, or the second close would have nothing to write
  // once the folder is back.
  fs::remove_all(temp / "gone");
  EXPECT_THAT(errorOf([&] { zip.close(); }), StartsWith("Error occurred trying to close the zip file: "));
  fs::create_directories(temp / "gone");
  zip.close();
  EXPECT_TRUE(fs::exists(temp / "gone" / "out.zip"));
}

// The single entry of an archive the zip library wrote, as its bytes lay it out.
struct SingleEntry {
  std::string bytes;
  std::size_t data = 0;     // where its data starts
  std::size_t central = 0;  // where its central header starts

  explicit SingleEntry(const fs::path& path) : bytes(readFile(path)) {
    // The fixed part of a local header is 30 bytes, followed by the name and the extra field,
    // whose lengths stand at 26 and 28. For "model.sat" without an extra field the data starts at
    // 39.
    data = 30 + field(26, 2) + field(28, 2);
    // Takes the first match from the start of the file, so the entry's data must not contain these
    // four bytes.
    central = bytes.find(std::string("PK\1\2", 4));
  }
  std::uint32_t field(std::size_t at, int width) const {
    std::uint32_t value = 0;
    // Fields are little-endian, so the loop starts at the highest byte: 09 00 with width 2 gives
    // 9. The width may be at most 4, the size of the result.
    for (int i = width; i > 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
    return value;
  }
  void set(std::size_t at, std::uint32_t value, int width = 4) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  // A field of the local header at `local` and the same field of the central header.
  void setBoth(std::size_t local, std::uint32_t value) {
    set(local, value);
    set(central + local + 2, value);
  }
};

// The extraction's threads read stored and deflated entries themselves; others, and `extractTo`, go
// through the zip library. A damaged entry fails with the same words whichever reads it, and what the
// zip library lets pass, passes both.
TEST_F(ZipFileTest, DamagedEntriesFailAlikeThroughTheZipLibraryAndWithout) {
  std::string text;
  // The multiplier scatters the numbers (0, 7919, 5831, 3743), which keeps the text from shrinking
  // too far. One case below changes bytes from 3000 on in the compressed data, so the stream has
  // to be longer than that.
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
  const std::string zlib = "Error extracting object to file (1): Zlib error: data error";
  const std::string crc = "Error extracting object to file (1): CRC error";
  using Method = ZipEntry::Method;
  struct Case {
    const char* name;
    Method method;
    std::function<void(SingleEntry&)> damage;
    std::string outcome;  // the error, or the size extracted
  };
  // In the first case the byte 0x07 sets three bits: the flag of the last block and block type 3,
  // which deflate reserves as invalid. Further down, the local fields at 14, 18 and 22 are the
  // checksum, the compressed size and the declared size. Cases that expect a byte count are
  // tolerated: a declared size one too large, a broken local signature, and no compressed data,
  // which gives an empty file.
  const Case cases[] = {
      {"an invalid deflate block", Method::deflate, [](SingleEntry& e) { e.bytes[e.data] = 0x07; }, zlib},
      {"garbled deflate data", Method::deflate,
       [](SingleEntry& e) {
         for (std::size_t i = 0; i < 50; ++i) e.bytes[e.data + 3000 + i] ^= 0x5a;
       },
       zlib},
      {"data read one byte late", Method::deflate,
       [](SingleEntry& e) {
         // Lengthening the local extra field by one moves the computed data start one byte on.
         e.set(28, e.field(28, 2) + 1, 2);
         // The compressed size shrinks by the same byte, so the data still ends where it did and
         // does not run into the central header.
         e.setBoth(18, e.field(18, 4) - 1);
       },
       zlib},
      {"a flipped stored byte", Method::stored, [](SingleEntry& e) { e.bytes[e.data + 1000] ^= 0x20; }, crc},
      {"a wrong checksum", Method::deflate, [](SingleEntry& e) { e.setBoth(14, e.field(14, 4) ^ 1); }, crc},
      {"a deflate stream cut short", Method::deflate,
       [](SingleEntry& e) { e.setBoth(18, e.field(18, 4) / 2); }, crc},
      {"stored data cut short", Method::stored, [](SingleEntry& e) { e.setBoth(18, e.field(18, 4) / 2); },
       crc},
      {"a declared size too small", Method::deflate, [](SingleEntry& e) { e.setBoth(22, 100); },
       "Error extracting object to file (1): the entry \"model.sat\" inflates to more than the 100 bytes it "
       "declares"},
      {"a declared size too large", Method::deflate,
       [](SingleEntry& e) { e.setBoth(22, e.field(22, 4) + 1); }, std::to_string(text.size()) + " bytes"},
      {"a broken local signature", Method::deflate, [](SingleEntry& e) { e.bytes[1] = 'X'; },
       std::to_string(text.size()) + " bytes"},
      {"no compressed data", Method::deflate, [](SingleEntry& e) { e.setBoth(18, 0); }, "0 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so damage from the one before does not add up.
    orvtest::writeZip(temp / "p.zip", {{"model.sat", text, c.method}});
    SingleEntry entry(temp / "p.zip");
    c.damage(entry);
    writeFile(temp / "p.zip", entry.bytes);
    ZipFile zip;
    zip.open(temp / "p.zip", ZipFile::ReadOnly);
    ASSERT_TRUE(zip.find(L"model.sat"));
    // Clears the files of the previous case, which would otherwise satisfy the existence check at
    // the end.
    fs::remove_all(temp / "out");
    fs::create_directories(temp / "out");
    // Reduces an extraction to one string, the error or the size of the file, in the same form as
    // the expected outcome in the table.
    const auto outcome = [&](const fs::path& file, const std::function<void()>& extract) {
      const std::string error = errorOf(extract);
      if (error != "(no ZipFile::Exception)") return error;
      return std::to_string(fs::file_size(file)) + " bytes";
    };
    const std::string byLibrary =
        outcome(temp / "out" / "library.sat", [&] { zip.extractTo(temp / "out" / "library.sat"); });
    const std::string direct =
        outcome(temp / "out" / "direct.sat", [&] { zip.extractInside(temp / "out", "direct.sat"); });
    EXPECT_EQ(byLibrary, c.outcome);
    // Compared with the library's result and not with the table, so a difference between the two
    // ways of reading stands out by itself.
    EXPECT_EQ(direct, byLibrary);
    // Equal sizes do not prove equal bytes, so the contents are compared where both files exist.
    // After a failure there are none.
    if (fs::exists(temp / "out" / "library.sat") && fs::exists(temp / "out" / "direct.sat")) {
      EXPECT_TRUE(readFile(temp / "out" / "direct.sat") == readFile(temp / "out" / "library.sat"));
    }
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
