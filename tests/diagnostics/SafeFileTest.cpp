// What each way of writing or reading a file does with whatever was planted under its name: the file
// outside that a link points to never changes, and nothing waits on a FIFO.
#include "diagnostics/SafeFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using orvtest::readFile;
using orvtest::writeFile;

// What stands under the name before the code under test is called. The two symbolic links differ
// in whether their target exists; the hard link shares its content with the file outside.
enum class Planted { nothing, ownFile, linkOut, danglingLink, hardLinkOut, fifo, folder };

const char* plantedName(Planted planted) {
  switch (planted) {
    case Planted::nothing:
      return "nothing";
    case Planted::ownFile:
      return "a file of its own";
    case Planted::linkOut:
      return "a symbolic link to a file outside";
    case Planted::danglingLink:
      return "a symbolic link to a missing file outside";
    case Planted::hardLinkOut:
      return "a hard link to a file outside";
    case Planted::fifo:
      return "a FIFO";
    case Planted::folder:
      return "a folder";
  }
  return "?";
}

// Gives each test a shared folder, in which `name` is the path handed to `SafeFile`, and beside it
// the targets of the planted links. `temp` is declared first because the other paths are built
// from it.
class SafeFileTest : public ::testing::Test {
 protected:
  orvtest::TempFolder temp{"safe-file"};
  const fs::path folder = temp / "shared";
  const fs::path outside = temp / "outside.txt";
  const fs::path missing = temp / "missing.txt";
  const fs::path name = folder / "file.txt";

  void SetUp() override {
    fs::create_directories(folder);
    writeFile(outside, "outside");
  }

  void plant(Planted planted) {
    switch (planted) {
      case Planted::nothing:
        break;
      case Planted::ownFile:
        writeFile(name, "old;");
        break;
      case Planted::linkOut:
        fs::create_symlink(outside, name);
        break;
      case Planted::danglingLink:
        fs::create_symlink(missing, name);
        break;
      case Planted::hardLinkOut:
        fs::create_hard_link(outside, name);
        break;
      case Planted::fifo:
        ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
        break;
      case Planted::folder:
        // A folder with content cannot be replaced by a rename or removed as an empty one.
        fs::create_directories(name / "inside");
        break;
    }
  }

  // What happened: the text now under the name (or read), or "error <errno text>".
  static std::string outcome(const std::function<std::string()>& act) {
    // Only file system errors become text to compare; any other exception reaches the test and
    // fails it.
    try {
      return act();
    } catch (const fs::filesystem_error& e) {
      return "error " + e.code().message();
    }
  }

  void expectNothingElseChanged() {
    EXPECT_EQ(readFile(outside), "outside");
    // Looks at the name without following it, so anything created through the dangling link is
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
    // Also catches a temporary file left behind: the folder may hold nothing but the name itself.
    for (const auto& entry : fs::directory_iterator(folder)) EXPECT_EQ(entry.path(), name);
  }
};

// Builds the expected text from the error number, in the form `outcome` gives to an exception with
// that number.
std::string errorText(int error) { return "error " + std::string(std::strerror(error)); }

TEST_F(SafeFileTest, WritersNeverWriteThroughWhatIsPlantedUnderTheName) {
  struct Case {
    Planted planted;
    std::string replaced;   // after replace + "new"
    std::string appended;   // after append + "new"
    std::string rewritten;  // after writeReplacing "new"
  };
  // Appending keeps old text only from a file of its own, giving "old;new". Under a link it starts
  // afresh, even under a hard link, whose "outside" must not turn up in the result. A folder is
  // refused by every writer.
  const std::vector<Case> cases = {
      {Planted::nothing, "new", "new", "new"},
      {Planted::ownFile, "new", "old;new", "new"},
      {Planted::linkOut, "new", "new", "new"},
      {Planted::danglingLink, "new", "new", "new"},
      {Planted::hardLinkOut, "new", "new", "new"},
      {Planted::fifo, "new", "new", "new"},
      {Planted::folder, errorText(EISDIR), errorText(EISDIR), errorText(EISDIR)},
  };
  using Writer = std::function<void(const fs::path&)>;
  const std::vector<std::pair<const char*, Writer>> writers = {
      {"replace", [](const fs::path& p) { SafeFile::replace(p).write("new", 3); }},
      {"append",
       [](const fs::path& p) {
         SafeFile file = SafeFile::append(p);
         file.write("new", 3);
         file.close();
       }},
      {"writeReplacing",
       [](const fs::path& p) {
         // The pieces are written one after the other, and the empty one in the middle adds
         // nothing.
         SafeFile::writeReplacing(p, {"n", "", "ew"});
       }},
      {"writeReplacingKeptOpen, then in place",
       [](const fs::path& p) {
         // Writes "nex" and keeps the file open; the single byte written at offset 2 then turns it
         // into "new".
         SafeFile file = SafeFile::writeReplacingKeptOpen(p, {"nex"});
         EXPECT_TRUE(file.isStillAt(p, 3));
         file.writeAt(2, "w", 1);
       }},
  };
  for (const Case& c : cases) {
    for (std::size_t w = 0; w < writers.size(); ++w) {
      SCOPED_TRACE(std::string(plantedName(c.planted)) + ", " + writers[w].first);
      fs::remove_all(folder);
      fs::create_directories(folder);
      plant(c.planted);
      // The first two writers have their own columns; the last two both replace the whole content
      // and share the third.
      const std::string expected = w == 0 ? c.replaced : w == 1 ? c.appended : c.rewritten;
      EXPECT_EQ(outcome([&] {
                  writers[w].second(name);
                  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
                  // A count of 1 shows that the name no longer shares its file with the one
                  // outside. When the writer throws, as for a folder, these checks are skipped and
                  // the error text is compared.
                  EXPECT_EQ(fs::hard_link_count(name), 1u);
                  return readFile(name);
                }),
                expected);
      expectNothingElseChanged();
    }
  }
}

