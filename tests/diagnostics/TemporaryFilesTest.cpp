// The sweep of what killed writers left: only regular files in the temporaries' own form, of the
// targets named, and nothing while anyone holds the folder (a live writer holds it shared).
#include "diagnostics/TemporaryFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/FileDescriptor.h"
#include "diagnostics/Uuid.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using orvtest::readFile;
using orvtest::writeFile;

std::string temporaryOf(const std::string& target) { return target + ".tmp-" + generateUuid(); }

TEST(TemporaryFilesTest, TheSweepRemovesOnlyTemporariesOfTheNamedTargets) {
  enum class Kind { File, Link, Folder };
  struct Case {
    const char* what;
    std::string name;
    Kind kind;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"a temporary of a named target", temporaryOf("out.json"), Kind::File, true},
      {"one of the other named target", temporaryOf("run.log"), Kind::File, true},
      {"a temporary of another file", temporaryOf("project.json"), Kind::File, false},
      {"the target itself", "out.json", Kind::File, false},
      {"no random id", "out.json.tmp-1234", Kind::File, false},
      {"another form of temporary", "out.json." + generateUuid() + ".tmp", Kind::File, false},
      {"a link under a temporary's name", temporaryOf("out.json"), Kind::Link, false},
      {"a folder under a temporary's name", temporaryOf("out.json"), Kind::Folder, false},
  };
  orvtest::TempFolder temp("sweep");
  const fs::path folder = temp / "folder";
  fs::create_directories(folder);
  writeFile(temp / "outside.txt", "outside");
  for (const Case& c : cases) {
    const fs::path path = folder / c.name;
    if (c.kind == Kind::File) writeFile(path, "half");
    if (c.kind == Kind::Link) fs::create_symlink(temp / "outside.txt", path);
    if (c.kind == Kind::Folder) fs::create_directory(path);
  }

  removeStaleTemporaries(folder, {"out.json", "run.log"});

  for (const Case& c : cases) {
    EXPECT_EQ(!fs::exists(fs::symlink_status(folder / c.name)), c.removed) << c.what;
  }
  EXPECT_EQ(readFile(temp / "outside.txt"), "outside");
}

TEST(TemporaryFilesTest, NothingGoesWhileTheFolderIsHeld) {
  orvtest::TempFolder temp("sweep-held");
  const fs::path temporary = temp / temporaryOf("out.json");
  writeFile(temporary, "being written");
  // A live writer holds the folder shared while its temporary exists, a data-model save exclusively.
  for (const int mode : {LOCK_SH, LOCK_EX}) {
    const FileDescriptor holder(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), mode | LOCK_NB), 0);
    removeStaleTemporaries(temp.path(), {"out.json"});
    EXPECT_TRUE(fs::exists(temporary)) << mode;
  }
  removeStaleTemporaries(temp.path(), {"out.json"});
  EXPECT_FALSE(fs::exists(temporary));
}

}  // namespace
}  // namespace ORVELKASTOSolver
