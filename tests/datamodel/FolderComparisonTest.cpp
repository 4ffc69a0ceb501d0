// Folder comparison: a saved project folder against its golden copy, the walk's entries for missing,
// extra, empty, unreadable and differing files, and the report texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/persistence/Comparer.h"
#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

namespace fs = std::filesystem;

// The folder tests lay out small trees in a temporary folder, run a Comparer on them, and read
// what the run leaves behind: the boolean result, the flags and the list of entries. Expected
// entries are written as one string, the flag's number and then the path, which describe makes
// from the real ones. The golden project is never compared with itself: writeResavedCopy derives
// the second folder from it, so that ids and version differ and a test can add one more change.
// The last two tests need no folder walk and pin the codes and texts that the reports are built
// from.
const fs::path kGolden = fs::path(ORV_FIXTURES_DIR) / "datamodel/compare/project";

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa" and ends. The searched text must not be
// empty, since find would then match at each position and the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A copy of the golden folder as another save would write it: other ids, another version.
void writeResavedCopy(const fs::path& target, const std::string& oldText = "",
                      const std::string& newText = "") {
  fs::create_directories(target);
  // The image is copied as it is, so project.json is the one file in which the two folders can
  // differ.
  fs::copy_file(kGolden / "thumbnail.png", target / "thumbnail.png");
  std::string text = orvtest::readFile(kGolden / "project.json");
  // The pairs hold only the first three groups of each id; the remaining groups stay. As each
  // occurrence is replaced, an object and the places that refer to it get the same new id.
  for (auto [from, to] :
       {std::pair{"0b6c1f4e-3d2a-4c8e", "7f00aa11-1111-4c8e"},
        std::pair{"5e2d9a70-1b3c-4d5e", "7f00aa22-2222-4d5e"},
        std::pair{"c1d2e3f4-a5b6-4c7d", "7f00aa33-3333-4c7d"},
        std::pair{"d2e3f4a5-b6c7-4d8e", "7f00aa44-4444-4d8e"},
        std::pair{"9a8b7c6d-5e4f-4a3b", "7f00aa55-5555-4a3b"}, std::pair{"14.159.1", "14.160.0"}}) {
    text = replaced(text, from, to);
  }
  // The empty default means no further change; replaced cannot take an empty search text. Callers
  // pass a text that occurs in the golden file as written there, blanks around the colon included,
  // otherwise the copy stays equal.
  if (!oldText.empty()) text = replaced(text, oldText, newText);
  orvtest::writeFile(target / "project.json", text);
}

// Keeps the order of the entries, so the tests also pin the order in which the walk reports them.
std::vector<std::string> describe(const std::vector<ComparisonEntry>& entries) {
  std::vector<std::string> out;
  for (const ComparisonEntry& e : entries) out.push_back(std::to_string(e.flag) + " " + e.path);
  return out;
}

TEST(FolderComparisonTest, ResavedProjectEqualsItsGoldenCopyWithIdsIgnored) {
  orvtest::TempFolder folder("compare-golden");
  writeResavedCopy(folder / "saved");
  Comparer comparer;
  comparer.ignoreIdsAndVersions = true;
  EXPECT_TRUE(comparer.compareFolders(kGolden.string(), (folder / "saved").string()));
  EXPECT_EQ(comparer.flags, Comparer::Same);
  EXPECT_TRUE(comparer.entries.empty());
  // Both section headings are written even when there is nothing specific to tell, and each line
  // ends with the given separator.
  EXPECT_EQ(
      comparer.report(0, "\n"),
      "SUCCESS:\nGeneral Information:\nComparison was successful and Trevalon Data Models or files are the "
      "same with respect to Options.\nSpecific Information:\n");

  // With ids compared the same copy differs.
  comparer.ignoreIdsAndVersions = false;
  EXPECT_FALSE(comparer.compareFolders(kGolden.string(), (folder / "saved").string()));
  // The unchanged thumbnail gives no entry. A JSON file gives one entry however many ids in it
  // differ.
  EXPECT_EQ(describe(comparer.entries), (std::vector<std::string>{"4 project.json"}));
}

