// The library as a host outside this tree gets it: the build installed into a scratch prefix holds the
// shared library, its public headers, a CMake package and a pkg-config file, and nothing private; a
// small host project configured against that prefix through either file builds and runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/api/ExportedSymbols.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

using orvtest::CommandRun;
using orvtest::shellQuoted;

// Runs a shell command line; its standard output and error together.
CommandRun run(const std::string& command) { return orvtest::runCommand(command + " 2>&1"); }

const std::string kCMake = shellQuoted(ORV_CMAKE_COMMAND);
const std::string kLibDir = ORV_INSTALL_LIBDIR;
const std::string kIncludeDir = ORV_INSTALL_INCLUDEDIR;

class InstalledPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const CommandRun install = run(kCMake + " --install " + shellQuoted(ORV_BUILD_DIR) + " --prefix " +
                                   shellQuoted(prefix_.string()));
    ASSERT_EQ(install.exitCode, 0) << install.output;
  }

  // Copies the host project out of the tree, then configures and builds it with the compiler and
  // sanitizer flags of this build (a sanitized library needs a sanitized host). `environment` and
  // `options` say how it finds the library. Returns the configure and build output.
  CommandRun buildHost(const std::string& environment, const std::string& options) {
    fs::copy(fs::path(ORV_FIXTURES_DIR) / "installed-host", hostSource_, fs::copy_options::recursive);
    const std::string flags = shellQuoted(ORV_HOST_FLAGS);
    const CommandRun configure =
        run(environment + " " + kCMake + " -S " + shellQuoted(hostSource_.string()) + " -B " +
            shellQuoted(hostBuild_.string()) + " -G " + shellQuoted(ORV_CMAKE_GENERATOR) +
            " -DCMAKE_MAKE_PROGRAM=" + shellQuoted(ORV_MAKE_PROGRAM) +
            " -DCMAKE_CXX_COMPILER=" + shellQuoted(ORV_CXX_COMPILER) + " -DCMAKE_CXX_FLAGS=" + flags +
            " -DCMAKE_EXE_LINKER_FLAGS=" + flags + " " + options);
    if (configure.exitCode != 0) return configure;
    CommandRun build = run(kCMake + " --build " + shellQuoted(hostBuild_.string()));
    build.output = configure.output + build.output;
    return build;
  }

  CommandRun runHost() { return run(shellQuoted((hostBuild_ / "installed_host").string())); }

  orvtest::TempFolder scratch_{"installed-package"};
  const fs::path prefix_ = scratch_ / "prefix";
  const fs::path hostSource_ = scratch_ / "host";
  const fs::path hostBuild_ = scratch_ / "host-build";
};

