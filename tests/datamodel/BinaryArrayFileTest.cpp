// The binary array file format: byte fixtures of every element type, the malformed files a reader
// must refuse without running past the data, writes that leave the previous file whole, and the
// text copies' layout.
#include "datamodel/persistence/BinaryArrayFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "FileMemberTestSupport.h"
#include "datamodel/core/MessageCode.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

using orvtest::bytesOf;
using orvtest::readFile;
using orvtest::TempFolder;
using orvtest::writeFile;

// Both ids have exactly 36 characters, the length the format requires. They differ in shape and
// letter case: the first has no dashes, and the second has them in uncommon places. Reading them
// back unchanged therefore shows that a dash pattern is not required.
const std::string kIdA = "0123456789abcdef0123456789abcdef0123";
const std::string kIdB = "ABCDEFABCDEF-0000-1111-2222-33334444";

// Builds an id without checking the outcome of assign, so a test can also make one of the wrong
// length. The refused writes below use that for an id of 35 characters.
TrevalonUniqueId idOf(const std::string& text) {
  TrevalonUniqueId id;
  id.assign(text);
  return id;
}

// Writes the values, compares the file with the expected bytes, then reads them back into an empty
// vector, so a matching mistake in reader and writer still shows up in the bytes. A failed ASSERT
// returns from this helper only; the calling test goes on with its next fixture.
template <typename T>
void expectRoundTrip(const std::vector<T>& values, const std::string& hex) {
  // A new folder for each call lets the listing at the end expect exactly one name.
  TempFolder folder("binfile");
  const std::string path = (folder / "a.file.trv").string();
  ASSERT_EQ(writeBinaryArrayFile(values, path), MessageCode::Ok);
  EXPECT_EQ(readFile(path), bytesOf(hex));
  std::vector<T> read;
  ASSERT_EQ(readBinaryArrayFile(path, read), MessageCode::Ok);
  EXPECT_EQ(read, values);
  // Only the file itself: no temporary file stays behind.
  EXPECT_EQ(orvtest::namesIn(folder.path()), std::vector<std::string>{"a.file.trv"});
}

// Numbers are stored back to back in little-endian order with no header, so the file size alone
// gives their count. Booleans are packed eight to a byte, lowest bit first, and followed by one
// trailer byte that tells how many bits of the last packed byte are in use.
TEST(BinaryArrayFileTest, ByteFixturesOfEveryElementType) {
  expectRoundTrip<int32_t>({1, -1}, "01 00 00 00 FF FF FF FF");
  expectRoundTrip<uint64_t>({1, 0xFFFFFFFFFFFFFFFFULL}, "01 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF");
  expectRoundTrip<float>({1.0f}, "00 00 80 3F");
  expectRoundTrip<double>({1.0, -2.0}, "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 C0");
  // Bits 0 and 2 are set, 1 + 4 = 05, and the trailer 03 says that three bits count.
  expectRoundTrip<bool>({true, false, true}, "05 03");
  // A full last byte has the trailer 08, not 00. Nine values need a second packed byte: FF, then
  // 01 for the ninth value, then the trailer 01.
  expectRoundTrip<bool>(std::vector<bool>(8, true), "FF 08");
  expectRoundTrip<bool>(std::vector<bool>(9, true), "FF 01 01");
  expectRoundTrip<bool>({false}, "00 01");
}

TEST(BinaryArrayFileTest, IdsAreTheir36CharactersBackToBack) {
  TempFolder folder("binfile");
  const std::string path = (folder / "ids.file.trv").string();
  ASSERT_EQ(writeBinaryArrayFile(std::vector<TrevalonUniqueId>{idOf(kIdA), idOf(kIdB)}, path),
            MessageCode::Ok);
  // 72 bytes with no separator, terminator or count, so the reader has to cut the file into
  // records of 36.
  EXPECT_EQ(readFile(path), kIdA + kIdB);
  std::vector<TrevalonUniqueId> read;
  ASSERT_EQ(readBinaryArrayFile(path, read), MessageCode::Ok);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].str(), kIdA);
  EXPECT_EQ(read[1].str(), kIdB);  // letter case kept
}

