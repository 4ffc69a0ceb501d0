// The shared file helpers: copies through a temporary file (a copy onto the same file changes
// nothing), file identity, content comparison and the plain-name checks for names read from
// project files.
#include "datamodel/persistence/FileHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileMemberTestSupport.h"
#include "datamodel/persistence/JsonWriting.h"
#include "datamodel/persistence/ReplacingFile.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

using orvtest::readFile;
using orvtest::TempFolder;
using orvtest::writeFile;

// A target that is an existing folder takes the copy under the source's own name, so copying
// a.step to "into" gives into/a.step; any other target is the path of the copy itself.
TEST(FileHelpersTest, CopiesIntoFilesAndFolders) {
  TempFolder folder("filecopy");
  writeFile(folder / "a.step", "solid");
  writeFile(folder / "empty", "");
  std::filesystem::create_directory(folder / "into");
  EXPECT_TRUE(copyFile((folder / "a.step").string(), (folder / "b.step").string()));
  EXPECT_EQ(readFile(folder / "b.step"), "solid");
  EXPECT_TRUE(copyFile((folder / "a.step").string(), (folder / "into").string()));
  EXPECT_EQ(readFile(folder / "into" / "a.step"), "solid");
  EXPECT_TRUE(copyFile((folder / "empty").string(), (folder / "empty2").string()));
  EXPECT_TRUE(std::filesystem::exists(folder / "empty2"));
  // Copying nothing must still make a file. The existence check comes first because file_size
  // without an error code throws on a missing path, which would hide the plain failure.
  EXPECT_EQ(std::filesystem::file_size(folder / "empty2"), 0u);

  // Larger than one kernel copy call would need to be in one piece elsewhere.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // Bytes run 0, 31, 62 and on, wrapping at 256, so byte 9 is 279 - 256 = 23. As 31 is odd, the
  // pattern repeats only after 256 bytes, and a piece copied to a wrong offset shows up unless it
  // is off by a multiple of 256.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  writeFile(folder / "big", big);
  EXPECT_TRUE(copyFile((folder / "big").string(), (folder / "big2").string()));
  EXPECT_EQ(readFile(folder / "big2"), big);
}

// The target is the source under three spellings: the same text, a path through ".", and the
// folder that holds it, where the source's own name leads back to it. Each counts as a success,
// and the text must survive, since emptying the target first would destroy the source.
TEST(FileHelpersTest, ACopyOntoTheSameFileKeepsIt) {
  TempFolder folder("filecopy");
  writeFile(folder / "a.step", "solid");
  EXPECT_TRUE(copyFile((folder / "a.step").string(), (folder / "a.step").string()));
  EXPECT_TRUE(copyFile((folder / "a.step").string(), (folder / "." / "a.step").string()));
  EXPECT_TRUE(copyFile((folder / "a.step").string(), folder.path().string()));
  EXPECT_EQ(readFile(folder / "a.step"), "solid");
}

TEST(FileHelpersTest, FailedCopiesLeaveTheTargetWhole) {
  TempFolder folder("filecopy");
  writeFile(folder / "target", "previous");
  EXPECT_FALSE(copyFile((folder / "missing").string(), (folder / "target").string()));
  EXPECT_FALSE(copyFile(folder.path().string(), (folder / "target").string()));  // a folder is no file
  writeFile(folder / "real", "x");
  // The link leads to a readable file, so the refusal can only come from the source being a
  // symbolic link and not from missing data.
  ASSERT_EQ(::symlink((folder / "real").c_str(), (folder / "link").c_str()), 0);
  EXPECT_FALSE(copyFile((folder / "link").string(), (folder / "target").string()));
  // The folder "no" does not exist, and copyFile does not make it: a single copy needs its
  // target's folder to be there, unlike copyFolderFiles below.
  EXPECT_FALSE(copyFile((folder / "real").string(), (folder / "no" / "target").string()));
  EXPECT_FALSE(copyFile("", (folder / "target").string()));
  EXPECT_EQ(readFile(folder / "target"), "previous");
  // The exact list of names shows that no failed copy left a temporary behind or made the folder
  // "no".
  EXPECT_EQ(orvtest::namesIn(folder.path()), (std::vector<std::string>{"link", "real", "target"}));
}

