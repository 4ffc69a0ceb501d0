// Path texts and folder helpers on real scratch folders.
#include "datamodel/core/PathHelpers.h"
#include "datamodel/persistence/ProjectPaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

namespace fs = std::filesystem;

// The style picks the separator: 1 gives a backslash, 0 and 2 a slash. It matters only when one is
// added. A path that already ends in either kind stays as it is, so "a/" with style 1 remains
// "a/", and an empty path stays empty, so that it does not turn into the root.
TEST(PathHelpersTest, AppendPathSeparator) {
  struct Case {
    std::string path;
    int style;
    std::string result;
  } cases[] = {
      {"a", 0, "a/"},    {"a", 2, "a/"}, {"a", 1, "a\\"}, {"a/", 1, "a/"},
      {"a\\", 2, "a\\"}, {"", 0, ""},    {"", 1, ""},
  };
  for (const Case& c : cases) {
    // The helper edits its argument in place, so each case works on a copy and the failure text
    // can still show the input.
    std::string path = c.path;
    appendPathSeparator(path, c.style);
    EXPECT_EQ(path, c.result) << c.path << " " << c.style;
  }
  EXPECT_STREQ(pathSeparator(0), "/");
  EXPECT_STREQ(pathSeparator(1), "\\");
  EXPECT_STREQ(pathSeparator(2), "/");
  // A slash goes only where the left part lacks a separator: one after "a", none after "b/".
  // Separators already present are not converted, so the next result mixes both kinds.
  EXPECT_EQ(joinPaths("a", "b/", "c"), "a/b/c");
  EXPECT_EQ(joinPaths("a\\", "b", "c.json"), "a\\b/c.json");
}

// Either separator ends a folder, whichever comes last; a path that ends in one names no file.
TEST(PathHelpersTest, FileNameOf) {
  struct Case {
    std::string_view path;
    std::string_view name;
  } cases[] = {
      {"", ""},
      {"name.json", "name.json"},
      {"folder/name.json", "name.json"},
      {"folder\\name.json", "name.json"},
      {"a\\b/c.d.json", "c.d.json"},
      {"a/b\\c", "c"},
      {"/name", "name"},
      {"folder/", ""},
      {"folder\\", ""},
      {"/", ""},
      {"a.b/c", "c"},
      {"folder/.hidden", ".hidden"},
  };
  for (const Case& c : cases) {
    const std::string_view name = fileNameOf(c.path);
    EXPECT_EQ(name, c.name) << c.path;
    // A view of the path's own end, never a copy.
    EXPECT_EQ(name.data() + name.size(), c.path.data() + c.path.size()) << c.path;
  }
  // Checked by the compiler, so fileNameOf has to stay constexpr.
  static_assert(fileNameOf("a/b") == "b");
}

// The folder keeps its last separator, the extension its dot; the stem ends at the first dot.
TEST(PathHelpersTest, SplitPath) {
  struct Case {
    std::string path;
    PathParts parts;
  } cases[] = {
      {"", {"", "", "", ""}},
      {"f/id.relationships.json", {"f/", "id.relationships", "id", ".json"}},
      {"f\\g/id.json", {"f\\g/", "id", "id", ".json"}},
      {"a.b\\c.trv", {"a.b\\", "c", "c", ".trv"}},
      {"project.json", {"", "project", "project", ".json"}},
      {"f/.json", {"f/", "", "", ".json"}},
      {"f/name.", {"f/", "name", "name", "."}},
      {"f/", {"f/", "", "", ""}},
      {"\\", {"\\", "", "", ""}},
      {"plain", {"", "plain", "plain", ""}},
  };
  for (const Case& c : cases) {
    // The folder is cut off before dots are looked for, so the dot in "a.b\c.trv" stays in the
    // folder. The name ends at the last dot and the stem at the first: "id.relationships.json"
    // gives "id.relationships" and "id". In every row folder, name and extension joined give the
    // path back; the stem only repeats the start of the name.
    const PathParts parts = splitPath(c.path);
    EXPECT_EQ(parts.folder, c.parts.folder) << c.path;
    EXPECT_EQ(parts.name, c.parts.name) << c.path;
    EXPECT_EQ(parts.stem, c.parts.stem) << c.path;
    EXPECT_EQ(parts.extension, c.parts.extension) << c.path;
  }
}