// Each malformed file, the code it gives and the vector of three elements untouched.
TEST(BinaryArrayFileTest, MalformedFilesAreRefusedWithoutTouchingTheValues) {
  // The text in what is printed when a check fails, to tell which row of the table it was.
  struct Case {
    const char* what;
    std::string bytes;
    int32_t code;
  };
  // Six bytes hold one whole Int32 and half of another. The whole file is refused, so not even the
  // complete first value may be appended.
  const Case numeric[] = {
      {"6 bytes of Int32", bytesOf("01 00 00 00 02 00"), MessageCode::ReadingFile},
      {"3 bytes of Int32", bytesOf("01 00 00"), MessageCode::ReadingFile},
  };
  for (const Case& c : numeric) {
    TempFolder folder("binfile");
    const std::string path = (folder / "x.file.trv").string();
    writeFile(path, c.bytes);
    // Reading appends, so the vector starts filled: a partial read would show as a fourth element,
    // and a reset as missing ones.
    std::vector<int32_t> values{7, 8, 9};
    EXPECT_EQ(readBinaryArrayFile(path, values), c.code) << c.what;
    EXPECT_EQ(values, (std::vector<int32_t>{7, 8, 9})) << c.what;
  }
  // One file is shorter than a single Float64, the other is one and a half values long, so neither
  // size is a multiple of 8.
  const Case doubles[] = {
      {"7 bytes of Float64", std::string(7, '\0'), MessageCode::ReadingFile},
      {"12 bytes of Float64", std::string(12, '\0'), MessageCode::ReadingFile},
  };
  for (const Case& c : doubles) {
    TempFolder folder("binfile");
    const std::string path = (folder / "x.file.trv").string();
    writeFile(path, c.bytes);
    std::vector<double> values{1.0, 2.0, 3.0};
    EXPECT_EQ(readBinaryArrayFile(path, values), c.code) << c.what;
    EXPECT_EQ(values.size(), 3u) << c.what;
  }
  // A boolean file needs at least one packed byte and the trailer. Anything shorter gives
  // UnknownObject, while a trailer outside 1 to 8 gives ReadingFile. In "FF FF" the second byte is
  // the trailer, so its value is 255; 128 covers a byte that would be negative as a signed char.
  const Case bools[] = {
      {"empty bool file", "", MessageCode::UnknownObject},
      {"1-byte bool file", bytesOf("01"), MessageCode::UnknownObject},
      {"trailer 0", bytesOf("00 00"), MessageCode::ReadingFile},
      {"trailer 9", bytesOf("FF FF 09"), MessageCode::ReadingFile},
      {"trailer 255", bytesOf("FF FF"), MessageCode::ReadingFile},
      {"trailer 128", bytesOf("FF 80"), MessageCode::ReadingFile},
  };
  for (const Case& c : bools) {
    TempFolder folder("binfile");
    const std::string path = (folder / "x.file.trv").string();
    writeFile(path, c.bytes);
    std::vector<bool> values{true, true, true};
    EXPECT_EQ(readBinaryArrayFile(path, values), c.code) << c.what;
    EXPECT_EQ(values.size(), 3u) << c.what;
  }
}

TEST(BinaryArrayFileTest, IdRecordsOfTheWrongLengthOrWithOtherBytesAreRefused) {
  TempFolder folder("binfile");
  const std::string path = (folder / "ids.file.trv").string();
  // 73 is 2 * 36 + 1. The length is checked before any record is taken, so the two good ids in
  // front are not appended either.
  writeFile(path, kIdA + kIdB + "0");  // 73 bytes
  std::vector<TrevalonUniqueId> ids;
  EXPECT_EQ(readBinaryArrayFile(path, ids), MessageCode::ReadingFile);
  EXPECT_TRUE(ids.empty());

  // Here the length is a multiple of 36 and only the content is wrong. Records are checked one
  // after the other, so the id before the bad one stays in the vector and the good third one is
  // not reached. Callers must not take a failed read of ids to mean an unchanged vector.
  std::string bad = kIdB;
  bad[5] = '_';
  writeFile(path, kIdA + bad + kIdA);  // 108 bytes, the second record holds '_'
  EXPECT_EQ(readBinaryArrayFile(path, ids), MessageCode::InvalidId);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0].str(), kIdA);

  // The NUL replaces the last character, so the file still has 36 bytes and passes the length
  // check. The record must be judged by its full length, not as text that ends at the NUL.
  std::string withNul = kIdA;
  withNul[35] = '\0';
  writeFile(path, withNul);
  // The vector still holds the id appended by the read before.
  ids.clear();
  EXPECT_EQ(readBinaryArrayFile(path, ids), MessageCode::InvalidId);
  EXPECT_TRUE(ids.empty());
}

