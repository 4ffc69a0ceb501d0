/*
 * Checks which folder temporaryDirectoryPath picks from four environment variables, and how it
 * reports a folder it cannot use. Both overloads are run on the same cases, one throwing and one
 * filling an error code. The variables belong to the whole process, so a guard object saves them
 * before a test changes them and restores them when the test ends.
 */
#include "diagnostics/TempDirectory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;

// The order is the order of precedence, and the values of a case are matched to it by index: {"",
// "", nullptr, b} sets TEMPDIR to b, which wins because the three before it are empty or unset.
constexpr std::array<const char*, 4> kVariables = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};

// Sets the four variables for one case and puts the earlier values back.
class Environment {
 public:
  Environment() {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      // The text is copied, since a later setenv or unsetenv may invalidate the pointer getenv
      // returned.
      if (const char* value = ::getenv(kVariables[i])) saved_[i] = value;
    }
  }
  ~Environment() {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      // An engaged optional holding an empty string means set but empty, which is restored as
      // such; a disengaged one means the variable was not set.
      if (saved_[i]) {
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
  }
  // Null unsets the variable.
  void set(const std::array<const char*, 4>& values) {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      if (values[i] != nullptr) {
        ::setenv(kVariables[i], values[i], 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
  }

 private:
  std::array<std::optional<std::string>, 4> saved_;
};

// An empty variable counts as unset: the next one, or "/tmp", is taken instead of failing.
TEST(TempDirectoryTest, TheFirstVariableThatIsSetAndNotEmptyNamesTheFolder) {
  const orvtest::TempFolder first("tempdir-first");
  const orvtest::TempFolder second("tempdir-second");
  const std::string a = first.path().string();
  const std::string b = second.path().string();
  struct Case {
    const char* label;
    std::array<const char*, 4> values;
    fs::path expected;
  };
  const Case cases[] = {
      {"TMPDIR", {a.c_str(), b.c_str(), nullptr, nullptr}, first.path()},
      {"an empty TMPDIR", {"", b.c_str(), nullptr, nullptr}, second.path()},
      {"an empty TMPDIR and TMP", {"", "", nullptr, b.c_str()}, second.path()},
      {"all empty", {"", "", "", ""}, "/tmp"},
      {"none set", {nullptr, nullptr, nullptr, nullptr}, "/tmp"},
  };
  // Restores the variables in its destructor, so they also come back when an exception leaves the
  // test.
  Environment environment;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    environment.set(c.values);
    EXPECT_EQ(temporaryDirectoryPath(), c.expected);
    // Starts out clear, so the check below shows that success leaves no error behind.
    std::error_code error;
    EXPECT_EQ(temporaryDirectoryPath(error), c.expected);
    EXPECT_FALSE(error);
  }
}

TEST(TempDirectoryTest, AFolderThatIsNotThereFails) {
  const orvtest::TempFolder folder("tempdir-fail");
  orvtest::writeFile(folder / "file", "not a folder");
  struct Case {
    fs::path named;
    std::errc why;
  };
  const Case cases[] = {{folder / "missing", std::errc::no_such_file_or_directory},
                        {folder / "file", std::errc::not_a_directory}};
  Environment environment;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named.string());
    // With the other three unset, "/tmp" would be the next choice; the expected errors show that a
    // set but unusable folder is reported, not skipped.
    environment.set({c.named.c_str(), nullptr, nullptr, nullptr});
    std::error_code error;
    EXPECT_EQ(temporaryDirectoryPath(error), fs::path());
    EXPECT_EQ(error, std::make_error_code(c.why));
    // Caught by hand because the code, the path and the message of the exception are all checked,
    // not just its type.
    try {
      temporaryDirectoryPath();
      ADD_FAILURE() << "no error";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), std::make_error_code(c.why));
      // The exception carries the folder that was tried, so a caller can name it to the user.
      EXPECT_EQ(e.path1(), c.named);
      EXPECT_NE(std::string(e.what()).find("temp_directory_path"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