// The ids and the version differ here as well, so the test also shows that ignoring them does not
// hide a changed value beside them.
TEST(FolderComparisonTest, OneChangedValueIsTheOneDifference) {
  orvtest::TempFolder folder("compare-changed");
  writeResavedCopy(folder / "saved", "\"Magnitude\" : 125.5", "\"Magnitude\" : 126.5");
  Comparer comparer;
  comparer.ignoreIdsAndVersions = true;
  EXPECT_FALSE(comparer.compareFolders(kGolden.string(), (folder / "saved").string()));
  EXPECT_EQ(describe(comparer.entries), (std::vector<std::string>{"4 project.json"}));
  ASSERT_EQ(comparer.leftDifferences().size(), 1u);
  ASSERT_EQ(comparer.rightDifferences().size(), 1u);
  // The one change is recorded twice, once from each side, with the two values swapped.
  const DifferenceRecord& left = comparer.leftDifferences()[0];
  EXPECT_EQ(left.objectId.str(), "d2e3f4a5-b6c7-4d8e-9fa0-b1c2d3e4f5a6");
  EXPECT_EQ(left.kind, 2);
  EXPECT_EQ(left.path, "data/attributes/Magnitude");
  EXPECT_EQ(left.text, "125.5");
  EXPECT_EQ(left.otherText, "126.5");
  // Each record names the object by the id it has on its own side. The left one has the golden id;
  // here its start, d2e3f4a5-b6c7-4d8e, has become 7f00aa44-4444-4d8e and the end is the same.
  EXPECT_EQ(comparer.rightDifferences()[0].objectId.str(), "7f00aa44-4444-4d8e-9fa0-b1c2d3e4f5a6");
  EXPECT_EQ(Comparer::differencesText(comparer.differences, "golden", "saved"),
            "Differences in files: golden != saved\n"
            "Differences on left:\n- Property value mismatch found. - 125.5 != 126.5\n"
            "Differences on right:\n- Property value mismatch found. - 126.5 != 125.5\n");
  // The general part explains the flag once, while the specific part repeats the explanation with
  // the path of the entry.
  EXPECT_EQ(
      comparer.report(0, "|"),
      "FAILED:|General Information:|Files exist in both location but are different.|Specific Information:|"
      "Files exist in both location but are different. project.json|");
}

TEST(FolderComparisonTest, TopLevelChecksSetOnlyTheirFlag) {
  orvtest::TempFolder folder("compare-top");
  orvtest::writeFile(folder / "a/x.json", "{}");
  orvtest::writeFile(folder / "file.json", "{}");
  Comparer comparer;
  // A path that fails these first checks sets a flag but adds no entry, as no walk takes place.
  EXPECT_FALSE(comparer.compareFolders((folder / "missing").string(), (folder / "a").string()));
  EXPECT_EQ(comparer.flags, Comparer::PathNotFound);
  EXPECT_TRUE(comparer.entries.empty());
  EXPECT_EQ(comparer.report(0, "\n"),
            "FAILED:\nGeneral Information:\nProvided path not exists.\nSpecific Information:\n");
  // The same comparer is used again: flags must equal NotAFolder alone, so a run may not keep the
  // PathNotFound of the run before.
  EXPECT_FALSE(comparer.compareFolders((folder / "a").string(), (folder / "file.json").string()));
  EXPECT_EQ(comparer.flags, Comparer::NotAFolder);
  EXPECT_TRUE(comparer.entries.empty());

  // A folder compared with itself does not count as equal. The result is false, with one entry
  // that has flag 128 and the folder's path.
  const std::string a = (folder / "a").string();
  EXPECT_FALSE(comparer.compareFolders(a, a));
  EXPECT_EQ(describe(comparer.entries), (std::vector<std::string>{"128 " + a}));
}