TEST(BinaryArrayFileTest, ReadingAppendsAndAnEmptyFileAddsNothing) {
  TempFolder folder("binfile");
  const std::string path = (folder / "x.file.trv").string();
  writeFile(path, bytesOf("01 00 00 00 FF FF FF FF"));
  std::vector<int32_t> values{5, 6, 7};
  ASSERT_EQ(readBinaryArrayFile(path, values), MessageCode::Ok);
  EXPECT_EQ(values, (std::vector<int32_t>{5, 6, 7, 1, -1}));

  // Zero bytes are a valid array of no numbers or no ids. This differs from booleans, where a file
  // without a trailer is refused.
  writeFile(path, "");
  std::vector<int32_t> none;
  EXPECT_EQ(readBinaryArrayFile(path, none), MessageCode::Ok);
  EXPECT_TRUE(none.empty());
  std::vector<TrevalonUniqueId> noIds;
  EXPECT_EQ(readBinaryArrayFile(path, noIds), MessageCode::Ok);
  EXPECT_TRUE(noIds.empty());
}

TEST(BinaryArrayFileTest, PathsThatNameNoReadableFileAreRefused) {
  TempFolder folder("binfile");
  std::vector<double> values;
  EXPECT_EQ(readBinaryArrayFile("", values), MessageCode::EmptyPath);
  EXPECT_EQ(readBinaryArrayFile((folder / "missing.file.trv").string(), values), MessageCode::ReadingFile);
  EXPECT_EQ(readBinaryArrayFile(folder.path().string(), values), MessageCode::ReadingFile);
  // A link in the project folder could point anywhere; it is not followed.
  writeFile(folder / "real.bin", std::string(8, '\0'));
  // The link's target holds eight bytes, a valid Float64 file, so the refusal can only come from
  // the link itself.
  ASSERT_EQ(::symlink((folder / "real.bin").c_str(), (folder / "link.file.trv").c_str()), 0);
  EXPECT_EQ(readBinaryArrayFile((folder / "link.file.trv").string(), values), MessageCode::ReadingFile);
  EXPECT_TRUE(values.empty());
}

TEST(BinaryArrayFileTest, RefusedWritesLeaveThePreviousFileWhole) {
  TempFolder folder("binfile");
  const std::string path = (folder / "x.file.trv").string();
  writeFile(path, "previous");
  // An empty array is not written as an empty file, although the reader would accept one for
  // numbers and ids. The call is refused and the old content stays.
  EXPECT_EQ(writeBinaryArrayFile(std::vector<double>{}, path), MessageCode::NullObject);
  EXPECT_EQ(writeBinaryArrayFile(std::vector<bool>{}, path), MessageCode::NullObject);
  EXPECT_EQ(writeBinaryArrayFile(std::vector<TrevalonUniqueId>{}, path), MessageCode::NullObject);
  EXPECT_EQ(readFile(path), "previous");

  // An id that is not exactly 36 characters stops the write before anything is written.
  const std::vector<TrevalonUniqueId> ids{idOf(kIdA), idOf(kIdA.substr(0, 35))};
  EXPECT_EQ(writeBinaryArrayFile(ids, path), MessageCode::WritingFile);
  EXPECT_EQ(readFile(path), "previous");
  // The same refused ids with a path where no file exists yet: the first, valid id must not leave
  // a partly written file behind.
  const std::string fresh = (folder / "fresh.file.trv").string();
  EXPECT_EQ(writeBinaryArrayFile(ids, fresh), MessageCode::WritingFile);
  EXPECT_FALSE(std::filesystem::exists(fresh));

  // The writer does not create the missing parent folder. The listing afterwards shows neither
  // that folder nor any temporary file.
  EXPECT_EQ(writeBinaryArrayFile(std::vector<int32_t>{1}, (folder / "no" / "x.file.trv").string()),
            MessageCode::WritingFile);
  EXPECT_EQ(orvtest::namesIn(folder.path()), std::vector<std::string>{"x.file.trv"});
}

