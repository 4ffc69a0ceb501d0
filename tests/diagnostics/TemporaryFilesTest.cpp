// The sweep of what killed writers left: only regular files in the temporaries' own form, of the
// targets named, and nothing while anyone holds the folder (a live writer holds it shared). A writer
// of many temporaries counts their ids up from one draw, and a name planted where it counts to is
// neither opened nor followed.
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

// The ids of one writer's temporaries in a row: each follows the last, counted up in its last group
// (with the carry, and round at the end), stays an id the sweep recognises, and never lands on a
// name that is there: a planted file or link at the next name is left as it was and a fresh id is
// drawn.
TEST(TemporaryFilesTest, AWritersIdsCountUpAndStepAroundPlantedNames) {
  struct Case {
    const char* what;
    std::string last;
    const char* planted;  // "file", "link" or nothing, at the name counted to
    std::string next;     // empty: a fresh draw
  };
  const std::string base = "0123abcd-ef01-4234-9567-";
  const Case cases[] = {
      {"first", "", nullptr, ""},
      {"counted", base + "00000000000f", nullptr, base + "000000000010"},
      {"carried", base + "0000000009ff", nullptr, base + "000000000a00"},
      {"round", base + "ffffffffffff", nullptr, base + "000000000000"},
      {"file planted", base + "000000000001", "file", ""},
      {"link planted", base + "000000000001", "link", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::TempFolder temp("temporary-ids");
    const std::string target = (temp / "a.json").string();
    writeFile(temp / "elsewhere", "keep");
    if (c.planted != nullptr) {
      const fs::path planted = target + ".tmp-" + base + "000000000002";
      if (std::string(c.planted) == "file") {
        writeFile(planted, "planted");
      } else {
        fs::create_symlink(temp / "elsewhere", planted);
      }
    }
    std::string id = c.last;
    std::string path;
    const FileDescriptor fd(createTemporaryFile(target, path, id));
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(path, target + ".tmp-" + id);
    EXPECT_TRUE(isTemporaryName(fs::path(path).filename().string()));
    if (!c.next.empty()) {
      EXPECT_EQ(id, c.next);
    } else {
      EXPECT_NE(id.substr(0, base.size()), base);
    }
    ASSERT_EQ(::write(fd.get(), "new", 3), 3);
    EXPECT_EQ(readFile(temp / "elsewhere"), "keep");
    if (c.planted != nullptr && std::string(c.planted) == "file") {
      EXPECT_EQ(readFile(target + ".tmp-" + base + "000000000002"), "planted");
    }
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
