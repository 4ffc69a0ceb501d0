// One file written whole before it takes its target's place: a link planted at the target is
// replaced, never written through; a write that is dropped or fails, a short copy and a rename that
// cannot be made all leave the old target and no temporary.
#include "datamodel/persistence/ReplacingFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/datamodel/FileMemberTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;
using orvtest::namesIn;
using orvtest::readFile;
using orvtest::writeFile;

namespace {

int openForReading(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  return fd;
}

TEST(ReplacingFileTest, CommitPutsANewFileInPlaceOfAPlantedLink) {
  orvtest::TempFolder temp("replacing-link");
  writeFile(temp / "outside.txt", "keep");
  fs::create_directories(temp / "project");
  const fs::path target = temp / "project" / "data.trv";
  fs::create_symlink(temp / "outside.txt", target);
  ReplacingFile file(target.string());
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.write("new bytes"));
  EXPECT_TRUE(fs::is_symlink(target));
  ASSERT_TRUE(file.commit());

  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(readFile(target), "new bytes");
  EXPECT_EQ(readFile(temp / "outside.txt"), "keep");
  EXPECT_EQ(namesIn(temp / "project"), (std::vector<std::string>{"data.trv"}));
  // The permissions of a project file, not the private ones of a temporary.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(ReplacingFileTest, ACopyTakesTheSourceFromItsOffset) {
  orvtest::TempFolder temp("replacing-copy");
  writeFile(temp / "source", "0123456789");
  const int source = openForReading(temp / "source");
  ASSERT_EQ(::lseek(source, 3, SEEK_SET), 3);
  ReplacingFile file((temp / "copy").string());
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.copyFrom(source, 4));
  ASSERT_TRUE(file.commit());
  ::close(source);
  EXPECT_EQ(readFile(temp / "copy"), "3456");
}

// Each way a replacement can fail, with the old target beside it; none may change the target or
// leave a temporary.
TEST(ReplacingFileTest, AWriteThatIsDroppedOrFailsLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* name;
    std::function<void(ReplacingFile&, const fs::path& folder)> run;
  };
  const Case cases[] = {
      {"dropped without commit",
       [](ReplacingFile& file, const fs::path&) { EXPECT_TRUE(file.write("new")); }},
      {"write beyond the file-size limit",
       [](ReplacingFile& file, const fs::path&) {
         {
           orvtest::FileSizeLimit limit(2);
           EXPECT_FALSE(file.write("new bytes"));
         }
         // Failed for good: what would fit now is refused, and so is the commit.
         EXPECT_FALSE(file.write("n"));
         EXPECT_FALSE(file.commit());
       }},
      {"source shorter than the copy",
       [](ReplacingFile& file, const fs::path& folder) {
         writeFile(folder / "short.src", "abc");
         const int source = openForReading(folder / "short.src");
         EXPECT_FALSE(file.copyFrom(source, 10));
         ::close(source);
         fs::remove(folder / "short.src");
         EXPECT_FALSE(file.commit());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvtest::TempFolder temp("replacing-fails");
    writeFile(temp / "target", "old");
    {
      ReplacingFile file((temp / "target").string());
      ASSERT_TRUE(file.open());
      c.run(file, temp.path());
    }
    EXPECT_EQ(readFile(temp / "target"), "old");
    EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"target"}));
  }
}

TEST(ReplacingFileTest, NoTemporaryWhereTheTargetCannotBeWritten) {
  orvtest::TempFolder temp("replacing-refused");
  // The rename cannot replace a folder: the commit fails and takes its temporary with it.
  writeFile(temp / "folder" / "inside", "inside");
  ReplacingFile onFolder((temp / "folder").string());
  ASSERT_TRUE(onFolder.open());
  ASSERT_TRUE(onFolder.write("new"));
  EXPECT_FALSE(onFolder.commit());
  EXPECT_EQ(readFile(temp / "folder" / "inside"), "inside");
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"folder"}));

  ReplacingFile inMissingFolder((temp / "missing" / "target").string());
  EXPECT_FALSE(inMissingFolder.open());
  EXPECT_FALSE(inMissingFolder.write("x"));
  EXPECT_FALSE(inMissingFolder.commit());
  ReplacingFile folderName((temp.path().string() + "/"));
  EXPECT_FALSE(folderName.open());
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"folder"}));
}

}  // namespace
