// The text pieces of the hand-built project JSON: escaping, number texts in any locale, the "data"
// frame, external data, string arrays, and the files written through jsoncpp.
#include "datamodel/persistence/JsonWriting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <map>

#include "datamodel/core/JsonText.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/StagedFiles.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;

namespace {

// Quote, backslash, \b, \f, \n, \r and \t each gain a backslash; a slash, the control byte 0x01
// and UTF-8 bytes pass through unchanged. A NUL ends the text, so five bytes "ab\0cd" give "ab".
// That input needs its explicit length, since a plain literal would already stop at the NUL.
TEST(JsonWritingTest, EscapesTheSevenBytesAndNothingElse) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\"b", "a\\\"b"},
      {"", ""},
      {"\t\r/", "\\t\\r/"},
      {"\b\f\n\\", "\\b\\f\\n\\\\"},
      {std::string("\x01", 1), std::string("\x01", 1)},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeJsonString(c.in), c.out) << c.in;
  // Three characters become four by escaping the quote, and the two enclosing quotes make six.
  EXPECT_EQ(quotedText("a\"b").size(), 6u);
}

// The value is held as a double for both kinds; isFloat picks the writer and, with it, the
// narrowing to float.
struct RealCase {
  double value;
  bool isFloat;
  const char* text;
};

// Floats are expected with up to 9 significant digits and doubles with up to 17, enough to read
// the same number back. A text with neither point nor exponent gets ".0", so 100000 becomes
// "100000.0" while "1e+20" stays as it is. JSON has no infinity or NaN: NaN becomes null and
// infinity the largest finite double, cut to nine digits for a float.
const RealCase kRealCases[] = {
    {1.0, true, "1.0"},
    {0.1, true, "0.100000001"},
    {0.1, false, "0.10000000000000001"},
    {100000.0, false, "100000.0"},
    {1e20, false, "1e+20"},
    {2.5e-07, false, "2.4999999999999999e-07"},
    {3.0, false, "3.0"},
    {1e300, false, "1.0000000000000001e+300"},
    {-5.5, false, "-5.5"},
    {std::numeric_limits<double>::infinity(), true, "1.79769313e+308"},
    {std::numeric_limits<double>::infinity(), false, "1.7976931348623157e+308"},
    // A negative infinity stays negative: writing it as the largest positive value flips its sign.
    {-std::numeric_limits<double>::infinity(), false, "-1.7976931348623157e+308"},
    {-std::numeric_limits<double>::infinity(), true, "-1.79769313e+308"},
    {std::nan(""), true, "null"},
    {std::nan(""), false, "null"},
};

TEST(JsonWritingTest, RealTextsHaveTheirDigitsAndKeepTheSignOfInfinity) {
  for (const RealCase& c : kRealCases) {
    // Narrowing happens before the text is made, which is why 0.1 has two expected texts. Infinity
    // and NaN survive the cast.
    const std::string text =
        c.isFloat ? floatToJsonText(static_cast<float>(c.value)) : doubleToJsonText(c.value);
    EXPECT_EQ(text, c.text) << c.value << (c.isFloat ? " float" : " double");
  }
}

// The number is the depth of the brace in tabs, with "data" one tab deeper; the flag adds the
// array bracket. Opening and closing must get the same pair of arguments to match. Both begin with
// a newline and end without one, so the pieces can be joined directly.
TEST(JsonWritingTest, DataFrameAndIndentation) {
  EXPECT_EQ(dataOpeningText(0, true), "\n{\n\t\"data\" :\n\t[");
  EXPECT_EQ(dataClosingText(0, true), "\n\t]\n}");
  // Without the flag the text stops after the colon, leaving the value to be written next.
  EXPECT_EQ(dataOpeningText(2, false), "\n\t\t{\n\t\t\t\"data\" :");
  EXPECT_EQ(dataClosingText(2, false), "\n\t\t}");
  EXPECT_EQ(makeIndent(3), "\t\t\t");
  EXPECT_EQ(makeIndent(0), "");
  EXPECT_EQ(boolToJsonText(true), "true");
  EXPECT_EQ(boolToJsonText(false), "false");
}

TEST(JsonWritingTest, IndentedJsonPutsEveryLineFurtherIn) {
  Json::Value value(Json::objectValue);
  value["a"] = 1;
  EXPECT_EQ(jsonToIndentedText(value, 2), "\t\t{\n\t\t\t\"a\" : 1\n\t\t}");
  // A null value comes back bare, without the three tabs that the depth would otherwise put in
  // front.
  EXPECT_EQ(jsonToIndentedText(Json::Value(), 3), "null");
  EXPECT_EQ(jsonToCompactText(value), "{\"a\":1}");
}

