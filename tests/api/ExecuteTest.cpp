// Whole solves as a host runs them: the public header and the shared library only, with the stand-in
// solver and finalizer programs of the build. The package and folder routes, the choice of the study,
// the finalizer's command line, the cancellation alarm, the crash test, the log header and the two
// refusals (an unusable study id, a second run while one is active).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/ORVELKASTOSolver.h"
#include "tests/api/QuietEvents.h"
#include "tests/package/ZipBuilder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FolderContents.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/RecordingJobManager.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using namespace ORVELKASTOSolver;
using orvtest::ForkedChild;
using orvtest::namesIn;
using orvtest::readFile;
using orvtest::RecordingJobManager;
using orvtest::waitUntil;
using orvtest::writeFile;

const std::string kPlateId = "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4b01";
const std::string kLeftId = "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4e01";
const std::string kRightId = "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4e02";
const std::string kNilUuid = "00000000-0000-0000-0000-000000000000";
const std::string kInvalidIdText =
    "An exception was caught:  The study id is not valid: it must be at most 36 letters, digits and hyphens "
    "and must not begin with a hyphen";

std::string studyProject(const std::string& name) {
  return readFile(fs::path(ORV_FIXTURES_DIR) / "solve" / "studies" / name / "project.json");
}

std::string scenarioPath(const std::string& name) {
  return (fs::path(ORV_FIXTURES_DIR) / "solve" / (name + ".scenario")).string();
}

// The plate study under another name (the test hooks look at the name).
std::string plateNamed(const std::string& name) {
  std::string text = studyProject("linear-stress-plain");
  const std::string from = "\"Name\": \"Plate\"";
  const std::size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "the plate fixture changed";
  return text.replace(at, from.size(), "\"Name\": \"" + name + "\"");
}

struct PackageStudy {
  std::string uuid;
  std::string name;
  std::string type = "LinearStress";
};

struct PackageModel {
  std::string pidScheme = "global";
  // "part.zip" (a nested zip with one SAT file) or "part.7z" (made by 7za when `sevenZip` is set, else
  // bytes that no 7-Zip program ever reads).
  std::string file = "part.zip";
  bool sevenZip = false;
  // More entries of the nested "part.zip" (its ".json" files are unpacked beside the SAT file).
  std::vector<orvtest::ZipEntry> nestedExtras = {};
  // The manifest's producer, as JSON text.
  std::string producer = "ExecuteTest";
};

// A package of one working model in the folder "model" whose studies all use the study file
// "project.json" with the text `project`; `givenModelBytes`, when given, are the model archive's bytes.
void writePackage(const fs::path& path, const std::string& project, const std::vector<PackageStudy>& studies,
                  const PackageModel& model = {}, const std::string& givenModelBytes = "") {
  std::string manifest =
      R"({"name": "ORVELKASTO package manifest", "version": 1, "producer": ")" + model.producer + R"(",
 "workingModelFormat": {"type": "NeutralACIS", "version": "7"},
 "workingModels": [{"uuid": "9d1e0c57-3b7a-4f7e-a1c2-6e5d4c3b2a10", "folder": "model", "file": ")" +
      model.file + R"(", "pidScheme": ")" + model.pidScheme + R"(", "name": "Plate model", "studies": [)";
  for (std::size_t i = 0; i < studies.size(); ++i) {
    manifest += (i ? ", " : "") + std::string(R"({"uuid": ")") + studies[i].uuid +
                R"(", "file": "project.json", "name": ")" + studies[i].name + R"(", "type": ")" +
                studies[i].type + R"("})";
  }
  manifest += "]}]}";

  std::string modelBytes = givenModelBytes;
  if (!modelBytes.empty()) {
  } else if (model.sevenZip) {
    const orvtest::TempFolder scratch("execute-7z");
    writeFile(scratch / "part.sat", "700 0 1 0\nbody $-1 -1 $-1 $1 $-1 $-1 #\n");
    const std::string command = "cd '" + scratch.path().string() + "' && '" + ORV_SEVEN_ZIP +
                                "' a -bd -y part.7z part.sat >/dev/null";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "7za could not make the model archive";
    modelBytes = readFile(scratch / "part.7z");
  } else if (model.file == "part.zip") {
    std::vector<orvtest::ZipEntry> entries = {{"part.sat", "700 0 1 0\nbody $-1 -1 $-1 $1 $-1 $-1 #\n"}};
    entries.insert(entries.end(), model.nestedExtras.begin(), model.nestedExtras.end());
    modelBytes = orvtest::zipBytes(entries);
  } else {
    modelBytes = "not an archive";
  }
  orvtest::writeZip(path, {{"manifest.json", manifest},
                           {"model/" + model.file, modelBytes, orvtest::ZipEntry::Method::stored},
                           {"model/project.json", project}});
}

using orvtest::splitLines;

// The log's lines without their "[<time>] " prefix; a line with only a prefix becomes "[]".
std::vector<std::string> logLines(const fs::path& folder) {
  std::vector<std::string> out;
  for (const std::string& line : splitLines(readFile(folder / "ORVELKASTOSolver.out"))) {
    if (line.size() >= 22 && line[0] == '[' && line[21] == ']') {
      out.push_back(line.size() == 22 ? "[]" : line.substr(line.size() > 22 && line[22] == ' ' ? 23 : 22));
    } else {
      out.push_back(line);
    }
  }
  return out;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool hasLineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The folder of the "Study to solve is located at" line; empty when there is none.
fs::path studyFolderOf(const std::vector<std::string>& lines) {
  const std::string start = "Study to solve is located at \"";
  for (const std::string& line : lines) {
    if (line.rfind(start, 0) == 0 && line.size() > start.size()) {
      return line.substr(start.size(), line.size() - start.size() - 1);
    }
  }
  return {};
}

// Throws from the one call the test names, the way a host's manager might fail.
class ThrowingManager : public RecordingJobManager {
 public:
  explicit ThrowingManager(std::string call) : call_(std::move(call)) {}
  void jobStarted() override {
    RecordingJobManager::jobStarted();
    fail("jobStarted");
  }
  void jobSucceeded() override {
    RecordingJobManager::jobSucceeded();
    fail("jobSucceeded");
  }
  void logAnalyticsEvent(const std::string& name, const std::string& json) override {
    RecordingJobManager::logAnalyticsEvent(name, json);
    fail("logAnalyticsEvent");
  }
  void setCancelCallback(void (*cancel)()) override {
    RecordingJobManager::setCancelCallback(cancel);
    fail("setCancelCallback");
  }
  void setProgress(unsigned short percent) override {
    RecordingJobManager::setProgress(percent);
    // From the solver's progress on: the first calls come before the study is even found.
    if (percent > 5) fail("setProgress");
  }

 private:
  void fail(const std::string& call) {
    if (call == call_) throw std::runtime_error("manager refused " + call);
  }
  std::string call_;
};

// How long a solve of the tests takes at the most, on a loaded machine.
constexpr std::chrono::seconds kSolveLimit{60};

class ExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The package's working folder and the solver's isolation folders go below the test's own folder.
    fs::create_directories(tmp_);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    ::setenv("VOVIRURAZORAZ_RECORD", record_.c_str(), 1);
    ::unsetenv("VOVIRURAZORAZ_SCRIPT");
    ::unsetenv("TRUVO_KeepSolutionFolder");
    setup_.executableRootFolder(ORV_TOOLS_DIR);
  }
  void TearDown() override {
    simulationComputeManagerImplementation(nullptr);
    ::unsetenv("VOVIRURAZORAZ_RECORD");
  }

  // A copy of a study fixture as the solve folder.
  fs::path studyFolder(const std::string& project, const std::string& name = "solve") {
    const fs::path folder = temp_ / name;
    writeFile(folder / "project.json", project);
    return folder;
  }

  void useManager() {
    simulationComputeManagerImplementation(&manager_);
    setup_.useSCM(true);
  }

  // Folders left in the temporary folder (working folders and isolation folders), apart from the
  // tests' own scratch folders.
  std::vector<fs::path> leftInTmp() const {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(tmp_)) {
      if (entry.path().filename().string().rfind("orv-", 0) != 0) out.push_back(entry.path());
    }
    return out;
  }

  orvtest::TempFolder temp_{"execute"};
  const fs::path tmp_ = temp_ / "tmp";
  const fs::path record_ = temp_ / "finalizer-arguments.txt";
  ExecutionSetup setup_;
  RecordingJobManager manager_;
};

TEST_F(ExecuteTest, PackageRouteSolvesBesideThePackageAndRemovesItsWorkingFolder) {
  struct Case {
    const char* label;
    bool keepSolutionFolder;
    bool sevenZip;
  };
  for (const Case& c : {Case{"zip model", false, false}, Case{"KeepSolutionFolder=1", true, false},
                        Case{"7z model through the 7-Zip override", false, true}}) {
    SCOPED_TRACE(c.label);
    if (c.sevenZip && !fs::exists(ORV_SEVEN_ZIP)) continue;
    const orvtest::TempFolder where("execute-package");
    const fs::path package = where / "plate.orvelkasto";
    PackageModel model;
    if (c.sevenZip) model = PackageModel{"global", "part.7z", true};
    writePackage(package, studyProject("linear-stress-plain"), {{kPlateId, "Plate"}}, model);
    writeFile(where / "ORVELKASTOSolver.crash.out", "an earlier report");

    ExecutionSetup setup = setup_;
    setup.orvelkastoFile(package.c_str());
    if (c.sevenZip) setup.sevenZipPathOverride(ORV_SEVEN_ZIP);
    if (c.keepSolutionFolder) setup.addTRUVOEnvironmentVariable("KeepSolutionFolder=1");
    const ExecutionResult result = execute(setup);
    EXPECT_TRUE(result.success);

    const std::vector<std::string> lines = logLines(where.path());
    EXPECT_TRUE(hasLine(lines, "Unpacking ORVELKASTO file..."));
    EXPECT_TRUE(hasLine(lines, "Producer is \"ExecuteTest\""));
    EXPECT_TRUE(hasLine(lines, "Study to extract is " + kPlateId));
    EXPECT_TRUE(hasLine(lines, "Solving study \"Plate\" (LinearStress) in working model \"Plate model\""));
    EXPECT_TRUE(hasLine(lines, "Solve process was successful"));
    // The solve folder is the package's folder.
    EXPECT_TRUE(fs::exists(where / "TRUVO-stdoutstderr.out"));
    EXPECT_TRUE(fs::exists(where / "project.json"));
    // The crash report goes beside the package: a report of an earlier run there is gone.
    EXPECT_FALSE(fs::exists(where / "ORVELKASTOSolver.crash.out"));

    const fs::path studyFolder = studyFolderOf(lines);
    ASSERT_FALSE(studyFolder.empty());
    EXPECT_EQ(studyFolder.filename(), "model");
    const fs::path workingFolder = studyFolder.parent_path();
    EXPECT_EQ(workingFolder.parent_path(), tmp_);
    EXPECT_EQ(fs::exists(workingFolder), c.keepSolutionFolder);
    if (c.keepSolutionFolder) {
      EXPECT_TRUE(fs::exists(workingFolder / "manifest.json"));
    }
    fs::remove_all(workingFolder);
  }
}