TEST(FileHelpersTest, CopiesOfWholeFolders) {
  TempFolder folder("filecopy");
  writeFile(folder / "src" / "a", "1");
  writeFile(folder / "src" / "b", "2");
  // Neither "new" nor "deep" exists yet, so the copy has to make both levels.
  EXPECT_TRUE(copyFolderFiles((folder / "src").string(), (folder / "new" / "deep").string()));
  EXPECT_EQ(orvtest::namesIn(folder / "new" / "deep"), (std::vector<std::string>{"a", "b"}));
  std::filesystem::create_directory(folder / "empty");
  EXPECT_TRUE(copyFolderFiles((folder / "empty").string(), (folder / "copy").string()));
  // A subfolder in the source makes the whole call fail, though a and b could be copied. Whether
  // they reach the target in that case is left unchecked, so callers can't count on either
  // outcome.
  std::filesystem::create_directory(folder / "src" / "sub");
  EXPECT_FALSE(copyFolderFiles((folder / "src").string(), (folder / "copy").string()));
  EXPECT_FALSE(copyFolderFiles((folder / "missing").string(), (folder / "copy").string()));
}

// Folders made to hold a user's data are the user's alone; a folder that was there keeps its mode.
TEST(FileHelpersTest, FoldersMadeForDataArePrivate) {
  TempFolder folder("foldermode");
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits. A
  // failed stat gives 0, which matches none of the expected modes, so a folder that was not made
  // fails its check.
  auto modeOf = [](const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  };
  writeFile(folder / "src" / "a", "1");
  ASSERT_EQ(::mkdir((folder / "shared").c_str(), 0755), 0);
  // mkdir takes the umask off the mode it is given; with a umask of 077 the folder would come out
  // as 0700 and look just like one made by the helpers. chmod sets 0755 whatever the umask is.
  ASSERT_EQ(::chmod((folder / "shared").c_str(), 0755), 0);
  EXPECT_TRUE(copyFolderFiles((folder / "src").string(), (folder / "shared" / "copy" / "deep").string()));
  EXPECT_TRUE(ensureDirectory((folder / "shared" / "made" / "deeper").string()));
  // A folder that is already there is a success, while the plain file at the end of this test is a
  // failure: true means that a folder stands at the path.
  EXPECT_TRUE(ensureDirectory((folder / "shared" / "copy").string()));
  for (const char* made : {"shared/copy", "shared/copy/deep", "shared/made", "shared/made/deeper"}) {
    EXPECT_EQ(modeOf(folder / made), 0700u) << made;
  }
  EXPECT_EQ(modeOf(folder / "shared"), 0755u);
  EXPECT_FALSE(ensureDirectory((folder / "src" / "a").string()));
}

// The temporary beside a copy's target has a name nobody can guess, so names planted in the target's
// folder cannot stop the copy.
TEST(FileHelpersTest, PlantedTemporaryNamesDoNotStopACopy) {
  TempFolder folder("planted");
  writeFile(folder / "source", "data");
  const std::string target = (folder / "target").string();
  // Every name of the form a predictable scheme would try first.
  for (int n = 0; n < 2048; ++n) {
    // With process id 4711 the first planted name is target.tmp4711-0.
    writeFile(target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(n), "");
  }
  EXPECT_TRUE(copyFile((folder / "source").string(), target));
  EXPECT_EQ(readFile(target), "data");

  // Two replacements of one target are open at once, so both temporaries exist together and their
  // names can be compared.
  ReplacingFile first(target);
  ReplacingFile second(target);
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(second.open());
  std::vector<std::string> temporaries;
  for (const std::string& name : orvtest::namesIn(folder.path())) {
    // The planted names have the process id straight after ".tmp", so the dash in this prefix
    // leaves them out. A count of two also shows that the copy above left no temporary of its own.
    if (name.rfind("target.tmp-", 0) == 0) temporaries.push_back(name);
  }
  ASSERT_EQ(temporaries.size(), 2u);
  EXPECT_EQ(temporaries[0].size(), std::string("target.tmp-").size() + 36);
  EXPECT_NE(temporaries[0], temporaries[1]);
}

