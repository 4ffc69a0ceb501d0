// The library as a host outside this tree gets it: the build installed as the README says into a scratch
// prefix holds the stripped shared library, its separated debug information, its public headers, a CMake
// package and a pkg-config file, and nothing private, nor a path of the build machine; its run-time needs
// are the README's list; a host configured against that prefix through either file builds and runs with
// either include spelling, and its crash reports name the library's functions and source lines. Staged
// for /usr with the stand-ins, the installed tree alone solves the example package, with the callbacks on
// the threads and with the failure and the cancel the headers state.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/api/ExportedSymbols.h"
#include "tests/support/BackgroundCommand.h"
#include "tests/support/ElfSections.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

using orvtest::CommandRun;
using orvtest::shellQuoted;

// Runs a shell command line; its standard output and error together.
CommandRun run(const std::string& command) { return orvtest::runCommand(command + " 2>&1"); }

const std::string kCMake = shellQuoted(ORV_CMAKE_COMMAND);
// `cmake --install` of the build tree, one at a time in every process: each install rewrites the tree's
// install manifest, and two test runs on one tree may install at once.
const std::string kInstall = "flock " + shellQuoted(std::string(ORV_BUILD_DIR) + "/.orv-install.lock") + " " +
                             kCMake + " --install " + shellQuoted(ORV_BUILD_DIR);
// A sanitizer build is not what is shipped: it links its runtimes and names its sources for its reports.
const bool kSanitized = std::string(ORV_HOST_FLAGS).find("-fsanitize") != std::string::npos;
const std::string kLibDir = ORV_INSTALL_LIBDIR;
const std::string kIncludeDir = ORV_INSTALL_INCLUDEDIR;
const std::string kLibraryFile = std::string("libORVELKASTOSolver.so.") + ORV_VERSION;

// The two include spellings the README names, as the host fixture's option that picks one.
const struct {
  const char* label;
  const char* option;
} kSpellings[] = {
    {"\"api/ORVELKASTOSolver.h\"", " -DHOST_INCLUDE_FROM_PREFIX=OFF"},
    {"<ORVELKASTOSolver/api/ORVELKASTOSolver.h>", " -DHOST_INCLUDE_FROM_PREFIX=ON"},
};

class InstalledPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The README's install command.
    const CommandRun install = run(kInstall + " --prefix " + shellQuoted(prefix_.string()) + " --strip");
    ASSERT_EQ(install.exitCode, 0) << install.output;
  }

  // Copies the host project out of the tree, then configures and builds it in a build folder `name` with
  // the compiler and sanitizer flags of this build (a sanitized library needs a sanitized host).
  // `environment` and `options` say how it finds the library. Returns the configure and build output.
  CommandRun buildHost(const std::string& environment, const std::string& options,
                       const std::string& name = "host-build") {
    if (!fs::exists(hostSource_)) {
      fs::copy(fs::path(ORV_FIXTURES_DIR) / "installed-host", hostSource_, fs::copy_options::recursive);
    }
    hostBuild_ = scratch_ / name;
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

  // Compiles the fixture's HeaderSpellings.cpp with `options`, the host's own folder with a shadowing
  // api/Export.h first on the include path.
  CommandRun compileHeaders(const std::string& options) {
    const fs::path fixture = fs::path(ORV_FIXTURES_DIR) / "installed-host";
    return run(shellQuoted(ORV_CXX_COMPILER) + " -fsyntax-only -Werror -I" +
               shellQuoted((fixture / "shadow").string()) + " " + options + " " +
               shellQuoted((fixture / "HeaderSpellings.cpp").string()));
  }

  orvtest::TempFolder scratch_{"installed-package"};
  const fs::path prefix_ = scratch_ / "prefix";
  const fs::path hostSource_ = scratch_ / "host";
  fs::path hostBuild_ = scratch_ / "host-build";
};

// The words pkg-config prints for the library's flags.
std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream words(text);
  std::vector<std::string> found;
  for (std::string word; words >> word;) found.push_back(word);
  return found;
}