TEST_F(ExecuteTest, FolderRouteSolvesTheFolderInPlace) {
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  setup_.solveFolder(solve.c_str());
  const ExecutionResult result = execute(setup_);
  EXPECT_TRUE(result.success);

  const std::vector<std::string> lines = logLines(solve);
  EXPECT_FALSE(hasLine(lines, "Unpacking ORVELKASTO file..."));
  EXPECT_TRUE(hasLine(lines, "Study to extract is " + kPlateId));
  EXPECT_TRUE(hasLine(lines, "Solving study \"Plate\" (don't know SimCaseType)"));
  EXPECT_TRUE(hasLine(lines, "Study to solve is located at \"" + solve.string() + "\""));
  EXPECT_TRUE(hasLine(lines, "Solve process was successful"));
  EXPECT_TRUE(fs::exists(solve / "TRUVO-stdoutstderr.out"));
  EXPECT_TRUE(leftInTmp().empty());
}

TEST_F(ExecuteTest, WithBothAFolderAndAPackageTheFolderIsSolvedAndTheCrashReportStaysBesideThePackage) {
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  const fs::path packageFolder = temp_ / "package";
  const fs::path package = packageFolder / "other.orvelkasto";
  fs::create_directories(packageFolder);
  writePackage(package, studyProject("two-studies"), {{kLeftId, "Left"}, {kRightId, "Right"}});
  writeFile(packageFolder / "ORVELKASTOSolver.crash.out", "an earlier report");
  writeFile(solve / "ORVELKASTOSolver.crash.out", "not this run's");

  setup_.solveFolder(solve.c_str()).orvelkastoFile(package.c_str());
  const ExecutionResult result = execute(setup_);
  EXPECT_TRUE(result.success);

  const std::vector<std::string> lines = logLines(solve);
  EXPECT_FALSE(hasLine(lines, "Unpacking ORVELKASTO file..."));
  EXPECT_TRUE(hasLine(lines, "Solving study \"Plate\" (don't know SimCaseType)"));
  EXPECT_TRUE(hasLine(lines, "Solve process was successful"));
  EXPECT_FALSE(fs::exists(packageFolder / "ORVELKASTOSolver.out"));
  EXPECT_FALSE(fs::exists(packageFolder / "ORVELKASTOSolver.crash.out"));
  EXPECT_EQ(readFile(solve / "ORVELKASTOSolver.crash.out"), "not this run's");
  EXPECT_TRUE(leftInTmp().empty());
}

TEST_F(ExecuteTest, TwoStudiesWithoutAnIdFailAndTellTheJobManager) {
  struct Case {
    const char* label;
    bool package;
    const char* text;
  };
  for (const Case& c :
       {Case{"package", true,
             "No study specified on the command line and the ORVELKASTO contained more than one study"},
        Case{"folder", false,
             "No study specified on the command line and the folder contained more than one study"}}) {
    SCOPED_TRACE(c.label);
    RecordingJobManager manager;
    simulationComputeManagerImplementation(&manager);
    const orvtest::TempFolder where("execute-two");
    ExecutionSetup setup = setup_;
    setup.useSCM(true);
    if (c.package) {
      writePackage(where / "pair.orvelkasto", studyProject("two-studies"),
                   {{kLeftId, "Left"}, {kRightId, "Right"}});
      setup.orvelkastoFile((where / "pair.orvelkasto").c_str());
    } else {
      writeFile(where / "project.json", studyProject("two-studies"));
      setup.solveFolder(where.path().c_str());
    }
    const ExecutionResult result = execute(setup);
    EXPECT_FALSE(result.success);

    const std::vector<std::string> lines = logLines(where.path());
    EXPECT_TRUE(hasLine(lines, std::string("An exception was caught:  ") + c.text));
    EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
    const std::vector<std::string> calls = manager.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "jobStarted");
    EXPECT_TRUE(manager.received("setError 2 {"));
    EXPECT_TRUE(hasLine(calls, "resultsAvailable true"));
    EXPECT_FALSE(hasLine(calls, "jobSucceeded"));
    EXPECT_TRUE(manager.received("logAnalyticsEvent tavrel-scm-orvelkasto-worker "));
    EXPECT_EQ(calls.back(), "jobShutdown");
    simulationComputeManagerImplementation(nullptr);
    EXPECT_TRUE(leftInTmp().empty());
  }
}

TEST_F(ExecuteTest, StudyChoiceInAPackage) {
  struct Case {
    const char* label;
    std::string project;
    std::vector<PackageStudy> studies;
    std::string pidScheme;
    std::string setupId;
    std::vector<std::string> expected;  // log lines
  };
  const std::vector<Case> cases = {
      {"the nil UUID asks for the only study",
       studyProject("linear-stress-plain"),
       {{kPlateId, "Plate"}},
       "global",
       kNilUuid,
       {"Study to extract is " + kPlateId, "Solve process was successful"}},
      {"an id picks one of two studies",
       studyProject("two-studies"),
       {{kLeftId, "Left"}, {kRightId, "Right"}},
       "global",
       kRightId,
       {"Study to extract is " + kRightId,
        "Solving study \"Right\" (LinearStress) in working model \"Plate model\""}},
      {"an id that is not in the manifest",
       studyProject("linear-stress-plain"),
       {{kPlateId, "Plate"}},
       "global",
       "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3fffff",
       {"Study to extract is 5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3fffff",
        "An exception was caught:  Error processing ORVELKASTO file for manifest --> Failed to find selected "
        "study "
        "in the manifest"}},
      {"a model without the global PID scheme",
       studyProject("linear-stress-plain"),
       {{kPlateId, "Plate"}},
       "perEntity",
       "",
       {"An exception was caught:  The study to be extracted is not using the \"global\" PID scheme and "
        "cannot be "
        "solved"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const orvtest::TempFolder where("execute-choice");
    writePackage(where / "p.orvelkasto", c.project, c.studies, PackageModel{c.pidScheme});
    ExecutionSetup setup = setup_;
    setup.orvelkastoFile((where / "p.orvelkasto").c_str()).studyUuid(c.setupId.c_str());
    const ExecutionResult result = execute(setup);
    const std::vector<std::string> lines = logLines(where.path());
    for (const std::string& line : c.expected) EXPECT_TRUE(hasLine(lines, line)) << line;
    if (c.expected.back().rfind("An exception", 0) == 0) {
      EXPECT_FALSE(result.success);
      EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
    }
    EXPECT_TRUE(leftInTmp().empty());
  }
}

// An overlapping-entry zip bomb as the model archive ends the run before the solve, on the zip route and
// as a .7z file (which 7-Zip would unpack as a zip), with its cause in the log: entries whose data
// covers the next one's, or whose local headers' long extra fields reach one shared deflate stream.
TEST_F(ExecuteTest, AZipBombModelFailsTheRunBeforeTheSolve) {
  const std::pair<const char*, std::string> bombs[] = {
      {"quoted", orvtest::overlappingZip({"a.sat", "b.sat"}, std::string(100000, 'k'), true)},
      {"through local headers", orvtest::sharedStreamZip({"a.sat", "b.sat"}, std::string(1 << 20, 'k'))},
  };
  const std::string overlap =
      "Unable to open zip file: the data of the entries \"a.sat\" and \"b.sat\" overlap";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"part.zip", "Failed to extract a model SAT/KMF file --> " + overlap},
      {"part.7z", overlap},
  };
  for (const auto& [kind, bomb] : bombs) {
    for (const auto& [file, cause] : cases) {
      SCOPED_TRACE(file + " " + kind);
      const orvtest::TempFolder where("execute-bomb");
      writePackage(where / "p.orvelkasto", studyProject("linear-stress-plain"), {{kPlateId, "Plate"}},
                   PackageModel{"global", file, false}, bomb);
      ExecutionSetup setup = setup_;
      setup.orvelkastoFile((where / "p.orvelkasto").c_str()).sevenZipPathOverride(ORV_SEVEN_ZIP);
      const ExecutionResult result = execute(setup);
      EXPECT_FALSE(result.success);
      const std::vector<std::string> lines = logLines(where.path());
      EXPECT_TRUE(
          hasLine(lines, "An exception was caught:  Failed to extract a working model file --> " + cause));
      EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
      EXPECT_TRUE(leftInTmp().empty());
    }
  }
}

// A model archive from a Windows tool, whose non-ASCII name is stored in code page 437 with its UTF-8
// form in an extra field, is solved.
TEST_F(ExecuteTest, AModelArchiveWithACp437NameIsSolved) {
  const orvtest::TempFolder where("execute-cp437");
  const std::string stored = "B\x81gel.sat";
  writePackage(where / "p.orvelkasto", studyProject("linear-stress-plain"), {{kPlateId, "Plate"}}, {},
               orvtest::storedZip({{stored, "700 0 1 0\nbody $-1 -1 $-1 $1 $-1 $-1 #\n", std::nullopt,
                                    orvtest::unicodePathField(stored, "B\xc3\xbcgel.sat")}}));
  ExecutionSetup setup = setup_;
  setup.orvelkastoFile((where / "p.orvelkasto").c_str());
  EXPECT_TRUE(execute(setup).success);
  EXPECT_TRUE(hasLine(logLines(where.path()), "Solve process was successful"));
  EXPECT_TRUE(leftInTmp().empty());
}