TEST(JsonWritingTest, ExternalDataInByteOrder) {
  std::map<std::string, std::map<std::string, std::string>> data;
  // No data gives no text at all, rather than an empty "ExternalData" object.
  EXPECT_EQ(externalDataText(data, 3), "");
  // Inserted against the order of the keys, so the expected text shows sorting by key and not by
  // insertion.
  data["b-app"]["k"] = "v\"";
  data["a-app"]["y"] = "2";
  data["a-app"]["x"] = "1";
  EXPECT_EQ(externalDataText(data, 1),
            "\n\t\"ExternalData\" : \n\t{"
            "\n\t\t\"a-app\" : \n\t\t{\n\t\t\t\"x\" : \"1\",\n\t\t\t\"y\" : \"2\"\n\t\t},"
            "\n\t\t\"b-app\" : \n\t\t{\n\t\t\t\"k\" : \"v\\\"\"\n\t\t}"
            "\n\t}");
}

// Elements sit three tabs deeper than the given depth and the closing bracket two: depth 1 gives
// four and three. Numbers and booleans are written as quoted strings.
TEST(JsonWritingTest, StringArrays) {
  Json::Value array(Json::arrayValue);
  EXPECT_EQ(jsonStringArrayToText(array, 2), "[]");
  array.append("a\"");
  array.append(7);
  array.append(true);
  EXPECT_EQ(jsonStringArrayToText(array, 1),
            "[\n\t\t\t\t\"a\\\"\",\n\t\t\t\t\"7\",\n\t\t\t\t\"true\"\n\t\t\t]");
}

TEST(JsonWritingTest, JsonFilesAreWrittenWholeOrNotAtAll) {
  orvtest::TempFolder folder("jsonfile");
  const std::string path = (folder / "doc.json").string();
  Json::Value value(Json::objectValue);
  value["k"] = "v";
  ASSERT_EQ(writeJsonFile(path, value), MessageCode::Ok);
  EXPECT_EQ(orvtest::readFile(path), "{\n\t\"k\" : \"v\"\n}\n");

  // A folder that cannot be written keeps the old file.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
  // A different value, so that a file replaced by mistake would show when it is read back.
  value["k"] = "w";
  // Root ignores permission bits, so the read-only folder would not stop its write.
  const bool asRoot = ::geteuid() == 0;
  if (!asRoot) {
    // The old file itself could still be written in place; the failure comes from needing a new
    // entry in the folder.
    EXPECT_EQ(writeJsonFile(path, value), MessageCode::CannotCreateFile);
    EXPECT_EQ(orvtest::readFile(path), "{\n\t\"k\" : \"v\"\n}\n");
  }
  ::chmod(folder.path().c_str(), 0755);
  // Permissions are restored by now, so this failure is due to the missing parent, which is not
  // created.
  EXPECT_EQ(writeJsonFile((folder / "missing" / "doc.json").string(), value), MessageCode::CannotCreateFile);

  // A write that fails for any user, after the temporary was made, keeps the old file and no temporary.
  {
    orvtest::FileSizeLimit limit(0);
    EXPECT_EQ(writeJsonFile(path, value), MessageCode::CannotCreateFile);
  }
  EXPECT_EQ(orvtest::readFile(path), "{\n\t\"k\" : \"v\"\n}\n");
  // One entry means doc.json alone; a leftover temporary would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(JsonWritingTest, StagedFilesReplaceTogetherOrNotAtAll) {
  orvtest::TempFolder folder("staged");
  orvtest::writeFile(folder / "a.json", "old a");
  {
    // The inner block runs the destructor before the folder is checked.
    StagedFiles files;
    ASSERT_TRUE(files.stage((folder / "a.json").string(), "new a"));
    ASSERT_TRUE(files.stage((folder / "b.json").string(), "new b"));
    // Dropped without commit: nothing replaced, no temporary file left.
  }
  EXPECT_EQ(orvtest::readFile(folder / "a.json"), "old a");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

  StagedFiles files;
  ASSERT_TRUE(files.stage((folder / "a.json").string(), "new a"));
  // One failed stage spoils the whole set: commit then refuses, although a.json was staged without
  // trouble.
  EXPECT_FALSE(files.stage((folder / "missing" / "b.json").string(), "new b"));
  EXPECT_FALSE(files.commit());
  EXPECT_EQ(orvtest::readFile(folder / "a.json"), "old a");
  // The set is still alive here, so its temporaries are gone before its destructor runs.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

  StagedFiles good;
  ASSERT_TRUE(good.stage((folder / "a.json").string(), "new a"));
  ASSERT_TRUE(good.stage((folder / "b.json").string(), "new b"));
  ASSERT_TRUE(good.commit());
  EXPECT_EQ(orvtest::readFile(folder / "a.json"), "new a");
  EXPECT_EQ(orvtest::readFile(folder / "b.json"), "new b");
  // The files get the usual permissions, not the private ones of a temporary file.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat((folder / "b.json").c_str(), &info), 0);
  // A mask of 022 gives 0644. The process mask can only be read by setting one, hence the pair of
  // umask calls.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// Files filled by a writer through the temporary's path (data files, copies, text copies) join the set:
// kept, removed or refused together with the rest.
TEST(JsonWritingTest, StagedFilesFilledByAWriter) {
  orvtest::TempFolder folder("staged-writer");
  orvtest::writeFile(folder / "source.bin", "source bytes");
  orvtest::writeFile(folder / "copy.bin", "old copy");
  orvtest::writeFile(folder / "stale.txt", "stale");
  const std::string copy = (folder / "copy.bin").string();
  const std::string stale = (folder / "stale.txt").string();
  const std::string source = (folder / "source.bin").string();
  // The writer is handed the temporary's path, not the target's, and its result tells whether it
  // succeeded.
  auto copyOfSource = [&](const std::string& path) { return copyFile(source, path); };
  // Leaving no file at the temporary's path marks the target for removal at commit; until then
  // stale.txt stays.
  auto removal = [](const std::string& path) { return removeFile(path); };
  {
    StagedFiles files;
    ASSERT_TRUE(files.stageWith(copy, copyOfSource));
    ASSERT_TRUE(files.stageWith(stale, removal));
    // A writer that returns false refuses the set, just as a failed stage does.
    EXPECT_FALSE(
        files.stageWith((folder / "refused.bin").string(), [](const std::string&) { return false; }));
    EXPECT_FALSE(files.commit());
  }
  EXPECT_EQ(orvtest::readFile(folder / "copy.bin"), "old copy");
  EXPECT_EQ(orvtest::readFile(folder / "stale.txt"), "stale");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);

  StagedFiles files;
  ASSERT_TRUE(files.stageWith(copy, copyOfSource));
  ASSERT_TRUE(files.stageWith(stale, removal));
  ASSERT_TRUE(files.stage((folder / "a.json").string(), "new a"));
  EXPECT_EQ(orvtest::readFile(folder / "copy.bin"), "old copy");
  ASSERT_TRUE(files.commit());
  EXPECT_EQ(orvtest::readFile(folder / "copy.bin"), "source bytes");
  EXPECT_FALSE(std::filesystem::exists(folder / "stale.txt"));
  EXPECT_EQ(orvtest::readFile(folder / "a.json"), "new a");
  // Again three entries, but stale.txt has gone and a.json has come.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
}