// Files and links under `root`, relative to it, sorted; a link as "path -> target".
std::vector<std::string> installedEntries(const fs::path& root) {
  std::vector<std::string> entries;
  if (!fs::is_directory(root)) return entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      entries.push_back(path + " -> " + fs::read_symlink(entry.path()).string());
    } else if (!entry.is_directory()) {
      entries.push_back(path);
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST_F(InstalledPackageTest, HoldsTheLibraryItsPublicHeadersAndPackageFilesOnly) {
  const std::string library = "libORVELKASTOSolver.so";
  const std::string soname = library + "." + ORV_SOVERSION;
  const std::string cmakeDir = kLibDir + "/cmake/ORVELKASTOSolver/";
  const std::string headerDir = kIncludeDir + "/ORVELKASTOSolver/api/";
  std::vector<std::string> expected = {
      kLibDir + "/" + library + " -> " + soname,
      kLibDir + "/" + soname + " -> " + library + "." + ORV_VERSION,
      kLibDir + "/" + library + "." + ORV_VERSION,
      kLibDir + "/pkgconfig/ORVELKASTOSolver.pc",
      cmakeDir + "ORVELKASTOSolverConfig.cmake",
      cmakeDir + "ORVELKASTOSolverConfigVersion.cmake",
      cmakeDir + "ORVELKASTOSolverTargets.cmake",
      cmakeDir + "ORVELKASTOSolverTargets-" + ORV_BUILD_TYPE_LOWER + ".cmake",
  };
  // The exported namespace and the callback interfaces; no private header, no stand-in program.
  for (const char* header : {"ExecutionResult.h", "ExecutionSetup.h", "Export.h", "ORVELKASTOSolver.h",
                             "SimulationComputeManager.h", "TRUVOEvents.h", "TRUVOProgressReport.h"}) {
    expected.push_back(headerDir + header);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(installedEntries(prefix_), expected);

  // The library's third-party libraries are linked into it: the imported target names none of them.
  const std::string targets = orvtest::readFile(prefix_ / cmakeDir / "ORVELKASTOSolverTargets.cmake");
  EXPECT_EQ(targets.find("INTERFACE_LINK_LIBRARIES"), std::string::npos) << targets;
  EXPECT_NE(targets.find("INTERFACE_INCLUDE_DIRECTORIES \"${_IMPORT_PREFIX}/" + kIncludeDir +
                         "/ORVELKASTOSolver\""),
            std::string::npos)
      << targets;
}

TEST_F(InstalledPackageTest, InstalledLibraryExportsOnlyItsNamespace) {
  const std::optional<std::vector<std::string>> names =
      orvtest::definedDynamicSymbols((prefix_ / kLibDir / "libORVELKASTOSolver.so").string());
  ASSERT_TRUE(names.has_value());
  ASSERT_FALSE(names->empty());
  for (const std::string& name : *names) EXPECT_TRUE(orvtest::isInExportedNamespace(name)) << name;
}

// Any release of the same major version serves, as the SONAME promises; no other does.
TEST_F(InstalledPackageTest, VersionFileServesTheSameMajorVersionOnly) {
  const fs::path versionFile =
      prefix_ / kLibDir / "cmake/ORVELKASTOSolver/ORVELKASTOSolverConfigVersion.cmake";
  const std::string major = ORV_SOVERSION;
  const std::string nextMajor = std::to_string(std::stoi(major) + 1);
  const std::string previousMajor = std::to_string(std::stoi(major) - 1);
  const struct {
    std::string request;
    bool compatible;
  } kCases[] = {
      {major, true},                  // the major alone
      {major + ".0", true},           // an older release of it
      {ORV_VERSION, true},            // this release
      {major + ".999", false},        // a newer release than this
      {nextMajor, false},             // the next major
      {previousMajor + ".0", false},  // an older major
  };
  for (const auto& c : kCases) {
    const CommandRun asked =
        run(kCMake + " -DVERSION_FILE=" + shellQuoted(versionFile.string()) + " -DREQUEST=" + c.request +
            " -P " + shellQuoted(std::string(ORV_FIXTURES_DIR) + "/installed-host/VersionRequest.cmake"));
    ASSERT_EQ(asked.exitCode, 0) << asked.output;
    EXPECT_EQ(asked.output, c.compatible ? "compatible\n" : "incompatible\n") << c.request;
  }
}

TEST_F(InstalledPackageTest, HostBuildsWithTheCMakePackage) {
  const CommandRun build = buildHost("", "-DCMAKE_PREFIX_PATH=" + shellQuoted(prefix_.string()));
  ASSERT_EQ(build.exitCode, 0) << build.output;
  // The package found is the one just installed.
  const std::string cache = orvtest::readFile(hostBuild_ / "CMakeCache.txt");
  EXPECT_NE(
      cache.find("ORVELKASTOSolver_DIR:PATH=" + (prefix_ / kLibDir).string() + "/cmake/ORVELKASTOSolver\n"),
      std::string::npos)
      << cache;

  const CommandRun host = runHost();
  EXPECT_EQ(host.exitCode, 0) << host.output;
  EXPECT_EQ(host.output, std::string(ORV_VERSION) + "\n");
}

TEST_F(InstalledPackageTest, HostBuildsWithThePkgConfigFile) {
  const std::string pkgConfigPath =
      "PKG_CONFIG_PATH=" + shellQuoted((prefix_ / kLibDir / "pkgconfig").string());
  // The flags name the installed folders and the library alone.
  const CommandRun flags = run("env " + pkgConfigPath + " pkg-config --cflags --libs ORVELKASTOSolver");
  ASSERT_EQ(flags.exitCode, 0) << flags.output;
  std::istringstream words(flags.output);
  std::vector<std::string> found;
  for (std::string word; words >> word;) found.push_back(word);
  ASSERT_EQ(found.size(), 3u) << flags.output;
  EXPECT_EQ(found[0].substr(0, 2), "-I");
  EXPECT_TRUE(fs::exists(found[0].substr(2) + "/api/ORVELKASTOSolver.h")) << found[0];
  EXPECT_EQ(found[1].substr(0, 2), "-L");
  EXPECT_TRUE(fs::equivalent(found[1].substr(2), prefix_ / kLibDir)) << found[1];
  EXPECT_EQ(found[2], "-lORVELKASTOSolver");

  const CommandRun build = buildHost("env " + pkgConfigPath, "-DHOST_USE_PKG_CONFIG=ON");
  ASSERT_EQ(build.exitCode, 0) << build.output;
  const CommandRun host = runHost();
  EXPECT_EQ(host.exitCode, 0) << host.output;
  EXPECT_EQ(host.output, std::string(ORV_VERSION) + "\n");
}

}  // namespace