// An empty zip archive as a ".7z" model file is 7-Zip's to open, and unpacks nothing.
TEST_F(ExecuteTest, AnEmptyZipNamedAsSevenZipModelExtractsNothing) {
  const orvtest::TempFolder where("execute-empty-7z");
  writePackage(where / "p.orvelkasto", studyProject("linear-stress-plain"), {{kPlateId, "Plate"}},
               PackageModel{"global", "part.7z", false}, std::string("PK\5\6") + std::string(18, '\0'));
  ExecutionSetup setup = setup_;
  setup.orvelkastoFile((where / "p.orvelkasto").c_str()).sevenZipPathOverride(ORV_SEVEN_ZIP);
  EXPECT_FALSE(execute(setup).success);
  const std::vector<std::string> lines = logLines(where.path());
  EXPECT_TRUE(hasLine(lines,
                      "An exception was caught:  Failed to extract a working model file --> No working model "
                      "files were extracted."));
  EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
  EXPECT_TRUE(leftInTmp().empty());
}

// A package whose study file's deflate data is damaged fails the run with the zip library's words.
TEST_F(ExecuteTest, ADamagedStudyEntryFailsTheRunWithTheZipLibrarysWords) {
  const orvtest::TempFolder where("execute-damaged");
  const fs::path package = where / "p.orvelkasto";
  writePackage(package, studyProject("linear-stress-plain"), {{kPlateId, "Plate"}});
  std::string bytes = readFile(package);
  const std::string name = "model/project.json";
  std::size_t at = 0;
  for (std::size_t local = bytes.find(std::string("PK\3\4", 4)); local != std::string::npos;
       local = bytes.find(std::string("PK\3\4", 4), local + 1)) {
    const auto field = [&](std::size_t offset) {
      return static_cast<std::size_t>(static_cast<unsigned char>(bytes[local + offset]) |
                                      static_cast<unsigned char>(bytes[local + offset + 1]) << 8);
    };
    if (bytes.compare(local + 30, name.size(), name) == 0) at = local + 30 + field(26) + field(28);
  }
  ASSERT_NE(at, 0u);
  bytes[at] = 0x07;  // a deflate block of the reserved type
  writeFile(package, bytes);
  ExecutionSetup setup = setup_;
  setup.orvelkastoFile(package.c_str());
  EXPECT_FALSE(execute(setup).success);
  const std::vector<std::string> lines = logLines(where.path());
  EXPECT_TRUE(
      hasLine(lines,
              "An exception was caught:  Failed to extract a study file --> Error extracting object to "
              "file (1): Zlib error: data error"));
  EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
  EXPECT_TRUE(leftInTmp().empty());
}

TEST_F(ExecuteTest, UnusableStudyIdsFailBeforeAnyProgramStarts) {
  // A 7-Zip program that only leaves a mark: no run may get as far as unpacking the .7z model.
  const fs::path mark = temp_ / "7za-ran";
  const fs::path fake7za = temp_ / "fake7za";
  writeFile(fake7za, "#!/bin/sh\ntouch '" + mark.string() + "'\nexit 1\n");
  fs::permissions(fake7za, fs::perms::owner_all);

  struct Case {
    const char* label;
    std::string setupId;
    std::string manifestId;  // the only study of the package
    bool package;
  };
  const std::vector<Case> cases = {
      {"setup id that looks like an option", "-rf", kPlateId, true},
      {"setup id with a blank", "5b0e6f3a 1c2d", kPlateId, true},
      {"setup id that climbs folders", "../5b0e6f3a", kPlateId, true},
      {"setup id of 37 characters", kPlateId + "0", kPlateId, true},
      {"manifest id that looks like an option", "", "--crash", true},
      {"manifest id with a semicolon", "", "a;b", true},
      {"setup id in the folder route", "-s", "", false},
      {"setup id with a line feed in the folder route", "abc\ndef", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const orvtest::TempFolder where("execute-id");
    ExecutionSetup setup = setup_;
    setup.studyUuid(c.setupId.c_str()).finalize(true);
    if (c.package) {
      writePackage(where / "p.orvelkasto", studyProject("linear-stress-plain"), {{c.manifestId, "Plate"}},
                   PackageModel{"global", "part.7z", false});
      setup.orvelkastoFile((where / "p.orvelkasto").c_str()).sevenZipPathOverride(fake7za.c_str());
    } else {
      writeFile(where / "project.json", studyProject("linear-stress-plain"));
      setup.solveFolder(where.path().c_str());
    }
    const ExecutionResult result = execute(setup);
    EXPECT_FALSE(result.success);
    const std::vector<std::string> lines = logLines(where.path());
    EXPECT_TRUE(hasLine(lines, kInvalidIdText));
    EXPECT_FALSE(hasLineStartingWith(lines, "Study to extract is"));
    EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
    EXPECT_FALSE(hasLineStartingWith(lines, "Running "));
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_FALSE(fs::exists(record_));
    EXPECT_TRUE(leftInTmp().empty());
  }
}

// The finalizer runs with the outcome of the solve; the result-file arguments name the files that are
// in the solve folder.
TEST_F(ExecuteTest, FinalizerCommandLineCarriesTheOutcome) {
  struct Case {
    const char* label;
    std::string scenario;  // empty: the stand-in's successful solve
    unsigned cancelAfterS;
    const char* status;
    bool errorMessage;
    bool success;
  };
  for (const Case& c : {Case{"done", "", 0, "done", false, true},
                        Case{"failed", scenarioPath("mesh-error-exit"), 0, "failed", true, false},
                        Case{"canceled", scenarioPath("hang"), 1, "canceled", false, true}}) {
    SCOPED_TRACE(c.label);
    fs::remove(record_);
    const fs::path solve = studyFolder(studyProject("linear-stress-plain"), std::string("solve-") + c.label);
    ExecutionSetup setup = setup_;
    setup.solveFolder(solve.c_str()).finalize(true).automaticCancellationS(c.cancelAfterS);
    if (!c.scenario.empty()) setup.addTRUVOEnvironmentVariable(("StandInScenario=" + c.scenario).c_str());
    const ExecutionResult result = execute(setup);
    EXPECT_EQ(result.success, c.success);

    const std::vector<std::string> arguments = splitLines(readFile(record_));
    ASSERT_GE(arguments.size(), 6u);
    const std::vector<std::string> head(arguments.begin(), arguments.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{(fs::path(ORV_TOOLS_DIR) / "VoviruRazoraz.exe").string(), "-p",
                                              (solve / "project.json").string(), "-s", c.status, kPlateId}));
    std::vector<std::string> expected = head;
    const std::vector<std::string> tail(arguments.begin() + 6, arguments.end());
    if (c.errorMessage) {
      ASSERT_GE(tail.size(), 2u);
      EXPECT_EQ(tail[0], "-em");
      EXPECT_FALSE(tail[1].empty());
      expected.push_back(tail[0]);
      expected.push_back(tail[1]);
    }
    for (const auto& [key, name] : std::vector<std::pair<std::string, std::string>>{
             {"solverWorkerLog", "ORVELKASTOSolver.out"},
             {"truvoBulkResults", "volume.zip"},
             {"tdmBulkData", "geometry.zip"},
             {"truvoStdOutStdErr", "TRUVO-stdoutstderr.out"},
             {"truvoStructuredMessageJson", "ORVELKASTOSolver-messages.json"}}) {
      if (!fs::exists(solve / name)) continue;
      expected.push_back("-r");
      expected.push_back(key + "," + name);
    }
    EXPECT_EQ(arguments, expected);
    EXPECT_TRUE(hasLine(logLines(solve), "VoviruRazoraz exited with code 0"));
  }
}

// A solve that ends before packing leaves the finalizer nothing of an earlier solve in the same folder:
// its archives and message file are gone, and the finalizer is told only of this solve's files.
TEST_F(ExecuteTest, FinalizerIsNeverToldOfAnEarlierSolvesFiles) {
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  ExecutionSetup first = setup_;
  first.solveFolder(solve.c_str()).finalize(true).zipOutput(true);
  ASSERT_TRUE(execute(first).success);
  ASSERT_TRUE(fs::exists(solve / "volume.zip"));
  ASSERT_TRUE(fs::exists(solve / "geometry.zip"));
  ASSERT_NE(readFile(solve / "ORVELKASTOSolver-messages.json").find("Geometry regularized"),
            std::string::npos);

  fs::remove(record_);
  fs::remove(solve / "transcript.txt");
  ExecutionSetup cancelled = setup_;
  cancelled.solveFolder(solve.c_str())
      .finalize(true)
      .zipOutput(true)
      .automaticCancellationS(1)
      .addTRUVOEnvironmentVariable(("StandInScenario=" + scenarioPath("hang")).c_str());
  EXPECT_TRUE(execute(cancelled).success);

  const std::vector<std::string> arguments = splitLines(readFile(record_));
  ASSERT_GE(arguments.size(), 5u);
  EXPECT_EQ(arguments[4], "canceled");
  for (const std::string& argument : arguments) {
    EXPECT_EQ(argument.find("truvoBulkResults"), std::string::npos) << argument;
    EXPECT_EQ(argument.find("tdmBulkData"), std::string::npos) << argument;
  }
  EXPECT_FALSE(fs::exists(solve / "volume.zip"));
  EXPECT_FALSE(fs::exists(solve / "geometry.zip"));
  // This solve sent no message, so it has no message file to name.
  EXPECT_FALSE(fs::exists(solve / "ORVELKASTOSolver-messages.json"));
  EXPECT_FALSE(hasLineStartingWith(arguments, "truvoStructuredMessageJson"));
  EXPECT_TRUE(hasLine(arguments, "truvoStdOutStdErr,TRUVO-stdoutstderr.out"));
}

// The solver's analytics file feeds analytics only: a malformed one is a warning, and the solve, its
// archives and the finalizer go on as after any successful solve.
TEST_F(ExecuteTest, AMalformedAnalyticsFileFailsNothing) {
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  setup_.solveFolder(solve.c_str())
      .finalize(true)
      .zipOutput(true)
      .addTRUVOEnvironmentVariable(("StandInScenario=" + scenarioPath("malformed-analytics")).c_str());
  EXPECT_TRUE(execute(setup_).success);

  const std::vector<std::string> lines = logLines(solve);
  EXPECT_TRUE(hasLineStartingWith(lines,
                                  "The solver's analytics file plindo_adp.json could not be read and is "
                                  "ignored: "));
  EXPECT_TRUE(hasLine(lines, "Solve process was successful"));
  EXPECT_TRUE(hasLine(lines, "VoviruRazoraz exited with code 0"));
  const std::vector<std::string> arguments = splitLines(readFile(record_));
  ASSERT_GE(arguments.size(), 5u);
  EXPECT_EQ(arguments[4], "done");
  EXPECT_TRUE(hasLine(arguments, "truvoBulkResults,volume.zip"));
  EXPECT_TRUE(hasLine(arguments, "tdmBulkData,geometry.zip"));
  EXPECT_TRUE(fs::exists(solve / "results.trv"));

  // The next solve in the folder is not spoilt by what the first left.
  EXPECT_TRUE(execute(setup_).success);
  EXPECT_TRUE(hasLine(logLines(solve), "Solve process was successful"));
}