TEST(BinaryArrayFileTest, WritingReplacesALinkInsteadOfWritingThroughIt) {
  TempFolder folder("binfile");
  writeFile(folder / "outside.bin", "keep");
  const std::string path = (folder / "x.file.trv").string();
  // The target path is itself a link to a file that must not change. After the write the path is a
  // regular file with the new bytes, and the former target keeps its content.
  ASSERT_EQ(::symlink((folder / "outside.bin").c_str(), path.c_str()), 0);
  ASSERT_EQ(writeBinaryArrayFile(std::vector<int32_t>{1}, path), MessageCode::Ok);
  EXPECT_EQ(readFile(folder / "outside.bin"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(readFile(path), bytesOf("01 00 00 00"));
}

TEST(BinaryArrayFileTest, TextCopyLayouts) {
  struct Case {
    const char* what;
    std::vector<int32_t> values;
    // Number of values in one parenthesized group; with 1 the parentheses are left out.
    int64_t components;
    std::string text;
  };
  // Groups are separated by a comma and a line break, and a closed last group ends with a line
  // break alone. Five values in groups of three leave two over: that group gets neither a closing
  // parenthesis nor a final line break.
  const Case cases[] = {
      {"one per line", {1, 2, 3}, 1, "1,\n2,\n3\n"},
      {"a single value", {-4}, 1, "-4\n"},
      {"groups of three", {1, 2, 3, 4, 5, 6}, 3, "(1, 2, 3),\n(4, 5, 6)\n"},
      {"an open last group", {1, 2, 3, 4, 5}, 3, "(1, 2, 3),\n(4, 5"},
      {"a group larger than the array", {1, 2}, 4, "(1, 2"},
  };
  for (const Case& c : cases) {
    TempFolder folder("textcopy");
    const std::string path = (folder / "x.file.trv.txt").string();
    ASSERT_EQ(writeArrayTextCopy(c.values, path, c.components), MessageCode::Ok) << c.what;
    EXPECT_EQ(readFile(path), c.text) << c.what;
  }
}

TEST(BinaryArrayFileTest, TextCopyValueTexts) {
  TempFolder folder("textcopy");
  const std::string path = (folder / "x.txt").string();
  // Whole floating-point values keep ".0", and NaN, which has no number text, becomes null. The
  // writes below reuse the path, so each one must replace the earlier text completely.
  ASSERT_EQ(writeArrayTextCopy(std::vector<double>{1.0, 0.5, std::nan("")}, path, 1), MessageCode::Ok);
  EXPECT_EQ(readFile(path), "1.0,\n0.5,\nnull\n");
  // Nine significant digits are enough to restore any Float32, which is why 0.1f appears as
  // 0.100000001.
  ASSERT_EQ(writeArrayTextCopy(std::vector<float>{0.1f, 2.0f}, path, 2), MessageCode::Ok);
  EXPECT_EQ(readFile(path), "(0.100000001, 2.0)\n");
  ASSERT_EQ(writeArrayTextCopy(std::vector<bool>{true, false}, path, 1), MessageCode::Ok);
  EXPECT_EQ(readFile(path), "1,\n0\n");
  // The largest uint64_t would come out wrong if it passed through a signed integer or a double on
  // its way to text.
  ASSERT_EQ(writeArrayTextCopy(std::vector<uint64_t>{18446744073709551615ULL}, path, 1), MessageCode::Ok);
  EXPECT_EQ(readFile(path), "18446744073709551615\n");
  ASSERT_EQ(writeArrayTextCopy(std::vector<TrevalonUniqueId>{idOf(kIdA), idOf(kIdB)}, path, 2),
            MessageCode::Ok);
  EXPECT_EQ(readFile(path), "(" + kIdA + ", " + kIdB + ")\n");
}

TEST(BinaryArrayFileTest, TextCopyOfNothingRemovesTheStaleCopy) {
  TempFolder folder("textcopy");
  const std::string path = (folder / "x.file.trv.txt").string();
  writeFile(path, "stale");
  // With 0 components there is no layout to write, so the result is the same as for an empty
  // array: success, and the old copy is removed so that it cannot be taken for the present values.
  EXPECT_EQ(writeArrayTextCopy(std::vector<int32_t>{1, 2}, path, 0), MessageCode::Ok);
  EXPECT_FALSE(std::filesystem::exists(path));
  writeFile(path, "stale");
  EXPECT_EQ(writeArrayTextCopy(std::vector<int32_t>{}, path, 1), MessageCode::Ok);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(writeArrayTextCopy(std::vector<int32_t>{}, path, 1), MessageCode::Ok);  // none to remove
  EXPECT_EQ(writeArrayTextCopy(std::vector<int32_t>{1}, (folder / "no" / "x.txt").string(), 1),
            MessageCode::WritingFile);
}

TEST(BinaryArrayFileTest, LargeTextCopiesAreWholeAcrossBlocks) {
  TempFolder folder("textcopy");
  const std::string path = (folder / "x.txt").string();
  std::vector<int32_t> values(300000);
  // Each value equals its index, so a block lost or repeated at a boundary changes the line count
  // or the end of the text.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(i);
  ASSERT_EQ(writeArrayTextCopy(values, path, 1), MessageCode::Ok);
  const std::string text = readFile(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 300000);
  // The last nine characters are the comma and line break after the value before, the six digits
  // of 299999 and the closing line break.
  EXPECT_EQ(text.substr(text.size() - 9), ",\n299999\n");
}

}  // namespace
}  // namespace TrevalonDataModel