TEST(PathHelpersTest, FileExists) {
  orvtest::TempFolder temp("fileexists");
  std::string folder = temp.path().string();
  orvtest::writeFile(temp / "sub" / "f.json", "{}");
  // An empty name asks about the first argument itself, and a folder counts as existing just as a
  // file does.
  EXPECT_TRUE(fileExists(folder, ""));
  EXPECT_TRUE(fileExists(folder, "sub"));
  EXPECT_TRUE(fileExists(folder + "/sub", "f.json"));
  EXPECT_TRUE(fileExists(folder + "\\sub\\f.json", ""));  // '\' read as '/'
  EXPECT_TRUE(fileExists(folder + "/sub/", ""));          // a folder with a trailing separator
  EXPECT_FALSE(fileExists(folder + "/sub/f.json/", ""));  // a file with one counts as missing
  EXPECT_FALSE(fileExists(folder + "/sub/f.json\\", ""));
  EXPECT_FALSE(fileExists(folder, "missing"));
  EXPECT_FALSE(fileExists("", ""));
}

TEST(PathHelpersTest, ListFolderFiles) {
  orvtest::TempFolder temp("listfolder");
  std::string folder = temp.path().string();
  // An empty folder and a missing one give the same empty list; a caller who must tell them apart
  // needs the result of listFolderFilesInBatches.
  EXPECT_TRUE(listFolderFiles(folder).empty());
  EXPECT_TRUE(listFolderFiles(folder + "/missing").empty());
  orvtest::writeFile(temp / "a.json", "1");
  orvtest::writeFile(temp / "sub" / "inner", "2");
  std::vector<std::string> entries = listFolderFiles(folder);
  // The file system promises no order for a listing, so both sides are sorted before they are
  // compared.
  std::sort(entries.begin(), entries.end());
  // Entries carry the folder's path in front. The subfolder is listed as an entry, but its content
  // is not: "inner" does not appear.
  EXPECT_EQ(entries, (std::vector<std::string>{folder + "/a.json", folder + "/sub"}));
  // A trailing separator must not be doubled in the entries.
  std::vector<std::string> withSeparator = listFolderFiles(folder + "/");
  std::sort(withSeparator.begin(), withSeparator.end());
  EXPECT_EQ(withSeparator, entries);
}

// The listing handed on in batches is the whole listing, every batch full but the last, and ends
// where take asks it to.
TEST(PathHelpersTest, ListFolderFilesInBatches) {
  orvtest::TempFolder temp("listbatches");
  const std::string folder = temp.path().string();
  for (int i = 0; i < 10; ++i) orvtest::writeFile(temp / ("f" + std::to_string(i) + ".json"), "1");
  std::vector<std::string> whole = listFolderFiles(folder);
  std::sort(whole.begin(), whole.end());
  ASSERT_EQ(whole.size(), 10u);

  std::vector<size_t> sizes;
  std::vector<std::string> listed;
  EXPECT_TRUE(listFolderFilesInBatches(folder, 3, [&](std::vector<std::string>& batch) {
    sizes.push_back(batch.size());
    // The batch comes by non-const reference, so the callback may move the strings out; the lister
    // cannot rely on their content afterwards.
    listed.insert(listed.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    return true;
  }));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, whole);
  // Ten files in batches of three: three full ones and a last one holding the remainder.
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 3, 3, 1}));

  size_t calls = 0;
  // The first call returns true and the second false, so listing ends after eight of the ten
  // files. The result is still true: it says that the folder could be listed, not that all of it
  // was taken.
  EXPECT_TRUE(listFolderFilesInBatches(folder, 4, [&](std::vector<std::string>&) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2u);

  calls = 0;
  // A folder that cannot be listed is reported by false, without one call for an empty batch.
  EXPECT_FALSE(listFolderFilesInBatches(folder + "/missing", 3, [&](std::vector<std::string>&) {
    ++calls;
    return true;
  }));
  EXPECT_EQ(calls, 0u);
}