TEST_F(ExecuteTest, AlarmClockCancelsASolverThatRunsForever) {
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  setup_.solveFolder(solve.c_str())
      .automaticCancellationS(1)
      .addTRUVOEnvironmentVariable(("StandInScenario=" + scenarioPath("hang")).c_str());
  const auto start = std::chrono::steady_clock::now();
  const ExecutionResult result = execute(setup_);
  // A cancelled solve counts as a successful one.
  EXPECT_TRUE(result.success);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  const std::vector<std::string> lines = logLines(solve);
  const auto alarm = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("Setting cancellation alarm clock 1s (at ", 0) == 0;
  });
  ASSERT_NE(alarm, lines.end());
  EXPECT_EQ(
      alarm->size(),
      std::string("Setting cancellation alarm clock 1s (at 2026-01-01T00:00:00Z) from job start.").size());
  EXPECT_TRUE(alarm->ends_with("Z) from job start."));
  EXPECT_TRUE(hasLine(lines, "Alarm clock is cancelling the job"));
  EXPECT_TRUE(hasLine(lines, "Interruption signal received"));
  EXPECT_TRUE(readFile(solve / "transcript.txt").find("job breps") != std::string::npos);
}

TEST_F(ExecuteTest, WithoutCancellationDelayNoAlarmIsSet) {
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  setup_.solveFolder(solve.c_str());
  EXPECT_TRUE(execute(setup_).success);
  EXPECT_FALSE(hasLineStartingWith(logLines(solve), "Setting cancellation alarm clock"));
}

// The crash test leaves `execute` with its exception, which would end the test process: it runs in a
// child. The package's working folder is still removed on the way out.
TEST_F(ExecuteTest, CrashSolverMain2LeavesExecuteWithItsException) {
  const fs::path package = temp_ / "crash" / "crash.orvelkasto";
  fs::create_directories(package.parent_path());
  writePackage(package, plateNamed("CRASH_SOLVER_MAIN2"), {{kPlateId, "CRASH_SOLVER_MAIN2"}});
  setup_.orvelkastoFile(package.c_str());

  ForkedChild child([&] {
    try {
      execute(setup_);
      return 2;
    } catch (const std::exception& error) {
      return std::string(error.what()) == "Test unhandled exception" ? 3 : 4;
    } catch (...) {
      return 5;
    }
  });
  const std::optional<int> status = child.waitStatus(kSolveLimit);
  ASSERT_TRUE(status) << "the child did not start or did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 3) << "2: returned, 4: another exception, 5: not a standard exception";

  const std::vector<std::string> lines = logLines(package.parent_path());
  EXPECT_TRUE(hasLine(lines, "CRASH_SOLVER_MAIN2 was requested.  Going down!"));
  EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
  EXPECT_TRUE(leftInTmp().empty());
}

// With crash reporting provided, the crash test on another thread leaves a report beside the package
// and the run's crash callback copies it into the log.
TEST_F(ExecuteTest, CrashSolverMainLeavesACrashReportInTheLog) {
  const fs::path package = temp_ / "crash" / "crash.orvelkasto";
  fs::create_directories(package.parent_path());
  writePackage(package, plateNamed("CRASH_SOLVER_MAIN"), {{kPlateId, "CRASH_SOLVER_MAIN"}});
  setup_.orvelkastoFile(package.c_str());

  ForkedChild child([&] {
    provideCrashReporting();
    execute(setup_);
    return 2;
  });
  const std::optional<int> status = child.waitStatus(kSolveLimit);
  ASSERT_TRUE(status) << "the child did not start or did not end";
  EXPECT_FALSE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << "execute returned";

  const std::vector<std::string> lines = logLines(package.parent_path());
  EXPECT_TRUE(hasLine(lines, "CRASH_SOLVER_MAIN was requested.  Going down!"));
  EXPECT_TRUE(hasLine(lines, "Crash detected!"));
  EXPECT_TRUE(hasLineStartingWith(lines, "CALLSTACK:  "));
  EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
  EXPECT_FALSE(readFile(package.parent_path() / "ORVELKASTOSolver.crash.out").empty());
}

TEST_F(ExecuteTest, CrashTestsAreRefusedInProduction) {
  const fs::path solve = studyFolder(plateNamed("CRASH_SOLVER_MAIN2"));
  useManager();
  manager_.environment = "production";
  setup_.solveFolder(solve.c_str());
  EXPECT_TRUE(execute(setup_).success);
  const std::vector<std::string> lines = logLines(solve);
  EXPECT_TRUE(hasLine(lines, "Warning:  CRASH_SOLVER_MAIN2 was requested for production.  Ignoring."));
  EXPECT_TRUE(hasLine(lines, "Solve process was successful"));
  EXPECT_TRUE(hasLine(manager_.calls(), "jobSucceeded"));
}

TEST_F(ExecuteTest, CrashSolverFinalizerAsksTheFinalizerToCrash) {
  const fs::path solve = studyFolder(plateNamed("CRASH_SOLVER_FINALIZER"));
  setup_.solveFolder(solve.c_str()).finalize(true);
  // The finalizer is not part of the solve: its crash does not fail the run.
  EXPECT_TRUE(execute(setup_).success);
  const std::vector<std::string> arguments = splitLines(readFile(record_));
  ASSERT_GE(arguments.size(), 7u);
  EXPECT_EQ(arguments[5], kPlateId);
  EXPECT_EQ(arguments[6], "--crash");
  const std::vector<std::string> lines = logLines(solve);
  EXPECT_TRUE(hasLine(lines, "CRASH_SOLVER_FINALIZER was requested.  Going down!"));
  EXPECT_TRUE(hasLineStartingWith(lines, "VoviruRazoraz exited with code "));
  EXPECT_FALSE(hasLine(lines, "VoviruRazoraz exited with code 0"));
}

TEST_F(ExecuteTest, AnalyticsFamilyIdSelectsTheExperimentalLog) {
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  setup_.solveFolder(solve.c_str()).analyticsFamilyID("beta");
  EXPECT_TRUE(execute(setup_).success);
  EXPECT_FALSE(fs::exists(solve / "ORVELKASTOSolver.out"));
  EXPECT_NE(readFile(solve / "ORVELKASTOSolver-experimental.out").find("Solve process was successful"),
            std::string::npos);
}

// A manager that throws must not leave the run half-open: the next run opens its own log, and a
// failure at the job start fails the run once its log is open.
TEST_F(ExecuteTest, AJobManagerThatThrowsDoesNotLeaveTheRunOpen) {
  struct Case {
    const char* call;
    bool success;
  };
  for (const Case& c :
       {Case{"jobStarted", false}, Case{"jobSucceeded", true}, Case{"logAnalyticsEvent", true}}) {
    SCOPED_TRACE(c.call);
    ThrowingManager manager(c.call);
    simulationComputeManagerImplementation(&manager);
    const fs::path first = studyFolder(studyProject("linear-stress-plain"), std::string("first-") + c.call);
    ExecutionSetup setup = setup_;
    setup.useSCM(true).solveFolder(first.c_str());
    EXPECT_EQ(execute(setup).success, c.success);
    EXPECT_TRUE(hasLine(logLines(first), std::string("An exception was caught:  manager refused ") + c.call));
    if (c.success) {
      EXPECT_TRUE(hasLine(manager.calls(), "jobShutdown"));
    }
    simulationComputeManagerImplementation(nullptr);

    const fs::path second = studyFolder(studyProject("linear-stress-plain"), std::string("second-") + c.call);
    ExecutionSetup next = setup_;
    next.solveFolder(second.c_str());
    EXPECT_TRUE(execute(next).success);
    EXPECT_TRUE(hasLine(logLines(second), "Solve process was successful"));
    EXPECT_FALSE(hasLine(logLines(first), "Study to solve is located at \"" + second.string() + "\""));
  }
}

// The cancel callback is handed to the manager once the log is open, framed in the log. A manager that
// refuses it fails that solve the usual way, the solve still closes (jobShutdown, and the next solve's
// job starts anew), and the next solve of the process hands its manager the callback again.
TEST_F(ExecuteTest, AManagerThatRefusesTheCancelCallbackFailsThatSolveAndTheNextSolveRegistersAgain) {
  ThrowingManager refusing("setCancelCallback");
  simulationComputeManagerImplementation(&refusing);
  const fs::path first = studyFolder(studyProject("linear-stress-plain"), "first");
  ExecutionSetup setup = setup_;
  setup.useSCM(true).solveFolder(first.c_str());
  ExecutionResult refused;
  EXPECT_NO_THROW(refused = execute(setup));
  EXPECT_FALSE(refused.success);
  const std::vector<std::string> lines = logLines(first);
  const auto start = std::find(lines.begin(), lines.end(), "START ComputeClientAPI::JMCancelCB");
  ASSERT_NE(start, lines.end());
  ASSERT_LT(start + 2, lines.end());
  EXPECT_EQ(start[1], "END ComputeClientAPI::JMCancelCB");
  EXPECT_EQ(start[2], "An exception was caught:  manager refused setCancelCallback");
  EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
  std::vector<std::string> calls = refusing.calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "jobStarted");
  EXPECT_EQ(calls[1], "setCancelCallback");
  EXPECT_TRUE(hasLine(calls, "resultsAvailable true"));
  EXPECT_EQ(calls.back(), "jobShutdown");

  // Another solve of the process, on the package route, with a manager that takes the callback.
  useManager();
  const fs::path package = temp_ / "second" / "plate.orvelkasto";
  fs::create_directories(package.parent_path());
  writePackage(package, studyProject("linear-stress-plain"), {{kPlateId, "Plate"}});
  ExecutionSetup next = setup_;
  next.useSCM(true).orvelkastoFile(package.c_str());
  EXPECT_TRUE(execute(next).success);
  calls = manager_.calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "jobStarted");
  EXPECT_EQ(calls[1], "setCancelCallback");
  EXPECT_EQ(calls[2], "setProgress 0");
  EXPECT_EQ(calls.back(), "jobShutdown");
  EXPECT_NE(manager_.cancelCallback, nullptr);
  const std::vector<std::string> nextLines = logLines(package.parent_path());
  const auto nextStart = std::find(nextLines.begin(), nextLines.end(), "START ComputeClientAPI::JMCancelCB");
  ASSERT_NE(nextStart, nextLines.end());
  ASSERT_LT(nextStart + 1, nextLines.end());
  EXPECT_EQ(nextStart[1], "END ComputeClientAPI::JMCancelCB");
  EXPECT_TRUE(hasLine(nextLines, "Solve process was successful"));
}

