// Existence in the work and solve folders: a link counts as itself, never as what it points to, and only
// "nothing there" is absence.
#include "Solver/PathExists.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using ORVELKASTOSolver::pathExists;

TEST(PathExists, LinksCountAsThemselvesAndOnlyNothingIsAbsence) {
  orvtest::TempFolder folder("exists");
  orvtest::writeFile(folder / "file", "x");
  fs::create_directory(folder / "folder");
  fs::create_symlink(folder / "nothing", folder / "dangling");
  fs::create_symlink(folder / "file", folder / "link");
  const struct {
    const char* name;
    bool present;
  } cases[] = {
      {"file", true},     {"folder", true},      {"link", true},           {"dangling", true},
      {"missing", false}, {"file/below", false}, {"missing/below", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pathExists(folder / c.name), c.present) << c.name;
}

TEST(PathExists, AFailureOtherThanNothingThereThrows) {
  orvtest::TempFolder folder("exists");
  // A link to itself cannot be passed through, whoever runs the test.
  fs::create_symlink(folder / "loop", folder / "loop");
  const fs::path cases[] = {folder / "loop" / "below", folder / std::string(300, 'n')};
  for (const fs::path& path : cases) {
    try {
      pathExists(path);
      ADD_FAILURE() << path << " did not throw";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.path1(), path);
      EXPECT_NE(std::string(e.what()).find("exists"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