bool hasLineMatching(const std::string& text, const std::regex& pattern) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, pattern)) return true;
  }
  return false;
}

// The build id readelf reads from an ELF file's notes, or empty.
std::string buildIdOf(const fs::path& file) {
  const CommandRun notes = run("readelf -n " + shellQuoted(file.string()));
  std::smatch match;
  if (notes.exitCode != 0 || !std::regex_search(notes.output, match, std::regex("Build ID: ([0-9a-f]+)"))) {
    return {};
  }
  return match[1];
}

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
      kLibDir + "/.debug/" + library + "." + ORV_VERSION + ".debug",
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

  // The library's third-party libraries are private to it: the imported target names none of them.
  const std::string targets = orvtest::readFile(prefix_ / cmakeDir / "ORVELKASTOSolverTargets.cmake");
  EXPECT_EQ(targets.find("INTERFACE_LINK_LIBRARIES"), std::string::npos) << targets;
  // Both include spellings' folders.
  EXPECT_NE(targets.find("INTERFACE_INCLUDE_DIRECTORIES \"${_IMPORT_PREFIX}/" + kIncludeDir +
                         "/ORVELKASTOSolver;${_IMPORT_PREFIX}/" + kIncludeDir + "\""),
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

// Each include spelling through the imported target alone.
TEST_F(InstalledPackageTest, HostBuildsWithTheCMakePackage) {
  int built = 0;
  for (const auto& spelling : kSpellings) {
    SCOPED_TRACE(spelling.label);
    const CommandRun build =
        buildHost("", "-DCMAKE_PREFIX_PATH=" + shellQuoted(prefix_.string()) + spelling.option,
                  "host-build-" + std::to_string(++built));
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
}

TEST_F(InstalledPackageTest, HostBuildsWithThePkgConfigFile) {
  const std::string pkgConfigPath =
      "PKG_CONFIG_PATH=" + shellQuoted((prefix_ / kLibDir / "pkgconfig").string());
  // The flags name the installed folders of both include spellings and the library alone.
  const CommandRun flags = run("env " + pkgConfigPath + " pkg-config --cflags --libs ORVELKASTOSolver");
  ASSERT_EQ(flags.exitCode, 0) << flags.output;
  const std::vector<std::string> found = wordsOf(flags.output);
  ASSERT_EQ(found.size(), 4u) << flags.output;
  EXPECT_EQ(found[0].substr(0, 2), "-I");
  EXPECT_TRUE(fs::exists(found[0].substr(2) + "/api/ORVELKASTOSolver.h")) << found[0];
  EXPECT_EQ(found[1].substr(0, 2), "-I");
  EXPECT_TRUE(fs::exists(found[1].substr(2) + "/ORVELKASTOSolver/api/ORVELKASTOSolver.h")) << found[1];
  EXPECT_EQ(found[2].substr(0, 2), "-L");
  EXPECT_TRUE(fs::equivalent(found[2].substr(2), prefix_ / kLibDir)) << found[2];
  EXPECT_EQ(found[3], "-lORVELKASTOSolver");

  // Each include spelling through the pkg-config file alone.
  int built = 0;
  for (const auto& spelling : kSpellings) {
    SCOPED_TRACE(spelling.label);
    const CommandRun build =
        buildHost("env " + pkgConfigPath, std::string("-DHOST_USE_PKG_CONFIG=ON") + spelling.option,
                  "host-build-" + std::to_string(++built));
    ASSERT_EQ(build.exitCode, 0) << build.output;
    const CommandRun host = runHost();
    EXPECT_EQ(host.exitCode, 0) << host.output;
    EXPECT_EQ(host.output, std::string(ORV_VERSION) + "\n");
  }

  // A prefix moved after the install: the file finds it from its own place.
  const fs::path moved = scratch_ / "moved";
  fs::rename(prefix_, moved);
  const CommandRun movedFlags =
      run("env PKG_CONFIG_PATH=" + shellQuoted((moved / kLibDir / "pkgconfig").string()) +
          " pkg-config --cflags --libs ORVELKASTOSolver");
  ASSERT_EQ(movedFlags.exitCode, 0) << movedFlags.output;
  const std::vector<std::string> movedFound = wordsOf(movedFlags.output);
  ASSERT_EQ(movedFound.size(), 4u) << movedFlags.output;
  EXPECT_TRUE(fs::exists(movedFound[0].substr(2) + "/api/ORVELKASTOSolver.h")) << movedFound[0];
  EXPECT_TRUE(fs::exists(movedFound[1].substr(2) + "/ORVELKASTOSolver/api/ORVELKASTOSolver.h"))
      << movedFound[1];
  EXPECT_TRUE(fs::equivalent(movedFound[2].substr(2), moved / kLibDir)) << movedFound[2];
}

// What `--strip` and the build's file-prefix map give: no debug information in the library, and no path
// of the machine that built it in the library or its debug information (a bug alert's source file reaches
// users' logs).
TEST_F(InstalledPackageTest, InstalledLibraryHoldsNoPathOfTheBuildMachine) {
  const std::string library =
      orvtest::readFile(prefix_ / kLibDir / (std::string("libORVELKASTOSolver.so.") + ORV_VERSION));
  ASSERT_FALSE(library.empty());
  EXPECT_EQ(library.find(".debug_info"), std::string::npos);
  if (kSanitized) GTEST_SKIP() << "a sanitizer build names its source files";
  // Nor the debug information installed beside it.
  const std::string debugInformation =
      orvtest::readFile(prefix_ / kLibDir / ".debug" / (kLibraryFile + ".debug"));
  ASSERT_FALSE(debugInformation.empty());
  for (const std::string& folder : {fs::path(ORV_SOURCE_DIR).lexically_normal().string(),
                                    fs::path(ORV_BUILD_DIR).lexically_normal().string()}) {
    EXPECT_EQ(library.find(folder), std::string::npos) << folder;
    EXPECT_EQ(debugInformation.find(folder), std::string::npos) << folder;
  }
  EXPECT_NE(library.find("./Solver/TRUVOExecutor.cpp"), std::string::npos);
}

// A crash report from the documented install names the library's own frames: the stripped library finds
// its separated debug information through its debug link, also after the prefix has moved. From a build
// without debug information the report can give the function names only.
TEST_F(InstalledPackageTest, ACrashReportFromTheInstalledLibraryNamesItsFunctionsAndSourceLines) {
  ASSERT_FALSE(orvtest::hasElfSection(prefix_ / kLibDir / kLibraryFile, ".debug_info")) << "not stripped";
  const bool withLines = orvtest::hasLineInformation(fs::path(ORV_TOOLS_DIR) / kLibraryFile);
  const CommandRun build =
      buildHost("", "-DHOST_SOLVE=ON -DCMAKE_PREFIX_PATH=" + shellQuoted(prefix_.string()));
  ASSERT_EQ(build.exitCode, 0) << build.output;

  // A study of this name asks for the library's crash test: a fault on a thread of the library's own.
  std::string project =
      orvtest::readFile(fs::path(ORV_FIXTURES_DIR) / "solve/studies/linear-stress-plain/project.json");
  const std::string name = "\"Name\": \"Plate\"";
  ASSERT_NE(project.find(name), std::string::npos);
  project.replace(project.find(name), name.size(), "\"Name\": \"CRASH_SOLVER_MAIN\"");

  const std::string libraryLine = R"(\(module:libORVELKASTOSolver\.so[.0-9]*\) File: )";
  const std::regex faultingFrame(libraryLine +
                                 (withLines ? R"([./]*diagnostics/CrashReporter\.cpp \(line: [0-9]+\): )"
                                            : R"(\(filename not available\): )") +
                                 R"(.*writeThroughNull\(\))");
  const std::regex waitingFrame(libraryLine + R"(.*: ORVELKASTOSolver::crashOnAsyncThread\(\))");
  const std::regex unnamedFrame(libraryLine + R"(.*: \(function-name not available\))");
  const fs::path tmp = scratch_ / "tmp";
  fs::create_directories(tmp);
  const fs::path moved = scratch_ / "moved";
  for (const bool afterMove : {false, true}) {
    SCOPED_TRACE(afterMove ? "the prefix moved" : "in place");
    if (afterMove) fs::rename(prefix_, moved);
    const fs::path folder = scratch_ / (afterMove ? "crash-moved" : "crash");
    orvtest::writeFile(folder / "project.json", project);
    const CommandRun crashed =
        run("env LD_LIBRARY_PATH=" + shellQuoted(((afterMove ? moved : prefix_) / kLibDir).string()) +
            " TMPDIR=" + shellQuoted(tmp.string()) + " " + shellQuoted((hostBuild_ / "solve_host").string()) +
            " crash " + shellQuoted(ORV_TOOLS_DIR) + " " + shellQuoted(ORV_SEVEN_ZIP) + " " +
            shellQuoted(folder.string()));
    EXPECT_EQ(crashed.output.find("success "), std::string::npos) << "execute returned\n" << crashed.output;

    const std::string report = orvtest::readFile(folder / "ORVELKASTOSolver.crash.out");
    EXPECT_TRUE(hasLineMatching(report, faultingFrame)) << report;
    EXPECT_TRUE(hasLineMatching(report, waitingFrame)) << report;
    EXPECT_FALSE(hasLineMatching(report, unnamedFrame)) << report;
  }
}

// The shared libraries the installed library loads are all in the README's list, each from the Debian
// package the list names, and every package of the list is one of theirs. Which libraries of those packages
// a build loads depends on its type (a Debug build calls into libm, an optimised one does not): the list
// may name them all.
TEST_F(InstalledPackageTest, InstalledLibraryNeedsTheRuntimePackagesTheReadmeLists) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build links libraries the shipped one does not";
  const CommandRun dynamic =
      run("readelf -d " + shellQuoted((prefix_ / kLibDir / "libORVELKASTOSolver.so").string()));
  ASSERT_EQ(dynamic.exitCode, 0) << dynamic.output;
  std::set<std::string> needed;
  const std::regex neededLine(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  for (std::sregex_iterator it(dynamic.output.begin(), dynamic.output.end(), neededLine), end; it != end;
       ++it) {
    needed.insert((*it)[1]);
  }
  ASSERT_FALSE(needed.empty()) << dynamic.output;

  // The README's rows "| `lib...`[, `lib...`] | `package` |".
  std::map<std::string, std::string> listed;
  const std::regex row(R"(^\| (`[^|]+`) \| `([a-z0-9.+-]+)` \|$)");
  const std::regex name("`([^`]+)`");
  std::istringstream readme(orvtest::readFile(fs::path(ORV_SOURCE_DIR) / "README.md"));
  for (std::string line; std::getline(readme, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    const std::string libraries = match[1];
    for (std::sregex_iterator it(libraries.begin(), libraries.end(), name), end; it != end; ++it) {
      listed[(*it)[1]] = match[2];
    }
  }
  for (const std::string& library : needed) {
    EXPECT_EQ(listed.count(library), 1u) << "not in the README: " << library;
  }
  std::set<std::string> listedPackages;
  std::set<std::string> neededPackages;
  for (const auto& [library, package] : listed) {
    listedPackages.insert(package);
    if (needed.count(library) != 0) neededPackages.insert(package);
  }
  EXPECT_EQ(neededPackages, listedPackages);

  if (run("command -v dpkg-query").exitCode != 0)
    GTEST_SKIP() << "no dpkg-query: the packages are not checked";
  for (const auto& [library, package] : listed) {
    const CommandRun owner = run("dpkg-query -S " + shellQuoted("*/" + library));
    EXPECT_NE(("\n" + owner.output).find("\n" + package + ":"), std::string::npos) << library << "\n"
                                                                                   << owner.output;
  }
}

// "api/ORVELKASTOSolver.h" under the package's include folder and <ORVELKASTOSolver/api/...> under the
// prefix's both compile, from C++11 on, though the host has an api/Export.h of its own first on its path;
// the old std::string ABI is refused with the reason.
TEST_F(InstalledPackageTest, PublicHeadersServeEitherSpellingAndRefuseTheOldStringAbi) {
  const std::string packageFolder =
      " -I" + shellQuoted((prefix_ / kIncludeDir / "ORVELKASTOSolver").string());
  const std::string prefixFolder = " -I" + shellQuoted((prefix_ / kIncludeDir).string());
  const struct {
    const char* label;
    std::string options;
  } kCases[] = {
      {"\"api/...\", C++11", "-std=c++11" + packageFolder},
      {"\"api/...\", C++20", "-std=c++20" + packageFolder},
      {"<ORVELKASTOSolver/api/...>, C++17", "-std=c++17 -DHOST_INCLUDE_FROM_PREFIX" + prefixFolder},
  };
  for (const auto& c : kCases) {
    const CommandRun compiled = compileHeaders(c.options);
    EXPECT_EQ(compiled.exitCode, 0) << c.label << "\n" << compiled.output;
  }
  const CommandRun oldAbi = compileHeaders("-std=c++17 -D_GLIBCXX_USE_CXX11_ABI=0" + packageFolder);
  EXPECT_NE(oldAbi.exitCode, 0);
  EXPECT_NE(oldAbi.output.find("ORVELKASTOSolver needs the C++11 std::string ABI of libstdc++"),
            std::string::npos)
      << oldAbi.output;
}

// A distribution's package: staged with DESTDIR for /usr, with the stand-ins. Its pkg-config file names
// /usr as it is and no system folder; a host built against the stage alone solves the example package
// with the installed stand-ins, and shows the headers' contracts: the callbacks' threads, a throwing
// callback failing the solve, and a cancel from a SIGINT handler.
TEST_F(InstalledPackageTest, AStagedUsrInstallAloneSolvesTheExamplePackage) {
  const fs::path stage = scratch_ / "stage";
  const fs::path usr = stage / "usr";
  for (const char* component : {"", " --component StandIns"}) {
    const CommandRun install = run("env DESTDIR=" + shellQuoted(stage.string()) + " " + kInstall +
                                   " --prefix /usr --strip" + component);
    ASSERT_EQ(install.exitCode, 0) << install.output;
  }
  const fs::path standIns = usr / "libexec/ORVELKASTOSolver";
  ASSERT_TRUE(fs::exists(standIns / "TRUVOCommandLine.exe"));
  ASSERT_TRUE(fs::exists(standIns / "VoviruRazoraz.exe"));
  // The debug information where the distribution's debug packages put theirs, named by the build id.
  const std::string buildId = buildIdOf(usr / kLibDir / kLibraryFile);
  ASSERT_GT(buildId.size(), 2u);
  const fs::path debugFile =
      usr / "lib/debug/.build-id" / buildId.substr(0, 2) / (buildId.substr(2) + ".debug");
  EXPECT_TRUE(fs::is_regular_file(debugFile)) << debugFile;
  EXPECT_EQ(buildIdOf(debugFile), buildId);
  EXPECT_FALSE(fs::exists(usr / kLibDir / ".debug"));

  const std::string pkgConfig =
      "env PKG_CONFIG_LIBDIR=" + shellQuoted((usr / kLibDir / "pkgconfig").string()) + " pkg-config ";
  EXPECT_EQ(run(pkgConfig + "--variable=prefix ORVELKASTOSolver").output, "/usr\n");
  EXPECT_EQ(run(pkgConfig + "--cflags --libs ORVELKASTOSolver").output,
            "-I/usr/" + kIncludeDir + "/ORVELKASTOSolver -lORVELKASTOSolver \n");

  const CommandRun build = buildHost("", "-DHOST_SOLVE=ON -DCMAKE_PREFIX_PATH=" + shellQuoted(usr.string()));
  ASSERT_EQ(build.exitCode, 0) << build.output;

  // Each solve on a copy of the package in a folder of its own, its working folders in the scratch folder.
  const fs::path tmp = scratch_ / "tmp";
  fs::create_directories(tmp);
  const auto solveCommand = [&](const std::string& mode, const std::string& scenario = {}) {
    const fs::path folder = scratch_ / mode;
    fs::create_directories(folder);
    fs::copy_file(ORV_EXAMPLE_PACKAGE, folder / "Bracket.orvelkasto");
    return "env TMPDIR=" + shellQuoted(tmp.string()) + " " +
           shellQuoted((hostBuild_ / "solve_host").string()) + " " + mode + " " +
           shellQuoted(standIns.string()) + " " + shellQuoted(ORV_SEVEN_ZIP) + " " +
           shellQuoted((folder / "Bracket.orvelkasto").string()) + scenario;
  };
  const auto logOf = [&](const std::string& mode) {
    return orvtest::readFile(scratch_ / mode / "ORVELKASTOSolver.out");
  };

  // Every solver run has a thread of its own for all its calls; processTick comes on the solve's thread.
  const CommandRun threads = run(solveCommand("threads"));
  EXPECT_EQ(threads.exitCode, 0) << threads.output;
  EXPECT_NE(threads.output.find("success 1\n"), std::string::npos) << threads.output;
  std::smatch counts;
  const std::regex countsLine(R"(ticks (\d+), of them elsewhere 0\nsolver runs (\d+), pipe threads (\d+), )"
                              R"(the solve's thread among them 0\ncalls off their run's thread 0\n)");
  ASSERT_TRUE(std::regex_search(threads.output, counts, countsLine)) << threads.output;
  EXPECT_GE(std::stoi(counts[1]), 1) << threads.output;
  EXPECT_GE(std::stoi(counts[2]), 2) << threads.output;
  EXPECT_EQ(counts[2], counts[3]) << threads.output;
  EXPECT_NE(logOf("threads").find("] Solve process was successful\n"), std::string::npos);

  // A callback that throws fails the solve, with its reason in the log, in the run it threw in.
  const CommandRun thrown = run(solveCommand("throw"));
  EXPECT_NE(thrown.output.find("success 0\n"), std::string::npos) << thrown.output;
  EXPECT_NE(logOf("throw").find("] An exception was caught:  the host refused a top text\n"),
            std::string::npos)
      << logOf("throw");
  EXPECT_EQ(logOf("throw").find("] Contacts phase\n"), std::string::npos);
  // One that throws something other than a std::exception alike, with the headers' line for it.
  const CommandRun thrownOther = run(solveCommand("throw-other"));
  EXPECT_NE(thrownOther.output.find("success 0\n"), std::string::npos) << thrownOther.output;
  EXPECT_NE(logOf("throw-other").find("] Unknown exception caught\n"), std::string::npos)
      << logOf("throw-other");

  // interruptExecution from a SIGINT handler does nothing there but ask; the run's threads cancel.
  orvtest::BackgroundCommand cancelled(
      solveCommand("sigint", " " + shellQuoted(std::string(ORV_FIXTURES_DIR) + "/solve/hang.scenario")),
      scratch_ / "sigint.out");
  ASSERT_TRUE(cancelled.waitForOutput("solver running\n", std::chrono::seconds(60))) << cancelled.output();
  const auto signalled = std::chrono::steady_clock::now();
  cancelled.signal(SIGINT);
  const std::optional<int> exitCode = cancelled.wait(std::chrono::seconds(60));
  ASSERT_TRUE(exitCode.has_value()) << cancelled.output();
  // The stop sequence takes a few seconds at most; the generous bound is for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(30));
  EXPECT_NE(cancelled.output().find("success 1\n"), std::string::npos) << cancelled.output();
  EXPECT_NE(cancelled.output().find("library calls inside the signal handler 0\n"), std::string::npos)
      << cancelled.output();
  // Without an automatic cancellation time or a crash-test study the job manager is not asked for its job.
  EXPECT_NE(cancelled.output().find("current job calls 0\n"), std::string::npos) << cancelled.output();
  for (const char* line :
       {"] Interruption signal received\n", "] Cancel signal received.  Interrupting TRUVO.\n",
        "] TRUVO execution was cancelled; will deem it successful\n"}) {
    EXPECT_NE(logOf("sigint").find(line), std::string::npos) << line << "\n" << logOf("sigint");
  }
}

}  // namespace