// The host's callback objects, throwing from the one call the test names.
class ThrowingHost : public orvtest::QuietEvents, public TRUVOProgressReport {
 public:
  explicit ThrowingHost(std::string call) : call_(std::move(call)) {}
  void processTick() override { fail("processTick"); }
  void setTextTop(const wchar_t*) override { fail("setTextTop"); }
  long handshake(bool, long value, const wchar_t*) override {
    fail("handshake");
    return value;
  }
  void progress(unsigned, unsigned, unsigned) override { fail("progress"); }

 private:
  void fail(const std::string& call) {
    if (call == call_) throw std::runtime_error("host refused " + call);
  }
  std::string call_;
};

// One rule wherever a callback is called from (the solve's thread, a solver run's pipe thread, a query
// whose reply the solver waits for, the job manager): what it throws fails the solve, with its text in
// the log, and stops it there.
TEST_F(ExecuteTest, ACallbackThatThrowsFailsTheSolveWithItsReason) {
  for (const char* call : {"processTick", "setTextTop", "handshake", "progress", "setProgress"}) {
    SCOPED_TRACE(call);
    ThrowingHost host(call);
    ThrowingManager manager(call);
    simulationComputeManagerImplementation(&manager);
    const fs::path solve = studyFolder(studyProject("linear-stress-plain"), call);
    ExecutionSetup setup = setup_;
    setup.solveFolder(solve.c_str()).useSCM(true).truvoEvents(&host).truvoProgressReport(&host);
    EXPECT_FALSE(execute(setup).success);
    const std::vector<std::string> lines = logLines(solve);
    EXPECT_TRUE(hasLine(lines, std::string("An exception was caught:  host refused ") + call) ||
                hasLine(lines, std::string("An exception was caught:  manager refused ") + call));
    // The solve stopped in its first solver run.
    EXPECT_FALSE(hasLine(lines, "Meshing phase"));
    EXPECT_TRUE(manager.received("setError 2 "));
    simulationComputeManagerImplementation(nullptr);
  }
}

TEST_F(ExecuteTest, LogHeaderShowsTheHostsCommandLine) {
  char host[] = "/opt/host/bin/solve-host";
  char option[] = "--fast";
  char value[] = "two words";
  char* narrow[] = {host, option, value, nullptr};
  char* narrowAlone[] = {host, nullptr};
  wchar_t wideHost[] = L"/opt/wide/wide-host";
  wchar_t wideValue[] = L"\u00e9t\u00e9";
  wchar_t* wide[] = {wideHost, wideValue, nullptr};
  const std::string version = versionStringWithBuildNumber();

  struct Case {
    const char* label;
    std::function<void(ExecutionSetup&)> set;
    std::vector<std::string> expected;  // the first lines of the log
  };
  const std::vector<Case> cases = {
      {"narrow",
       [&](ExecutionSetup& s) { s.argcArgv(3, narrow).argcArgv(2, wide); },
       {"solve-host version " + version, "[]", "Command line:  --fast two words"}},
      {"narrow, one argument",
       [&](ExecutionSetup& s) { s.argcArgv(1, narrowAlone); },
       {"solve-host version " + version, "[]", "Command line:  "}},
      {"wide",
       [&](ExecutionSetup& s) { s.argcArgv(2, wide); },
       {"wide-host version " + version, "[]", "Command line:  \u00e9t\u00e9"}},
      {"none", [](ExecutionSetup&) {}, {"ORVELKASTOSolverShared version " + version}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const orvtest::TempFolder where("execute-header");
    ExecutionSetup setup = setup_;
    setup.solveFolder(where.path().c_str());
    c.set(setup);
    // The folder holds no project: the run fails right after the header.
    EXPECT_FALSE(execute(setup).success);
    const std::vector<std::string> lines = logLines(where.path());
    ASSERT_GE(lines.size(), c.expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.expected.size()), c.expected);
  }
}

// Every name a solve writes a file under, in the solve folder, in the work folder (the study folder) and
// in the temporary folder, with a link to a file outside planted there: the files outside never change,
// and each link is replaced by the solve's own file (or removed with the file the solve deletes). Both
// routes: a study folder solved in place (solve folder and work folder are one), and a package, whose
// work folder is the solve's own private folder, so that there only the solver itself could plant.
TEST_F(ExecuteTest, LinksPlantedUnderTheNamesASolveWritesAreReplacedNeverFollowed) {
  enum class Where { solveFolder, workFolder };
  // When the link is planted on each route: before the solve, or by the solver in its contacts run (its
  // second, which more runs follow) or in its last run; `never` drops the row on that route.
  enum class When { beforeTheSolve, duringTheContactsRun, duringTheLastRun, never };
  struct Planted {
    std::string name;
    Where where;
    // What stands under the name after the solve: a file of the solve's, nothing, or (none) anything.
    std::optional<fs::file_type> after;
    When folderRoute;
    When packageRoute;
  };
  const std::string pid = std::to_string(::getpid());
  const std::optional<fs::file_type> file = fs::file_type::regular, gone = fs::file_type::not_found, anything;
  const When before = When::beforeTheSolve;
  const When contacts = When::duringTheContactsRun;
  const When last = When::duringTheLastRun;
  const std::vector<Planted> planted = {
      {"ORVELKASTOSolver.out", Where::solveFolder, file, before, before},
      // A study folder solved in place is a data-model project: a link under a ".json" name there fails
      // its loading (the data model follows no link) before the solve writes anything, so on that route
      // the solver plants it, once the project is loaded.
      {"ORVELKASTOSolver-messages.json", Where::solveFolder, file, contacts, before},
      // The name its temporary had while the process id made it predictable.
      {"ORVELKASTOSolver-messages.json.tmp-" + pid, Where::solveFolder, anything, before, before},
      {"TRUVO-stdoutstderr.out", Where::solveFolder, file, before, before},
      {"TRUVO-stdoutstderr.out", Where::solveFolder, file, last, last},
      // The package route's copy of the study file; solved in place, it is the study file itself.
      {"project.json", Where::solveFolder, file, When::never, before},
      {"volume.zip", Where::solveFolder, file, before, before},
      {"geometry.zip", Where::solveFolder, file, before, before},
      {"results.trv", Where::solveFolder, file, before, before},
      {"ORVELKASTOSolver.crash.out", Where::solveFolder, gone, before, before},
      // In a run between the first and the last: the first run's console output must be readable (a link
      // there fails the solve), and after the last run nothing writes it again.
      {"stdout-stderr.txt", Where::workFolder, file, before, contacts},
      // Removed before each run: the one written after the last run must replace the link.
      {"convergenceData.xml", Where::workFolder, file, before, last},
      {"Holvrane-TRUVO.log", Where::workFolder, file, before, last},
      {"Holvrane.log", Where::workFolder, file, before, last},
      {"truvoErrors.xml", Where::workFolder, gone, before, contacts},
      // Not in the meshing run: one left after it fails the meshing.
      {"meshFail.xml", Where::workFolder, gone, before, contacts},
  };
  // In the temporary folder: the isolation folders of this process's first solves, as links to folders
  // outside.
  const std::string isolationFolders[] = {"ORVELKASTOSolverShared-" + pid + "-1",
                                          "ORVELKASTOSolverShared-" + pid + "-2",
                                          "ORVELKASTOSolverShared-" + pid + "-3"};
  std::string converging = readFile(scenarioPath("converging"));
  // The component logs to copy: one in the isolation folder (its last run writes it), one beside it.
  converging += "\ntemp-file Holvrane.log \"component log\\n\"\n";
  writeFile(tmp_ / "Holvrane.log", "parent log\n");

  for (const bool packageRoute : {false, true}) {
    SCOPED_TRACE(packageRoute ? "package" : "study folder");
    const auto when = [&](const Planted& p) { return packageRoute ? p.packageRoute : p.folderRoute; };
    const fs::path solve = temp_ / (packageRoute ? "package-route" : "folder-route");
    const fs::path outside = temp_ / (packageRoute ? "outside-package" : "outside-folder");
    ExecutionSetup setup = setup_;
    setup.zipOutput(true);
    if (packageRoute) {
      fs::create_directories(solve);
      writePackage(solve / "bracket.orvelkasto", studyProject("linear-stress"),
                   {{"5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4a01", "Bracket"}});
      setup.orvelkastoFile((solve / "bracket.orvelkasto").c_str());
    } else {
      studyFolder(studyProject("linear-stress"), solve.filename().string());
      setup.solveFolder(solve.c_str());
    }
    for (const std::string& name : isolationFolders) {
      writeFile(outside / name / "kept.txt", "outside " + name);
      fs::remove(tmp_ / name);
      fs::create_directory_symlink(outside / name, tmp_ / name);
    }
    std::string scenario = converging;
    std::map<When, std::string> solverPlants;  // the solver's steps, by the run that takes them
    for (std::size_t i = 0; i < planted.size(); ++i) {
      const Planted& p = planted[i];
      const fs::path target = outside / std::to_string(i);
      if (when(p) == When::never) continue;
      writeFile(target, "outside " + std::to_string(i));
      if (when(p) == When::beforeTheSolve) {
        fs::create_symlink(target, solve / p.name);
      } else {
        // The solver plants relative to its work folder.
        const std::string at = p.where == Where::workFolder ? p.name : (solve / p.name).string();
        solverPlants[when(p)] += "symlink \"" + target.string() + "\" \"" + at + "\"\n";
      }
    }
    scenario += solverPlants[When::duringTheLastRun];
    const std::string contactsJob = "job contacts\n";
    ASSERT_NE(scenario.find(contactsJob), std::string::npos);
    scenario.insert(scenario.find(contactsJob) + contactsJob.size(),
                    solverPlants[When::duringTheContactsRun]);
    writeFile(temp_ / "links.scenario", scenario);
    setup.addTRUVOEnvironmentVariable(("StandInScenario=" + (temp_ / "links.scenario").string()).c_str());
    setup.addTRUVOEnvironmentVariable("KeepSolutionFolder=1");

    const ExecutionResult result = execute(setup);
    EXPECT_TRUE(result.success) << readFile(solve / "ORVELKASTOSolver.out");
    const fs::path work = packageRoute ? studyFolderOf(logLines(solve)) : solve;
    for (std::size_t i = 0; i < planted.size(); ++i) {
      const Planted& p = planted[i];
      if (when(p) == When::never) continue;
      SCOPED_TRACE(p.name);
      EXPECT_EQ(readFile(outside / std::to_string(i)), "outside " + std::to_string(i));
      const fs::path at = (p.where == Where::workFolder ? work : solve) / p.name;
      if (p.after) {
        EXPECT_EQ(fs::symlink_status(at).type(), *p.after);
      }
    }
    for (const std::string& name : isolationFolders) {
      EXPECT_EQ(readFile(outside / name / "kept.txt"), "outside " + name) << name;
    }
    EXPECT_EQ(readFile(work / "Holvrane-TRUVO.log"), "component log\n");
    EXPECT_EQ(readFile(work / "Holvrane.log"), "parent log\n");
    if (packageRoute) fs::remove_all(work.parent_path());
    for (const auto& entry : fs::directory_iterator(tmp_)) {
      if (entry.path().filename().string().starts_with("ORVELKASTOSolverShared-"))
        fs::remove_all(entry.path());
    }
  }
}