TEST(FolderComparisonTest, WalkEntriesFollowTheirRules) {
  // One row is one pair of folders. An entry for a missing file has the full path where the file
  // was expected: x.json only in L gives "1 R/x.json", after an entry for the two folders. An
  // entry for a differing file has the bare name, even in a subfolder: sub/x.json is reported as
  // "4 x.json".
  struct Case {
    const char* what;
    // A path that ends in a slash stands for a folder without files and writes nothing.
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
    // Sets options before the run; left empty, the comparer keeps its defaults.
    std::function<void(Comparer&)> configure;
    bool same;
    std::vector<std::string> entries;  // "flag path", with L and R for the two folder paths
  } cases[] = {
      {"an empty folder", {{"L/x.json", "{}"}, {"R/", ""}}, {}, false, {"256 R"}},
      {"a file on one side",
       {{"L/x.json", "{}"}, {"R/y.png", "p"}, {"L/y.png", "p"}},
       {},
       false,
       {"8 L != R", "1 R/x.json"}},
      {"a file on one side, common entries only",
       {{"L/x.json", "{}"}, {"R/y.png", "p"}, {"L/y.png", "p"}},
       [](Comparer& c) { c.commonEntriesOnly = true; },
       true,
       {}},
      {"a file on one side, name ignored",
       {{"L/x.json", "{}"}, {"R/y.png", "p"}, {"L/y.png", "p"}},
       [](Comparer& c) { c.ignoredNames = {"x.json"}; },
       true,
       {}},
      {"differing images", {{"L/t.png", "one"}, {"R/t.png", "two"}}, {}, false, {"4 t.png"}},
      {"differing texts are not compared", {{"L/t.txt", "one"}, {"R/t.txt", "two"}}, {}, true, {}},
      {"differing texts byte-compared",
       {{"L/t.txt", "one"}, {"R/t.txt", "two"}},
       [](Comparer& c) { c.byteCompareOnly = true; },
       false,
       {"4 t.txt"}},
      {"an ignored extension",
       {{"L/t.PNG", "one"}, {"R/t.PNG", "two"}},
       [](Comparer& c) { c.ignoredExtensions = {".png"}; },
       true,
       {}},
      {"invalid JSON on the left",
       {{"L/x.json", "{\"a\": "}, {"R/x.json", "{\"a\": 1}"}},
       {},
       false,
       {"64 x.json"}},
      {"JSON equal but for ids",
       {{"L/x.json", R"({"id": "a1", "v": 1})"}, {"R/x.json", R"({"id": "b2", "v": 1})"}},
       [](Comparer& c) { c.ignoreIdsAndVersions = true; },
       true,
       {}},
      {"JSON that differs",
       {{"L/x.json", R"({"v": 1})"}, {"R/x.json", R"({"v": 2})"}},
       {},
       false,
       {"4 x.json"}},
      {"nested folders",
       {{"L/sub/x.json", R"({"v": 1})"}, {"R/sub/x.json", R"({"v": 2})"}},
       {},
       false,
       {"4 x.json"}},
      {"a text pair does not end a walk that stops at the first difference",
       {{"L/a.txt", "1"}, {"R/a.txt", "2"}, {"L/b.json", R"({"v": 1})"}, {"R/b.json", R"({"v": 2})"}},
       [](Comparer& c) { c.stopAtFirstDifference = true; },
       false,
       {"4 b.json"}},
      {"the walk stops at the first difference",
       {{"L/a.png", "1"}, {"R/a.png", "2"}, {"L/b.json", R"({"v": 1})"}, {"R/b.json", R"({"v": 2})"}},
       [](Comparer& c) { c.stopAtFirstDifference = true; },
       false,
       {"4 a.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::TempFolder folder("compare-walk");
    // Both folders are made first, so a side without files is an empty folder and not a missing
    // one.
    fs::create_directories(folder / "L");
    fs::create_directories(folder / "R");
    for (const auto& [path, content] : c.files) {
      if (path.back() == '/') continue;
      orvtest::writeFile(folder / path, content);
    }
    const std::string left = (folder / "L").string();
    const std::string right = (folder / "R").string();
    Comparer comparer;
    // Calling an empty std::function would throw, and most rows have none to call or only one
    // option to set.
    if (c.configure) c.configure(comparer);
    EXPECT_EQ(comparer.compareFolders(left, right), c.same);
    std::vector<std::string> expected;
    for (std::string entry : c.entries) {
      // The blank before the letter ties the replacement to the start of a path: "8 L != R"
      // becomes the left path, " != " and the right path, while a capital letter elsewhere in an
      // entry is left alone.
      entry = replaced(entry, " L", " " + left);
      entry = replaced(entry, " R", " " + right);
      expected.push_back(entry);
    }
    EXPECT_EQ(describe(comparer.entries), expected);
  }
}

TEST(FolderComparisonTest, SymbolicLinksInsideAFolderAreNotFollowed) {
  orvtest::TempFolder folder("compare-links");
  for (const char* side : {"L", "R"}) {
    // The file comes first, since the link can only be made in a folder that exists.
    orvtest::writeFile(folder / side / "x.json", "{}");
    // A link back up to its own folder would otherwise be walked without end.
    fs::create_directory_symlink(folder / side, folder / side / "loop");
  }
  Comparer comparer;
  EXPECT_FALSE(comparer.compareFolders((folder / "L").string(), (folder / "R").string()));
  // The pair of links gives a single entry with the access flag 2, and the equal x.json gives
  // none.
  EXPECT_EQ(describe(comparer.entries), (std::vector<std::string>{"2 loop"}));
}

TEST(FolderComparisonTest, UnreadableJsonFileIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  orvtest::TempFolder folder("compare-unreadable");
  orvtest::writeFile(folder / "L/x.json", "{}");
  orvtest::writeFile(folder / "R/x.json", "{}");
  // Taken away only after the file is written; the content is equal on both sides, so the entry
  // can come from the failed read alone.
  fs::permissions(folder / "R/x.json", fs::perms::none);
  Comparer comparer;
  EXPECT_FALSE(comparer.compareFolders((folder / "L").string(), (folder / "R").string()));
  EXPECT_EQ(describe(comparer.entries), (std::vector<std::string>{"2 x.json"}));
}

// What no permission can keep from the superuser: a ".json" name on something that is no file.
TEST(FolderComparisonTest, JsonNameOnAFifoIsAccessDenied) {
  orvtest::TempFolder folder("compare-fifo");
  orvtest::writeFile(folder / "L/x.json", "{}");
  fs::create_directories(folder / "R");
  // A plain open of a FIFO for reading waits for a writer, and there is none here. The comparison
  // has to return without such a wait, or the test would hang.
  ASSERT_EQ(::mkfifo((folder / "R/x.json").c_str(), 0644), 0);
  Comparer comparer;
  EXPECT_FALSE(comparer.compareFolders((folder / "L").string(), (folder / "R").string()));
  EXPECT_EQ(describe(comparer.entries), (std::vector<std::string>{"2 x.json"}));
}

TEST(FolderComparisonTest, JsonValidationCodesAndTheirFlags) {
  orvtest::TempFolder folder("compare-validate");
  orvtest::writeFile(folder / "good.json", R"({"a": [1, 2]})");
  // The array is closed by a brace, so the file can be read but not parsed.
  orvtest::writeFile(folder / "bad.json", "{\"a\": [1, 2}");
  EXPECT_EQ(Comparer::validateJsonFile((folder / "good.json").string()), 0);
  EXPECT_EQ(Comparer::validateJsonFile((folder / "bad.json").string()), MessageCode::JsonSyntax);
  EXPECT_EQ(Comparer::validateJsonFile((folder / "none.json").string()), MessageCode::PathNotFound);
  // A folder exists but cannot be read as a file, which gives another code than a missing path.
  EXPECT_EQ(Comparer::validateJsonFile(folder.path().string()), MessageCode::ReadingJson);
  // Three codes have a flag of their own, the ones seen in walk entries above. Success and the
  // code ReadingFile both map to 0, so a flag of 0 does not by itself mean success.
  struct {
    int32_t code;
    int32_t flag;
  } mapping[] = {{MessageCode::ReadingJson, 2},
                 {MessageCode::JsonSyntax, 64},
                 {MessageCode::PathNotFound, 1},
                 {0, 0},
                 {MessageCode::ReadingFile, 0}};
  for (const auto& m : mapping) EXPECT_EQ(Comparer::codeToFlag(m.code), m.flag) << m.code;
}

TEST(FolderComparisonTest, ResultTexts) {
  EXPECT_EQ(Comparer::resultText(256), "Empty folder.");
  // The value 3 is two flags at once. This function knows single flags only and gives an empty
  // text; generalInformation below is the one that takes a combination apart.
  EXPECT_EQ(Comparer::resultText(3), "");
  // Here the separator stands between the texts, lowest flag first, with none at the end.
  // specificInformation instead ends each line with it.
  EXPECT_EQ(Comparer::generalInformation(1 | 64, "; "),
            "File not exists in one location.; File exists and can be read, but it is not a JSON format.");
  EXPECT_EQ(
      Comparer::specificInformation({{1, "/a/x"}, {4, "y.json"}}, "\n"),
      "File not exists in one location. /a/x\nFiles exist in both location but are different. y.json\n");
  // Only four binary digits are written. FilesDiffer is 4 and shows as 0100, the cast 9 as 1001,
  // and NotJson, whose bit lies above these four, as 0000.
  EXPECT_EQ(Comparer::outcomeText({false, Comparer::NotJson}), "Comparer::CompareResult: 0b0000");
  EXPECT_EQ(Comparer::outcomeText({false, Comparer::FilesDiffer}), "Comparer::CompareResult: 0b0100");
  EXPECT_EQ(Comparer::outcomeText({false, static_cast<Comparer::CompareResult>(9)}),
            "Comparer::CompareResult: 0b1001");
  Comparer clean;
  // With -1 the report stops after its outcome line; with 0, as in the first test, the two
  // sections follow.
  EXPECT_EQ(clean.report(-1, "\r\n"), "SUCCESS:\r\n");

  DifferenceLists lists;
  // An object found on one side only has no counterpart, so the other text is empty and the line
  // ends with "!= " and nothing behind it.
  lists.right.push_back({TrevalonUniqueId::Undefined(), 8, "data[2]", "e7", "", differenceMessage(8)});
  // An empty left name drops the line that names the files, and the empty left list drops its
  // heading.
  EXPECT_EQ(Comparer::differencesText(lists, "", "right.json"),
            "Differences on right:\n- Additional object found. - e7 != \n");
  EXPECT_EQ(Comparer::outcomeDetails({false, Comparer::FilesDiffer}, lists, "", ""),
            "Comparer::CompareResult: 0b0100\nDifferences on right:\n- Additional object found. - e7 != \n");

  // Printing is off unless echoDifferences is set, so the first capture must stay empty and the
  // second must hold exactly the text of differencesText.
  testing::internal::CaptureStdout();
  clean.printDifferences("a", "b", lists);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  clean.echoDifferences = true;
  testing::internal::CaptureStdout();
  clean.printDifferences("a", "b", lists);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Comparer::differencesText(lists, "a", "b"));
}

}  // namespace
}  // namespace TrevalonDataModel