namespace TrevalonDataModel {
namespace {

// Ids and booleans are converted a block at a time on their way to and from the file: arrays of
// several blocks come out byte for byte as one conversion of the whole array would give them.
TEST(BinaryArrayFileTest, IdAndBooleanArraysOfSeveralBlocksAreWhole) {
  TempFolder folder("blocks");
  std::vector<TrevalonUniqueId> ids;
  std::string idBytes;
  for (int i = 0; i < 20000; ++i) {
    // 8 + 4 + 4 + 4 + 12 characters and four dashes make 36, plus the terminating NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%08d-0000-4000-8000-%012d", i % 7, i);
    ids.push_back(idOf(text));
    idBytes += text;
  }
  const std::string idPath = (folder / "ids.file.trv").string();
  ASSERT_EQ(writeBinaryArrayFile(ids, idPath), MessageCode::Ok);
  EXPECT_EQ(readFile(idPath), idBytes);
  // One id is already present, so the appended ones start at index 1 even when they arrive in
  // several blocks.
  std::vector<TrevalonUniqueId> idsRead{idOf(kIdA)};
  ASSERT_EQ(readBinaryArrayFile(idPath, idsRead), MessageCode::Ok);
  ASSERT_EQ(idsRead.size(), ids.size() + 1);
  EXPECT_TRUE(std::equal(ids.begin(), ids.end(), idsRead.begin() + 1));

  // A bad record in the second block stops the reading there; the records before it stay appended.
  std::string bad = idBytes;
  // The fourth character of the record at index 12000, so exactly 12000 good records come before
  // it.
  bad[36 * 12000 + 3] = '_';
  writeFile(folder / "bad.file.trv", bad);
  std::vector<TrevalonUniqueId> partly;
  EXPECT_EQ(readBinaryArrayFile((folder / "bad.file.trv").string(), partly), MessageCode::InvalidId);
  EXPECT_EQ(partly.size(), 12000u);

  // 2500005 is 8 * 312500 + 5: the packed part takes 312501 bytes, and the trailer appended below
  // is 5.
  std::vector<bool> flags(2500005);
  std::string flagBytes((flags.size() + 7) / 8, '\0');
  for (size_t k = 0; k < flags.size(); ++k) {
    // True for each third index. As 3 does not divide 8, neighboring bytes differ, and a block
    // shifted by a byte would be noticed.
    flags[k] = (k * 7919) % 3 == 0;
    // The expected bytes are built here independently of the writer, lowest bit first. Indexes 0,
    // 3 and 6 give the first byte 1 + 8 + 64 = 73.
    if (flags[k]) flagBytes[k / 8] = static_cast<char>(flagBytes[k / 8] | (1 << (k % 8)));
  }
  flagBytes += '\x05';
  const std::string flagPath = (folder / "flags.file.trv").string();
  ASSERT_EQ(writeBinaryArrayFile(flags, flagPath), MessageCode::Ok);
  EXPECT_EQ(readFile(flagPath), flagBytes);
  std::vector<bool> flagsRead;
  ASSERT_EQ(readBinaryArrayFile(flagPath, flagsRead), MessageCode::Ok);
  EXPECT_EQ(flagsRead, flags);
}

}  // namespace
}  // namespace TrevalonDataModel
