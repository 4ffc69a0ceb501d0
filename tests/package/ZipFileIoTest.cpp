// The file-system side of the zip wrapper on its own: outputs that replace a planted link instead of
// writing through it and leave no file unless committed, folders made below an extraction folder
// without following a link, and inputs that report a link as a link and never block on a FIFO.
#include "package/ZipArchiveInput.h"
#include "package/ZipFileInput.h"
#include "package/ZipFileOutput.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using orvtest::readFile;
using orvtest::TempFolder;
using orvtest::writeFile;

// Passes the string's own size, so no terminating NUL reaches the file.
void writeText(ZipFileOutput& output, const std::string& text) { output.write(text.data(), text.size()); }

// The system error a call throws; 0 when it throws none.
template <typename Call>
int errorOf(Call call) {
  // Another kind of exception is not caught here: it goes on to the test framework and fails the
  // test. The numeric value is what lets callers compare with errno names such as EFBIG and ELOOP.
  try {
    call();
  } catch (const fs::filesystem_error& error) {
    return error.code().value();
  }
  return 0;
}

TEST(ZipFileIoTest, CommittedOutputsReplacePlantedLinksAndMakeMissingFolders) {
  TempFolder temp("zipio-create");
  writeFile(temp / "outside.txt", "keep");
  fs::create_directories(temp / "work");
  // The target lies outside `work` and already holds text, so a write that went through the link
  // would show in outside.txt.
  fs::create_symlink(temp / "outside.txt", temp / "work" / "link.txt");
  {
    ZipFileOutput output = ZipFileOutput::create(temp / "work" / "link.txt");
    writeText(output, "new");
    output.commit();
  }
  {
    ZipFileOutput output = ZipFileOutput::createInside(temp / "work", "m/sub/f.sat");
    writeText(output, "inside");
    output.commit();
  }
  {
    // Commits without a single write: an empty output must still become a file, and three missing
    // folders are made on the way.
    ZipFileOutput output = ZipFileOutput::create(temp / "made" / "on" / "the" / "way.txt");
    output.commit();
  }
  // Asked of the link itself, since reading the path would follow a link and could give "new"
  // either way.
  EXPECT_FALSE(fs::is_symlink(temp / "work" / "link.txt"));
  EXPECT_EQ(readFile(temp / "work" / "link.txt"), "new");
  EXPECT_EQ(readFile(temp / "outside.txt"), "keep");
  EXPECT_EQ(readFile(temp / "work" / "m" / "sub" / "f.sat"), "inside");
  EXPECT_TRUE(fs::is_regular_file(temp / "made" / "on" / "the" / "way.txt"));
}

TEST(ZipFileIoTest, AnOutputNotCommittedLeavesNoFile) {
  TempFolder temp("zipio-drop");
  {
    ZipFileOutput output = ZipFileOutput::create(temp / "dropped.txt");
    writeText(output, "half");
  }
  {
    ZipFileOutput output = ZipFileOutput::createInside(temp.path(), "failed.txt");
    // Declared after the output, so it ends before the output is destroyed. The 19 bytes written
    // below exceed the two allowed, which the system reports as EFBIG.
    orvtest::FileSizeLimit limit(2);
    EXPECT_EQ(errorOf([&] { writeText(output, "more than two bytes"); }), EFBIG);
  }
  {
    // The file goes with the output that owns it last, not with the one it was moved from.
    ZipFileOutput first = ZipFileOutput::create(temp / "moved.txt");
    // Both outputs live to the closing brace, where `second` is destroyed before `first`. The
    // moved-from `first` must then leave the committed file alone.
    ZipFileOutput second(std::move(first));
    writeText(second, "moved");
    second.commit();
  }
  EXPECT_FALSE(fs::exists(temp / "dropped.txt"));
  EXPECT_FALSE(fs::exists(temp / "failed.txt"));
  EXPECT_EQ(readFile(temp / "moved.txt"), "moved");
}

TEST(ZipFileIoTest, FoldersInsideAreMadeWithoutFollowingALink) {
  TempFolder temp("zipio-folders");
  fs::create_directories(temp / "work");
  fs::create_directories(temp / "elsewhere");
  // One link stands inside the folder and the other takes the place of the folder itself. Both
  // lead to `elsewhere`, so a single check there at the end covers them.
  fs::create_directory_symlink(temp / "elsewhere", temp / "work" / "jump");
  fs::create_directory_symlink(temp / "elsewhere", temp / "work-link");

  ZipFileOutput::makeFoldersInside(temp / "work", "a/b/c");
  EXPECT_TRUE(fs::is_directory(temp / "work" / "a" / "b" / "c"));
  // An empty path asks for nothing below the folder and must not throw. The last case below shows
  // that the folder itself still has to exist.
  ZipFileOutput::makeFoldersInside(temp / "work", "");
  struct Case {
    fs::path folder;
    const char* relative;
  };
  // In order: a link as a component, a step to the parent, an absolute path, a link as the root,
  // and a root that does not exist. With the empty path, `createInside` receives "/f", which is
  // absolute as well.
  for (const Case& c : {Case{temp / "work", "jump/x"}, Case{temp / "work", "../x"}, Case{temp / "work", "/x"},
                        Case{temp / "work-link", "x"}, Case{temp / "missing", ""}}) {
    SCOPED_TRACE(c.folder.string() + " " + c.relative);
    EXPECT_NE(errorOf([&] { ZipFileOutput::makeFoldersInside(c.folder, c.relative); }), 0);
    EXPECT_NE(errorOf([&] { ZipFileOutput::createInside(c.folder, std::string(c.relative) + "/f"); }), 0);
  }
  EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
  // This is where "../x" would land when resolved from `work`.
  EXPECT_FALSE(fs::exists(temp / "x"));
}

TEST(ZipFileIoTest, InputsTellWhatIsThereAndReadOnlyRegularFiles) {
  TempFolder temp("zipio-input");
  writeFile(temp / "file.txt", "hello");
  fs::create_directories(temp / "folder");
  fs::create_symlink(temp / "file.txt", temp / "link.txt");
  // Nothing opens the FIFO for writing, so an ordinary blocking open for reading would hang the
  // test here instead of failing it.
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0644), 0);
  using Kind = ZipFileInput::Kind;
  struct Case {
    const char* name;
    Kind kind;
    int openError;  // what opening it for reading throws
  };
  // The last two cases share a kind but not an error: below a regular file the path cannot be
  // walked, hence ENOTDIR in place of ENOENT.
  for (const Case& c :
       {Case{"file.txt", Kind::regular, 0}, Case{"folder", Kind::folder, EINVAL},
        Case{"link.txt", Kind::link, ELOOP}, Case{"fifo", Kind::other, EINVAL},
        Case{"missing", Kind::missing, ENOENT}, Case{"file.txt/below", Kind::missing, ENOTDIR}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZipFileInput::status(temp / c.name).kind, c.kind);
    EXPECT_EQ(errorOf([&] { ZipFileInput input(temp / c.name); }), c.openError);
  }
  EXPECT_EQ(ZipFileInput::status(temp / "file.txt").size, 5u);

  ZipFileInput input(temp / "file.txt");
  char buffer[16];
  // Asks for 16 bytes of a five-byte file: a short count is a normal result, and the end of the
  // file is told by the 0 of the next read.
  ASSERT_EQ(input.read(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(input.read(buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace ORVELKASTOSolver