TEST_F(SafeFileTest, ReadingTakesOnlyARegularFileReachedWithoutALink) {
  struct Case {
    Planted planted;
    std::string read;
  };
  // Both symbolic links fail alike, whether or not the target exists. A hard link is an ordinary
  // name of a regular file, so reading it is allowed.
  const std::vector<Case> cases = {
      {Planted::nothing, errorText(ENOENT)},
      {Planted::ownFile, "old;"},
      {Planted::linkOut, errorText(ELOOP)},
      {Planted::danglingLink, errorText(ELOOP)},
      {Planted::hardLinkOut, "outside"},
      {Planted::fifo, errorText(EINVAL)},  // and does not wait for a writer
      {Planted::folder, errorText(EINVAL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plantedName(c.planted));
    fs::remove_all(folder);
    fs::create_directories(folder);
    plant(c.planted);
    EXPECT_EQ(outcome([&] { return SafeFile::readAll(name); }), c.read);
    // Copying must end as reading does. The source is opened before the copy starts, so a refused
    // source gives the same error text.
    EXPECT_EQ(outcome([&] {
                SafeFile::copyReplacing(SafeFile::read(name), temp / "copy.txt");
                return readFile(temp / "copy.txt");
              }),
              c.read);
    fs::remove(temp / "copy.txt");
    expectNothingElseChanged();
  }
}

TEST_F(SafeFileTest, CreateNewRefusesAnyExistingName) {
  // A dangling link counts as an existing name although nothing is behind it; creating through it
  // would make the missing file outside.
  for (const Planted planted : {Planted::ownFile, Planted::linkOut, Planted::danglingLink}) {
    SCOPED_TRACE(plantedName(planted));
    fs::remove_all(folder);
    fs::create_directories(folder);
    plant(planted);
    EXPECT_EQ(outcome([&] {
                SafeFile::createNew(name).write("new", 3);
                return std::string("created");
              }),
              errorText(EEXIST));
    expectNothingElseChanged();
  }
}

TEST_F(SafeFileTest, PrivateFolderIsOwnerOnlyAndNeverTakesAnExistingName) {
  const fs::path made = folder / "private";
  SafeFile::makePrivateFolder(made);
  struct stat info {};
  ASSERT_EQ(::lstat(made.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask includes the set-id and sticky bits, so exactly 0700 means none of them is set and
  // group and others have no access.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  const int fd = SafeFile::openFolder(made);
  EXPECT_GE(fd, 0);
  ::close(fd);

  fs::create_directory_symlink(temp.path(), folder / "link");
  // One name is the folder made above, the other a link to a real folder. Neither is taken over,
  // so a second call with the same path fails as well.
  for (const char* existing : {"private", "link"}) {
    SCOPED_TRACE(existing);
    EXPECT_EQ(outcome([&] {
                SafeFile::makePrivateFolder(folder / existing);
                return std::string("made");
              }),
              errorText(EEXIST));
  }
  // A link is not opened as the folder it points to.
  EXPECT_EQ(outcome([&] {
              ::close(SafeFile::openFolder(folder / "link"));
              return std::string("opened");
            }),
            errorText(ENOTDIR));
}

}  // namespace
}  // namespace ORVELKASTOSolver