TEST(JsonWritingTest, EnsureDirectory) {
  orvtest::TempFolder folder("ensure");
  EXPECT_TRUE(ensureDirectory((folder / "a" / "b").string() + "/"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "a" / "b"));
  // Success means that the folder exists, not that this call made it: "a" was already created as
  // the parent of "b".
  EXPECT_TRUE(ensureDirectory((folder / "a").string()));
  orvtest::writeFile(folder / "file", "x");
  EXPECT_FALSE(ensureDirectory((folder / "file").string()));
  EXPECT_FALSE(ensureDirectory(""));
}

TEST(JsonWritingTest, SplitSingleFileProject) {
  orvtest::TempFolder folder("split");
  orvtest::writeFile(folder / "in" / "project.json",
                     R"({"data": [{"type": "P", "id": "p-1", "attributes": {},
                         "relationships": {"items": {"data": []}}},
                        {"type": "I", "id": "../evil", "attributes": {}},
                        {"type": "I", "attributes": {}}]})");
  const std::string out = (folder / "out").string();
  // The entries with a bad id or none are passed over without failing the split.
  EXPECT_EQ(splitSingleFileProject((folder / "in" / "project.json").string(), out), MessageCode::Ok);
  EXPECT_TRUE(std::filesystem::exists(folder / "out" / "p-1.json"));
  EXPECT_TRUE(std::filesystem::exists(folder / "out" / "p-1.relationships.json"));
  // An id that is no id names no file, inside the folder or outside it.
  EXPECT_FALSE(std::filesystem::exists(folder / "evil.json"));
  auto [code, doc] = readJsonFile((folder / "out" / "p-1.json").string());
  ASSERT_EQ(code, 0);
  // The relationships were moved to the object's second file, so its main file must no longer hold
  // them.
  EXPECT_FALSE(doc["data"][0].isMember("relationships"));

  EXPECT_EQ(splitSingleFileProject((folder / "none.json").string(), out), MessageCode::PathNotFound);
  EXPECT_EQ(splitSingleFileProject(folder.path().string(), out), MessageCode::PathNotFile);
  // This parses as JSON, but "data" is a number where an array of objects is needed.
  orvtest::writeFile(folder / "bad.json", "{\"data\": 3}");
  EXPECT_EQ(splitSingleFileProject((folder / "bad.json").string(), out), MessageCode::ReadingFile);
}

}  // namespace