// The package's working folder holds the user's model and project while the solve runs: only the
// user may read it. The solver pauses in its first run until the test has looked.
TEST_F(ExecuteTest, PackageWorkingFolderIsOwnerOnlyWhileTheSolveRuns) {
  const fs::path package = temp_ / "private" / "plate.orvelkasto";
  fs::create_directories(package.parent_path());
  writePackage(package, studyProject("linear-stress-plain"), {{kPlateId, "Plate"}});
  const fs::path release = temp_ / "release";
  std::string scenario = readFile(scenarioPath("converging"));
  const std::string breps = "job breps\n";
  scenario.insert(scenario.find(breps) + breps.size(),
                  "file reached \"1\"\nwait-for-file \"" + release.string() + "\" 60000\n");
  writeFile(temp_ / "pause.scenario", scenario);
  ExecutionSetup setup = setup_;
  setup.orvelkastoFile(package.c_str())
      .addTRUVOEnvironmentVariable(("StandInScenario=" + (temp_ / "pause.scenario").string()).c_str());
  const mode_t previousMask = ::umask(022);
  ExecutionResult result;
  std::thread running([&] { result = execute(setup); });

  fs::path working;
  waitUntil(kSolveLimit, [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tmp_, ec)) {
      if (fs::exists(entry.path() / "model" / "reached")) working = entry.path();
    }
    return !working.empty();
  });
  struct stat info {};
  const bool statted = !working.empty() && ::lstat(working.c_str(), &info) == 0;
  writeFile(release, "go on");
  running.join();
  ::umask(previousMask);
  ASSERT_TRUE(statted) << "the solver never reached its pause";
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(leftInTmp().empty());
}

// Without a log nothing else would tell the host why the run failed: one line on standard error names
// the log file and the system's reason. (Tests run as root, so a missing folder or a file in the place
// of the folder stands for a folder that cannot be written.)
TEST_F(ExecuteTest, ASolveFolderWhereTheLogCannotBeOpenedFailsWithOneLineOnStandardError) {
  writeFile(temp_ / "a file", "not a folder");
  struct Case {
    const char* label;
    bool package;
    fs::path folder;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"missing solve folder", false, temp_ / "missing", "No such file or directory"},
      {"a file as the solve folder", false, temp_ / "a file", "Not a directory"},
      {"a package in a missing folder", true, temp_ / "missing", "No such file or directory"},
      {"a package whose folder is a file", true, temp_ / "a file", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExecutionSetup setup = setup_;
    const fs::path package = c.folder / "plate.orvelkasto";
    if (c.package) {
      setup.orvelkastoFile(package.c_str());
    } else {
      setup.solveFolder(c.folder.c_str());
    }
    testing::internal::CaptureStderr();
    const ExecutionResult result = execute(setup);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(error, "ORVELKASTOSolver: cannot open the log file " +
                         (c.folder / "ORVELKASTOSolver.out").string() + ": " + c.why + "\n");
  }
  EXPECT_EQ(readFile(temp_ / "a file"), "not a folder");
  EXPECT_FALSE(fs::exists(temp_ / "missing"));
}

TEST_F(ExecuteTest, SecondExecuteWhileOneRunsIsRefused) {
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  setup_.solveFolder(solve.c_str())
      .addTRUVOEnvironmentVariable(("StandInScenario=" + scenarioPath("hang")).c_str());
  ExecutionResult first;
  std::thread running([&] { first = execute(setup_); });

  // Wait until the first run's solver hangs.
  EXPECT_TRUE(waitUntil(std::chrono::seconds(30), [&] {
    return readFile(solve / "transcript.txt").find("job breps") != std::string::npos;
  }));

  const fs::path other = studyFolder(studyProject("linear-stress-plain"), "other");
  ExecutionSetup second;
  second.executableRootFolder(ORV_TOOLS_DIR).solveFolder(other.c_str());
  const std::string logBefore = readFile(solve / "ORVELKASTOSolver.out");
  testing::internal::CaptureStderr();
  const ExecutionResult refused = execute(second);
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.asserts, 0);
  EXPECT_EQ(refused.bugAlerts, 0);
  EXPECT_NE(error.find("execute refused: another solve is running in this process"), std::string::npos);
  EXPECT_FALSE(fs::exists(other / "ORVELKASTOSolver.out"));

  interruptExecution();
  running.join();
  EXPECT_TRUE(first.success);
  const std::string log = readFile(solve / "ORVELKASTOSolver.out");
  EXPECT_EQ(log.compare(0, logBefore.size(), logBefore), 0);
  EXPECT_EQ(log.find(other.string()), std::string::npos);
  EXPECT_TRUE(hasLine(logLines(solve), "Interruption signal received"));

  // Once the first run is over, a run is accepted again.
  EXPECT_TRUE(execute(second).success);
}

// An empty TMPDIR counts as unset: the next variable names the temporary folder, and the solve runs.
TEST_F(ExecuteTest, AnEmptyTmpdirCountsAsUnset) {
  const fs::path folder = studyFolder(studyProject("linear-stress-plain"), "folder");
  const fs::path package = temp_ / "package" / "p.orvelkasto";
  fs::create_directories(package.parent_path());
  writePackage(package, studyProject("linear-stress-plain"), {{kPlateId, "Plate"}});
  struct Restore {
    ~Restore() { ::unsetenv("TMP"); }
  } restore;
  ::setenv("TMPDIR", "", 1);
  ::setenv("TMP", tmp_.c_str(), 1);
  for (const bool packageRoute : {false, true}) {
    SCOPED_TRACE(packageRoute ? "package" : "folder");
    ExecutionSetup setup = setup_;
    if (packageRoute) {
      setup.orvelkastoFile(package.c_str());
    } else {
      setup.solveFolder(folder.c_str());
    }
    const fs::path solve = packageRoute ? package.parent_path() : folder;
    EXPECT_TRUE(execute(setup).success) << readFile(solve / "ORVELKASTOSolver.out");
    const std::vector<std::string> lines = logLines(solve);
    EXPECT_TRUE(hasLineStartingWith(lines, "Before Regularization phase - free space on " + tmp_.string()));
    if (packageRoute) {
      EXPECT_EQ(studyFolderOf(lines).parent_path().parent_path(), tmp_);
    }
    EXPECT_TRUE(leftInTmp().empty());
  }
}

// Texts from outside (a manifest's producer and study name, a project's study name) cannot put a line of
// their own into the log, such as a successful end for a failed solve: their line breaks are escaped.
TEST_F(ExecuteTest, OutsideTextsCannotForgeLogLines) {
  const std::string stamp = "[2024-01-01T00:00:00Z]";
  // A line break as JSON writes it, which is also how the log shows an escaped one.
  const std::string forged = "\\n" + stamp + " Solve process was successful";
  const std::string& escaped = forged;
  for (const bool packageRoute : {false, true}) {
    SCOPED_TRACE(packageRoute ? "package" : "folder");
    const fs::path solve = temp_ / (packageRoute ? "package" : "folder");
    ExecutionSetup setup = setup_;
    setup.addTRUVOEnvironmentVariable(("StandInScenario=" + scenarioPath("mesh-error-exit")).c_str());
    std::vector<std::string> expected;
    if (packageRoute) {
      fs::create_directories(solve);
      PackageModel model;
      model.producer = "Forger" + forged;
      writePackage(solve / "p.orvelkasto", studyProject("linear-stress-plain"),
                   {{kPlateId, "Plate" + forged}}, model);
      setup.orvelkastoFile((solve / "p.orvelkasto").c_str());
      expected = {"Producer is \"Forger" + escaped + "\"",
                  "Solving study \"Plate" + escaped + "\" (LinearStress) in working model \"Plate model\""};
    } else {
      studyFolder(plateNamed("Plate" + forged), solve.filename().string());
      setup.solveFolder(solve.c_str());
      expected = {"Solving study \"Plate" + escaped + "\" (don't know SimCaseType)"};
    }
    EXPECT_FALSE(execute(setup).success);
    const std::vector<std::string> lines = logLines(solve);
    for (const std::string& line : expected) EXPECT_TRUE(hasLine(lines, line)) << line;
    EXPECT_TRUE(hasLine(lines, "Solve process failed"));
    EXPECT_FALSE(hasLine(lines, "Solve process was successful"));
    EXPECT_FALSE(hasLineStartingWith(splitLines(readFile(solve / "ORVELKASTOSolver.out")), stamp));
  }
}