TEST(FileHelpersTest, IdentityAndContents) {
  TempFolder folder("fileid");
  writeFile(folder / "a", "abc");
  writeFile(folder / "b", "abc");
  writeFile(folder / "c", "abcd");
  writeFile(folder / "d", "abd");
  EXPECT_TRUE(isSameFile((folder / "a").string(), (folder / "." / "a").string()));
  // Equal texts are the same file even though this test makes no file of that name.
  EXPECT_TRUE(isSameFile("same text", "same text"));
  EXPECT_FALSE(isSameFile((folder / "a").string(), (folder / "b").string()));
  EXPECT_FALSE(isSameFile((folder / "a").string(), (folder / "missing").string()));
  EXPECT_TRUE(isSameFile(folder.path().string() + "/", folder.path().string()));

  // The pairs cover equal bytes, a different length (3 against 4) and an equal length with a
  // different last byte, where comparing sizes is not enough. A missing file has a result of its
  // own and does not count as different.
  EXPECT_EQ(compareFileContents((folder / "a").string(), (folder / "b").string()), FilesSame);
  EXPECT_EQ(compareFileContents((folder / "a").string(), (folder / "c").string()), FilesDiffer);
  EXPECT_EQ(compareFileContents((folder / "a").string(), (folder / "d").string()), FilesDiffer);
  EXPECT_EQ(compareFileContents((folder / "a").string(), (folder / "missing").string()), FilesAccessDenied);

  EXPECT_TRUE(removeFile((folder / "a").string()));
  EXPECT_FALSE(removeFile((folder / "a").string()));
  // Only 2 gives the bare line feed here; 1 and 0 both give carriage return and line feed.
  EXPECT_STREQ(lineEnd(2), "\n");
  EXPECT_STREQ(lineEnd(1), "\r\n");
  EXPECT_STREQ(lineEnd(0), "\r\n");
}

TEST(FileHelpersTest, PlainNamesAndExtensions) {
  // Single dots are fine, even in front, but two in a row are refused anywhere, as in "x..y".
  const char* plainNames[] = {"a.file.trv", ".file.trv", "0a1b-2c.file.step", "x"};
  for (const char* name : plainNames) EXPECT_TRUE(isPlainFileName(name)) << name;
  // The last entry is built with its length, as a plain literal would end at the zero byte and
  // become the valid name "a". The array holds std::string for the same reason.
  const std::string notPlain[] = {"",     "..",          "../x", "a/b",
                                  "a\\b", "/etc/passwd", "x..y", std::string("a\0b", 3)};
  for (const std::string& name : notPlain) EXPECT_FALSE(isPlainFileName(name)) << name;

  // Letters of either case and digits pass; a dot fails even in front, so an extension is given as
  // "step" and not ".step".
  const char* plainExtensions[] = {"step", "STEP", "x3d", "7z"};
  for (const char* extension : plainExtensions) EXPECT_TRUE(isPlainExtension(extension)) << extension;
  const char* notPlainExtensions[] = {"", ".step", "tar.gz", "st ep", "a/b", "..", "ä"};
  for (const char* extension : notPlainExtensions) EXPECT_FALSE(isPlainExtension(extension)) << extension;
}

}  // namespace
}  // namespace TrevalonDataModel