TEST(PathHelpersTest, RemoveFolderDeletesTreeButNeverFollowsLinks) {
  orvtest::TempFolder temp("removefolder");
  orvtest::writeFile(temp / "outside" / "keep.txt", "keep");
  fs::path victim = temp / "victim";
  orvtest::writeFile(victim / "a.txt", "a");
  orvtest::writeFile(victim / "sub" / "b.txt", "b");
  // The link sits inside the tree to be deleted. Removal has to delete the link itself; descending
  // through it would take keep.txt, which lies outside.
  ASSERT_EQ(::symlink((temp / "outside").c_str(), (victim / "link").c_str()), 0);
  EXPECT_TRUE(removeFolder(victim.string()));
  EXPECT_FALSE(fs::exists(victim));
  EXPECT_EQ(orvtest::readFile(temp / "outside" / "keep.txt"), "keep");

  EXPECT_FALSE(removeFolder((temp / "outside" / "keep.txt").string()));  // a file: nothing deleted
  EXPECT_TRUE(fs::exists(temp / "outside" / "keep.txt"));
  // False also covers a folder that is already gone, so it does not by itself mean that something
  // was left behind.
  EXPECT_FALSE(removeFolder((temp / "missing").string()));
  // A link to a folder is not a folder to remove.
  ASSERT_EQ(::symlink((temp / "outside").c_str(), (temp / "dirlink").c_str()), 0);
  EXPECT_FALSE(removeFolder((temp / "dirlink").string()));
  EXPECT_TRUE(fs::exists(temp / "outside" / "keep.txt"));
}

TEST(PathHelpersTest, RenameAndLastWriteTime) {
  orvtest::TempFolder temp("rename");
  orvtest::writeFile(temp / "a", "x");
  // Zero is the answer for a missing file, as the check after the rename shows, so a real file
  // must never give it. File time counts steps of 100 nanoseconds from 1601; the bound below is
  // (11644473600 + 1577836800) seconds times 10^7.
  EXPECT_NE(lastWriteTime((temp / "a").string()), 0u);
  // After 2020-01-01 in file time units.
  EXPECT_GT(lastWriteTime((temp / "a").string()), 132223104000000000ULL);
  EXPECT_TRUE(renameFile((temp / "a").string(), (temp / "b").string()));
  // The first rename took "a" away, so the same source now fails and no "c" is made.
  EXPECT_FALSE(renameFile((temp / "a").string(), (temp / "c").string()));
  EXPECT_EQ(lastWriteTime((temp / "a").string()), 0u);
  EXPECT_EQ(orvtest::readFile(temp / "b"), "x");
}

TEST(PathHelpersTest, IsProjectFile) {
  orvtest::TempFolder temp("isproject");
  // The upper-case type shows that case is ignored. Two entries are needed as well: "one.json"
  // below has a project entry alone and is refused.
  const std::string good = R"({"data": [{"type": "PROJECT", "id": "p"}, {"type": "Study", "id": "s"}]})";
  struct Case {
    const char* name;
    std::string content;
    bool expected;
  } cases[] = {
      {"project.json", good, true},
      {"other.JSON", good, true},
      {"p.relationships.json", good, false},
      {"project.txt", good, false},
      {"one.json", R"({"data": [{"type": "Project", "id": "p"}]})", false},
      {"nullfirst.json", R"({"data": [null, {"type": "Project"}]})", false},
      {"study.json", R"({"data": [{"type": "Study"}, {"type": "Project"}]})", false},
      {"typenum.json", R"({"data": [{"type": 3}, {}]})", false},
      {"broken.json", R"({"data": [)", false},
      {"array.json", R"([1, 2])", false},
      {"nodata.json", R"({"x": 1})", false},
  };
  // Name and content both count. The good text is refused under a ".relationships.json" or ".txt"
  // name, while ".JSON" passes. In the content the first entry decides, so a project in second
  // place does not help. Broken JSON, a null entry or a numeric type must give false and not
  // throw.
  for (const Case& c : cases) {
    orvtest::writeFile(temp / c.name, c.content);
    EXPECT_EQ(isProjectFile((temp / c.name).string()), c.expected) << c.name;
  }
  EXPECT_FALSE(isProjectFile((temp / "missing.json").string()));
}

}  // namespace
}  // namespace TrevalonDataModel