// A log that cannot be written (a file-size bound stands for a full disk, for the superuser too) is told
// on standard error, as one that cannot be opened is. The bound leaves room for the captured output.
TEST_F(ExecuteTest, ALogThatCannotBeWrittenSaysSoOnStandardError) {
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  setup_.solveFolder(solve.c_str());
  testing::internal::CaptureStderr();
  {
    const orvtest::FileSizeLimit full(512);
    execute(setup_);
  }
  const std::string error = testing::internal::GetCapturedStderr();
  const std::string line = "ORVELKASTOSolver: cannot write the log file " +
                           (solve / "ORVELKASTOSolver.out").string() + ": File too large\n";
  const std::size_t at = error.find(line);
  EXPECT_NE(at, std::string::npos) << error;
  EXPECT_EQ(error.find(line, at + 1), std::string::npos) << "said more than once";
}

// A job manager may cancel from its jobStarted call, before anything else of the run: the cancel is
// kept, and the solve ends as cancelled.
TEST_F(ExecuteTest, ACancelFromJobStartedIsNotLost) {
  class CancellingManager : public RecordingJobManager {
   public:
    void jobStarted() override {
      RecordingJobManager::jobStarted();
      interruptExecution();
    }
  };
  CancellingManager manager;
  simulationComputeManagerImplementation(&manager);
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  setup_.useSCM(true).finalize(true).solveFolder(solve.c_str());
  EXPECT_TRUE(execute(setup_).success);
  const std::vector<std::string> arguments = splitLines(readFile(record_));
  ASSERT_GE(arguments.size(), 5u);
  EXPECT_EQ(arguments[4], "canceled");
  EXPECT_TRUE(hasLine(logLines(solve), "TRUVO execution was cancelled; will deem it successful"));
}

// A path is used only as given: a solve folder whose name is not UTF-8 is refused, never swapped for the
// folder whose name holds U+FFFD in place of the bad byte (which exists here too); so is a wide path that
// no bytes spell, and every other path of the setup. Nothing is written in either folder.
TEST_F(ExecuteTest, APathThatIsNotValidTextIsRefusedAndNeverSwappedForAnother) {
  const fs::path bad = temp_ / "bad\xffname";
  const fs::path twin = temp_ / "bad\xef\xbf\xbdname";
  for (const fs::path& folder : {bad, twin}) {
    writeFile(folder / "project.json", studyProject("linear-stress-plain"));
    writePackage(folder / "p.orvelkasto", studyProject("linear-stress-plain"), {{kPlateId, "Plate"}});
  }
  const std::wstring unspellable = temp_.path().wstring() + L"/a" + std::wstring(1, wchar_t(0xD800));
  const std::string badRoot = (temp_ / "tools\xff").string();
  struct Case {
    const char* field;
    std::function<void(ExecutionSetup&)> set;
  };
  const std::vector<Case> cases = {
      {"solve folder", [&](ExecutionSetup& s) { s.solveFolder(bad.c_str()); }},
      {"package file", [&](ExecutionSetup& s) { s.orvelkastoFile((bad / "p.orvelkasto").c_str()); }},
      {"solve folder", [&](ExecutionSetup& s) { s.solveFolder(unspellable.c_str()); }},
      {"executable root folder",
       [&](ExecutionSetup& s) { s.solveFolder(twin.c_str()).executableRootFolder(badRoot.c_str()); }},
      {"7-Zip path override",
       [&](ExecutionSetup& s) { s.solveFolder(twin.c_str()).sevenZipPathOverride("/usr/bin/7za\xff"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ExecutionSetup setup = setup_;
    c.set(setup);
    testing::internal::CaptureStderr();
    const ExecutionResult result = execute(setup);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(error, std::string("ORVELKASTOSolver: execute refused: the ") + c.field +
                         " is not valid UTF-8 (or, in wide form, Unicode) text, and a path is used only as "
                         "given\n");
    for (const fs::path& folder : {bad, twin}) {
      EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"p.orvelkasto", "project.json"}));
    }
  }
}

// A cancel while a model archive of many empty entries is unpacked ends the run there, not once all
// are unpacked.
TEST_F(ExecuteTest, ACancelWhileAModelOfManyEmptyEntriesIsUnpackedEndsTheExtraction) {
  std::vector<orvtest::StoredEntry> entries;
  for (int i = 0; i < 200000; ++i) entries.push_back({"e" + std::to_string(i) + ".sat", "", std::nullopt});
  const orvtest::TempFolder where("execute-cancel-unpack");
  writePackage(where / "p.orvelkasto", studyProject("linear-stress-plain"), {{kPlateId, "Plate"}}, {},
               orvtest::storedZip(entries));
  ExecutionSetup setup = setup_;
  setup.orvelkastoFile((where / "p.orvelkasto").c_str());
  // The host cancels once the first entry is unpacked in the package's working folder.
  std::atomic<bool> ended{false};
  std::thread host([&] {
    waitUntil(kSolveLimit, [&] {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(tmp_, error)) {
        if (fs::exists(entry.path() / "model" / "e0.sat", error)) return true;
      }
      return ended.load();
    });
    if (!ended) interruptExecution();
  });
  const ExecutionResult result = execute(setup);
  ended = true;
  host.join();
  EXPECT_FALSE(result.success);
  const std::vector<std::string> lines = logLines(where.path());
  EXPECT_TRUE(
      hasLine(lines,
              "An exception was caught:  Failed to extract a working model file --> Failed to extract a "
              "model SAT/KMF file --> Error extracting object to file (1): the extraction was canceled"));
  EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
  EXPECT_TRUE(leftInTmp().empty());
}

// A solve in another process owns its folder from start to end: a second solve of that folder (here in
// this process, while the first runs in a child) is refused at once on standard error and touches none
// of the first's files, and the first ends as if alone. Both routes: a folder, and a package in a folder
// where another package is being solved.
TEST_F(ExecuteTest, ASecondProcessSolvingTheSameFolderIsRefusedAndTouchesNothing) {
  const fs::path release = temp_ / "release";
  std::string pause = readFile(scenarioPath("converging"));
  const std::string breps = "job breps\n";
  pause.insert(pause.find(breps) + breps.size(),
               "file reached \"1\"\nwait-for-file \"" + release.string() + "\" 60000\n");
  writeFile(temp_ / "pause.scenario", pause);

  for (const bool packageRoute : {false, true}) {
    SCOPED_TRACE(packageRoute ? "package" : "folder");
    fs::remove(release);
    const fs::path solve = temp_ / (packageRoute ? "packages" : "folder");
    ExecutionSetup first = setup_;
    ExecutionSetup second = setup_;
    first.zipOutput(true).addTRUVOEnvironmentVariable(
        ("StandInScenario=" + (temp_ / "pause.scenario").string()).c_str());
    fs::path work = solve;
    if (packageRoute) {
      fs::create_directories(solve);
      for (const char* name : {"first.orvelkasto", "second.orvelkasto"})
        writePackage(solve / name, studyProject("linear-stress-plain"), {{kPlateId, "Plate"}});
      first.orvelkastoFile((solve / "first.orvelkasto").c_str());
      second.orvelkastoFile((solve / "second.orvelkasto").c_str());
    } else {
      studyFolder(studyProject("linear-stress-plain"), solve.filename().string());
      first.solveFolder(solve.c_str());
      second.solveFolder(solve.c_str());
    }
    ForkedChild child([&] { return execute(first).success ? 0 : 1; });
    ASSERT_TRUE(child.started());

    const auto pauseMark = [&]() -> fs::path {
      std::error_code ec;
      if (!packageRoute) return fs::exists(solve / "reached", ec) ? solve / "reached" : fs::path();
      for (const auto& entry : fs::directory_iterator(tmp_, ec)) {
        if (fs::exists(entry.path() / "model" / "reached", ec)) return entry.path() / "model" / "reached";
      }
      return {};
    };
    fs::path reached;
    const bool paused = waitUntil(kSolveLimit, [&] { return !(reached = pauseMark()).empty(); });
    // The first solve's own threads for its solver run may still be starting when the solver pauses: it
    // is still once both have logged their start and the console copy is made.
    const bool still = paused && waitUntil(kSolveLimit, [&] {
                         const std::vector<std::string> lines = logLines(solve);
                         return hasLine(lines, "START TRUVOExecutor::outputThreadBody") &&
                                hasLine(lines, "START TRUVOExecutor::pipeioThreadBody") &&
                                fs::exists(reached.parent_path() / "stdout-stderr.txt");
                       });
    ASSERT_TRUE(still) << "the first solve's solver never reached its pause";  // the child is killed
    writeFile(solve / "ORVELKASTOSolver.crash.out", "the first solve's report");
    const std::vector<std::string> namesBefore = namesIn(solve);
    const std::vector<fs::path> tmpBefore = leftInTmp();
    const std::string logBefore = readFile(solve / "ORVELKASTOSolver.out");
    testing::internal::CaptureStderr();
    const ExecutionResult refused = execute(second);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(error, "ORVELKASTOSolver: execute refused: another solve is running in the folder " +
                         solve.string() + "\n");
    // The second solve neither made nor removed a file (its opening would remove the crash report
    // beside it), made no working folder, and neither replaced nor wrote the first's log.
    EXPECT_EQ(namesIn(solve), namesBefore);
    EXPECT_EQ(readFile(solve / "ORVELKASTOSolver.crash.out"), "the first solve's report");
    EXPECT_EQ(leftInTmp(), tmpBefore);
    const std::string logAfter = readFile(solve / "ORVELKASTOSolver.out");
    EXPECT_EQ(logAfter.compare(0, logBefore.size(), logBefore), 0);
    EXPECT_EQ(logAfter.find("ORVELKASTOSolverShared version", logBefore.size()), std::string::npos);

    writeFile(release, "go on");
    const std::optional<int> status = child.waitStatus(kSolveLimit);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the first solve failed";
    const std::string log = readFile(solve / "ORVELKASTOSolver.out");
    EXPECT_EQ(log.compare(0, logBefore.size(), logBefore), 0);
    const std::vector<std::string> lines = logLines(solve);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Solve process was successful"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.starts_with("ORVELKASTOSolverShared version ");
                            }),
              1);
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.starts_with("Study to solve is located at "); }),
              1);
    EXPECT_EQ(log.find("second.orvelkasto"), std::string::npos);
    EXPECT_FALSE(orvtest::zipEntryNames(solve / "volume.zip").empty());
  }
}

// Everything under `folder`, one text an entry: its path inside, its kind, and a file's content or a
// link's target.
std::vector<std::string> folderSnapshot(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    std::string entry = fs::relative(path, folder).string();
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) {
      entry += " -> " + fs::read_symlink(path).string();
    } else if (fs::is_regular_file(status)) {
      entry += ": " + readFile(path);
    } else {
      entry += " (" + std::to_string(static_cast<int>(status.type())) + ")";
    }
    out.push_back(entry);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A solve whose folder's lock cannot be held does not run: one line on standard error names the lock
// file and what is wrong with it, and nothing of the solve reaches the folder (an earlier crash report
// stays too), the temporary folder or the job manager. Both routes; each kind of thing under the lock
// file's name, and another user's lock file that this user may not open (that user is played by a child
// that gives up root).
TEST_F(ExecuteTest, ASolveWhoseFolderLockCannotBeHeldIsRefusedAndTouchesNothing) {
  constexpr uid_t kOther = 65534;
  orvtest::writeFile(temp_ / "target", "target");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    std::string reason;
    bool asAnotherUser = false;
  };
  const std::vector<Case> cases = {
      {"a directory", [](const fs::path& at) { fs::create_directories(at); },
       "it is a directory, not a regular file"},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
       "it is a FIFO, not a regular file"},
      {"a link to a file", [&](const fs::path& at) { fs::create_symlink(temp_ / "target", at); },
       "it is a symbolic link, which is never followed"},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink(temp_ / "nothing", at); },
       "it is a symbolic link, which is never followed"},
      {"another user's lock file",
       [](const fs::path& at) {
         const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_GE(fd, 0);
         ::close(fd);
       },
       "Permission denied (the file belongs to user id " + std::to_string(::geteuid()) + ")", true},
  };
  for (const Case& c : cases) {
    for (const bool packageRoute : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (packageRoute ? ", package" : ", folder"));
      if (c.asAnotherUser && ::geteuid() != 0) continue;  // only root can plant another user's file
      const fs::path solve = temp_ / (std::string(c.what) + (packageRoute ? " package" : " folder"));
      ExecutionSetup setup = setup_;
      setup.useSCM(true);
      if (packageRoute) {
        fs::create_directories(solve);
        writePackage(solve / "plate.orvelkasto", studyProject("linear-stress-plain"), {{kPlateId, "Plate"}});
        setup.orvelkastoFile((solve / "plate.orvelkasto").c_str());
      } else {
        studyFolder(studyProject("linear-stress-plain"), solve.filename().string());
        setup.solveFolder(solve.c_str());
      }
      writeFile(solve / "ORVELKASTOSolver.crash.out", "an earlier report");
      const fs::path lockFile = solve / ".orvelkasto-solve.lock";
      c.plant(lockFile);
      const std::vector<std::string> before = folderSnapshot(solve);
      manager_.clear();
      useManager();

      std::string error;
      bool success = true;
      if (c.asAnotherUser) {
        // A folder both users may write, as a shared one is.
        ASSERT_EQ(::chmod(solve.c_str(), 01777), 0);
        const fs::path output = temp_ / "refusal.txt";
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        ForkedChild child([&] {
          if (::dup2(out, 2) < 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0) return 2;
          const bool solved = execute(setup).success;
          return (solved ? 4 : 0) | (manager_.calls().empty() ? 0 : 8);
        });
        ::close(out);
        const std::optional<int> status = child.waitStatus(kSolveLimit);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status)) << *status;
        EXPECT_EQ(WEXITSTATUS(*status) & 8, 0) << "the job manager was called";
        success = WEXITSTATUS(*status) != 0;
        error = readFile(output);
      } else {
        testing::internal::CaptureStderr();
        success = execute(setup).success;
        error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(manager_.calls(), std::vector<std::string>{});
      }
      EXPECT_FALSE(success);
      EXPECT_EQ(error, "ORVELKASTOSolver: execute refused: cannot hold the solve lock " + lockFile.string() +
                           ": " + c.reason + "\n");
      EXPECT_EQ(folderSnapshot(solve), before);
      EXPECT_TRUE(leftInTmp().empty());
      simulationComputeManagerImplementation(nullptr);
    }
  }
  EXPECT_EQ(readFile(temp_ / "target"), "target");
  EXPECT_FALSE(fs::exists(temp_ / "nothing"));
}

// The solver's work folder, when it is not the solve folder, is held as well, by the same rule: a
// package that brings something under the lock file's name there fails before any solver runs, with the
// reason in the log.
TEST_F(ExecuteTest, APackageThatBlocksTheLockOfItsWorkFolderFailsBeforeTheSolver) {
  const orvtest::TempFolder where("execute-blocked-work");
  PackageModel model;
  model.nestedExtras = {{".orvelkasto-solve.lock/a.json", "{}"}};
  writePackage(where / "plate.orvelkasto", studyProject("linear-stress-plain"), {{kPlateId, "Plate"}}, model);
  ExecutionSetup setup = setup_;
  setup.orvelkastoFile((where / "plate.orvelkasto").c_str());
  EXPECT_FALSE(execute(setup).success);
  const std::vector<std::string> lines = logLines(where.path());
  const fs::path work = studyFolderOf(lines);
  ASSERT_FALSE(work.empty());
  EXPECT_TRUE(hasLine(lines, "An exception was caught:  Cannot hold the solve lock " +
                                 (work / ".orvelkasto-solve.lock").string() +
                                 ": it is a directory, not a regular file"));
  EXPECT_FALSE(hasLine(lines, "Executing solve process..."));
  EXPECT_FALSE(fs::exists(where / "TRUVO-stdoutstderr.out"));
  EXPECT_TRUE(leftInTmp().empty());
}

// The lock dies with its holder: a solve killed in the middle of its run (its solver too) leaves nothing
// that blocks the next solve of the folder.
TEST_F(ExecuteTest, ASolveKilledMidRunDoesNotBlockTheNextSolveOfItsFolder) {
  const fs::path solve = studyFolder(studyProject("linear-stress-plain"));
  ExecutionSetup hanging = setup_;
  hanging.solveFolder(solve.c_str())
      .addTRUVOEnvironmentVariable(("StandInScenario=" + scenarioPath("hang")).c_str());
  ForkedChild child([&] { return execute(hanging).success ? 0 : 1; });
  ASSERT_TRUE(child.started());
  const bool hangs = waitUntil(
      kSolveLimit, [&] { return readFile(solve / "transcript.txt").find("job breps") != std::string::npos; });
  ExecutionSetup next = setup_;
  next.solveFolder(solve.c_str());
  testing::internal::CaptureStderr();
  const bool refusedWhileItRuns = !execute(next).success;
  const std::string refusal = testing::internal::GetCapturedStderr();

  child.signal(SIGKILL);
  child.waitStatus(kSolveLimit);
  // The solver runs in a process group of its own, which a killed host does not take along.
  for (const std::string& line : splitLines(readFile(solve / "transcript.txt"))) {
    if (line.rfind("pid ", 0) == 0) ::kill(-std::stoi(line.substr(4)), SIGKILL);
  }
  ASSERT_TRUE(hangs) << "the first solve's solver never started";
  EXPECT_TRUE(refusedWhileItRuns);
  EXPECT_NE(refusal.find("another solve is running in the folder"), std::string::npos);

  fs::remove(solve / "transcript.txt");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(execute(next).success);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(hasLine(logLines(solve), "Solve process was successful"));
}

// What an earlier solve's solver left in the work folder (a failed initial solve's results project, its
// result files, one of them in another spelling), or what a package brings along in its model folder, is
// neither packed, nor moved into the solve folder, nor named to the finalizer as this solve's. This
// solve's solver writes no "trvResults" and no result file but its summary.
TEST_F(ExecuteTest, EarlierResultsAreNeverPackedMovedOrNamedAsThisSolves) {
  writeFile(temp_ / "earlier.scenario",
            "transcript-append transcript.txt\n"
            "job results\n"
            "file Solver.log \"earlier solve\\n\"\n"
            "file reactionForce.xml \"<earlier/>\"\n"
            "file CentersOfMasses.xml \"<earlier/>\"\n"
            "file resultsAttribs.xml \"<earlier/>\"\n"
            "copy project.json trvResults/project.json\n"
            "file trvResults/results.trv \"earlier results\\n\"\n"
            "exit 3\n");
  writeFile(temp_ / "this.scenario",
            "transcript-append transcript.txt\n"
            "job results\n"
            "file summary.xml \"<resultSummary nDisconnectedBodyGroups=\\\"1\\\"/>\"\n");
  const auto scenario = [&](const char* name) { return "StandInScenario=" + (temp_ / name).string(); };
  const std::string project = studyProject("linear-stress-plain");

  for (const bool packageRoute : {false, true}) {
    SCOPED_TRACE(packageRoute ? "a package holding a solved folder's results" : "a folder solved before");
    const fs::path solve = temp_ / (packageRoute ? "package-route" : "folder-route");
    ExecutionSetup setup = setup_;
    setup.zipOutput(true).finalize(true);
    if (packageRoute) {
      fs::create_directories(solve);
      PackageModel model;
      model.nestedExtras = {{"trvResults/project.json", "{\"earlier\": true}"}};
      writePackage(solve / "plate.orvelkasto", project, {{kPlateId, "Plate"}}, model);
      setup.orvelkastoFile((solve / "plate.orvelkasto").c_str());
    } else {
      studyFolder(project, solve.filename().string());
      setup.solveFolder(solve.c_str());
      ExecutionSetup earlier = setup;
      earlier.addTRUVOEnvironmentVariable(scenario("earlier.scenario").c_str());
      ASSERT_FALSE(execute(earlier).success);
      ASSERT_TRUE(fs::exists(solve / "trvResults" / "results.trv"));
    }
    fs::remove(record_);
    setup.addTRUVOEnvironmentVariable(scenario("this.scenario").c_str());
    EXPECT_TRUE(execute(setup).success) << readFile(solve / "ORVELKASTOSolver.out");

    EXPECT_FALSE(fs::exists(solve / "geometry.zip"));
    EXPECT_FALSE(fs::exists(solve / "results.trv"));
    EXPECT_EQ(readFile(solve / "project.json"), project);
    EXPECT_EQ(orvtest::zipEntryNames(solve / "volume.zip"), std::vector<std::string>{"summary.xml"});
    const std::vector<std::string> arguments = splitLines(readFile(record_));
    ASSERT_GE(arguments.size(), 5u);
    EXPECT_EQ(arguments[4], "done");
    EXPECT_TRUE(hasLine(arguments, "truvoBulkResults,volume.zip"));
    EXPECT_FALSE(hasLineStartingWith(arguments, "tdmBulkData"));
  }
}

}  // namespace
