// Shared setup of whole-solve tests: a study fixture copied into the test's own folder, the stand-in
// solver driven by a scenario, a log file to read, a job manager that checks the thread of every call,
// and small readers of the files a solve leaves.
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Solver/Analytics.h"
#include "Solver/ComputeClientAPI.h"
#include "Solver/InterruptionMonitor.h"
#include "Solver/Solver.h"
#include "diagnostics/ForegroundTaskQueue.h"
#include "diagnostics/Log.h"
#include "package/Xml.h"
#include "package/ZipFile.h"
#include "tests/support/RecordingJobManager.h"
#include "tests/support/TempFolder.h"

namespace orvtest {

namespace fs = std::filesystem;

inline const fs::path kSolveFixtures = fs::path(ORV_FIXTURES_DIR) / "solve";
inline constexpr const char* kLinearStressId = "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4a01";
inline constexpr const char* kPlainId = "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4b01";
inline constexpr const char* kModalId = "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4c01";
inline constexpr const char* kExplicitId = "5b0e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4d01";

// Records every call like RecordingJobManager and notes each call made off the expected thread (log
// lines may come from any thread and are not checked).
class ThreadCheckingJobManager : public RecordingJobManager {
 public:
  std::thread::id expected = std::this_thread::get_id();
  std::atomic<int> offThread{0};

  void jobStarted() override { check(), RecordingJobManager::jobStarted(); }
  void setCancelCallback(void (*cancel)()) override {
    check(), RecordingJobManager::setCancelCallback(cancel);
  }
  void resultsAvailable(bool available) override {
    check(), RecordingJobManager::resultsAvailable(available);
  }
  void setProgress(unsigned short percent) override { check(), RecordingJobManager::setProgress(percent); }
  void jobSucceeded() override { check(), RecordingJobManager::jobSucceeded(); }
  void jobShutdown() override { check(), RecordingJobManager::jobShutdown(); }
  void setError(int code, const char* text) override { check(), RecordingJobManager::setError(code, text); }
  Job* currentJob() override { return check(), RecordingJobManager::currentJob(); }
  void logAnalyticsEvent(const std::string& eventName, const std::string& json) override {
    check(), RecordingJobManager::logAnalyticsEvent(eventName, json);
  }

 private:
  void check() {
    if (std::this_thread::get_id() != expected) ++offThread;
  }
};

inline bool containsLine(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// The entry names of a zip archive, in stored order; empty when it cannot be opened.
inline std::vector<std::string> zipEntries(const fs::path& path) {
  std::vector<std::string> names;
  if (!fs::exists(path)) return names;
  ORVELKASTOSolver::ZipFile zip;
  zip.open(path, ORVELKASTOSolver::ZipFile::ReadOnly);
  try {
    zip.first();
    do {
      names.push_back(zip.entryInfo().name);
    } while (zip.next());
  } catch (const ORVELKASTOSolver::ZipFile::Exception&) {
    // An empty archive has no current entry.
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A word of a scenario line: quoted, with the stand-in's escapes.
inline std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// A "summary.xml" with a convergence table: `rows` are value texts such as "50 0.001".
inline std::string summaryXml(int resultType, const std::string& ids, const std::vector<std::string>& rows,
                              std::optional<int> target = std::nullopt) {
  std::string xml = "<resultSummary nDisconnectedBodyGroups=\"1\"><ConvergenceData ResultType=\"" +
                    std::to_string(resultType) + "\"";
  if (target) xml += " targetResultComponent=\"" + std::to_string(*target) + "\"";
  xml += "><ColumnNumber-ResultComponentID values=\"" + ids + "\"/>";
  for (const std::string& row : rows) xml += "<rowData values=\"" + row + "\"/>";
  return xml + "</ConvergenceData></resultSummary>";
}

// The parts of a scenario that a test changes; every run prints one console line naming its job.
struct ScenarioParts {
  std::string meshes;  // extra steps of the meshing run
  std::string results = "file summary.xml " + quoted(summaryXml(0, "1 2", {"100 0.002", "100.5 0.00201"}));
  std::string refine;  // steps of every refinement run ("job refineresults#N" lines may follow)
  std::string outputs =
      "file Solver.log \"solve log\\n\"\n"
      "file volume/result1.res_light \"VMStress\\n\"\n"
      "file volume/resultManifest.xml \"<ResultModel/>\"\n"
      "copy project.json trvResults/project.json\n"
      "file trvResults/results.trv \"VMStress 1 2\\n\"\n";
};

inline std::string scenarioText(const ScenarioParts& parts) {
  return "transcript-append transcript.txt\n"
         "job breps\nstdout \"breps output\"\nsend set-percent 100\n"
         "job contacts\nstdout \"contacts output\"\n"
         "job meshes\nstdout \"meshes output\"\n"
         "file volume/meshManifest.xml \"<MeshModel><BodyMesh numElements=\\\"6304\\\" "
         "numNodes=\\\"1520\\\"/>"
         "</MeshModel>\"\n" +
         parts.meshes + "\njob results\nstdout \"results output\"\n" + parts.results +
         "\njob refineresults\nstdout \"refineresults output\"\n" + parts.refine +
         "\njob results refineresults\n" + parts.outputs + "\n";
}

class SolveTest : public ::testing::Test {
 protected:
  struct Outcome {
    bool result = false;
    std::string errorMessage;
    std::string exception;  // what() of an exception that left the run
    fs::path volumeZip;
    fs::path geometryZip;
    fs::path truvoOutput;
    fs::path messageFile;
  };

  void SetUp() override {
    fs::create_directories(temp_ / "tmp");
    fs::create_directories(solve_);
    fs::create_directories(temp_ / "log");
    if (const char* old = std::getenv("TMPDIR")) oldTmpDir_ = old;
    ::setenv("TMPDIR", (temp_ / "tmp").c_str(), 1);
    ORVELKASTOSolver::InterruptionMonitor::instance().reset();
    ORVELKASTOSolver::ForegroundTaskQueue::instance().setMainThread();
    ORVELKASTOSolver::openLogFile(temp_ / "log", false);
  }

  void TearDown() override {
    ORVELKASTOSolver::Solver::setKeepAliveIntervalForTesting(0);
    if (managerInUse_) {
      ORVELKASTOSolver::ComputeClientAPI::JMJobShutdown();
      ORVELKASTOSolver::ComputeClientAPI::setManager(nullptr);
      ORVELKASTOSolver::ComputeClientAPI::setUseSCM(false);
    }
    ORVELKASTOSolver::closeLogFile();
    ORVELKASTOSolver::ForegroundTaskQueue::instance().clearMainThread();
    ORVELKASTOSolver::InterruptionMonitor::instance().reset();
    if (oldTmpDir_) {
      ::setenv("TMPDIR", oldTmpDir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // Copies the study fixture folder `name` to the study folder.
  void useStudy(const std::string& name) {
    fs::create_directories(study_);
    fs::copy(kSolveFixtures / "studies" / name, study_, fs::copy_options::recursive);
  }
  // Replaces `from` by `to` in the study's project.json.
  void editStudy(const std::string& from, const std::string& to) {
    std::string text = readFile(study_ / "project.json");
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    writeFile(study_ / "project.json", text);
  }
  fs::path writeScenario(const std::string& text) {
    const fs::path path = temp_ / "test.scenario";
    writeFile(path, text);
    return path;
  }

  // Registers the checking job manager with a started job and opens an analytics run.
  void useJobManager() {
    ORVELKASTOSolver::ComputeClientAPI::setManager(&manager_);
    ORVELKASTOSolver::ComputeClientAPI::setUseSCM(true);
    ORVELKASTOSolver::ComputeClientAPI::JMJobStarted();
    ORVELKASTOSolver::Analytics::instance().startRun();
    managerInUse_ = true;
  }
  // Closes the analytics run and returns its summary event.
  Json::Value analyticsSummary() {
    ORVELKASTOSolver::Analytics::instance().finishRun();
    for (const std::string& call : manager_.calls()) {
      const std::string prefix =
          std::string("logAnalyticsEvent ") + ORVELKASTOSolver::Analytics::kSummaryEventName + " ";
      if (call.starts_with(prefix)) {
        Json::Value value;
        std::istringstream in(call.substr(prefix.size()));
        std::string errors;
        if (Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) return value;
      }
    }
    ADD_FAILURE() << "no analytics summary";
    return {};
  }

  Outcome solve(const fs::path& scenario, const std::string& studyId, bool zipOutput,
                std::vector<std::string> extraVariables = {}, std::optional<fs::path> solveFolder = {}) {
    std::vector<std::string> variables = {"TRUVO_StandInScenario=" + scenario.string()};
    variables.insert(variables.end(), extraVariables.begin(), extraVariables.end());
    ORVELKASTOSolver::Xml::PlatformScope xml;
    ORVELKASTOSolver::Solver solver(ORV_TOOLS_DIR, study_, solveFolder.value_or(solve_), variables, studyId,
                                    {5, 95}, muteEcho_, false, zipOutput, false, nullptr, progressReport_);
    Outcome outcome;
    try {
      outcome.result = solver.run();
    } catch (const std::exception& e) {
      outcome.exception = e.what();
    }
    outcome.errorMessage = solver.errorMessage();
    outcome.volumeZip = solver.volumeZipIfExists();
    outcome.geometryZip = solver.geometryZipIfExists();
    outcome.truvoOutput = solver.truvoOutputIfExists();
    outcome.messageFile = solver.messageFileIfExists();
    return outcome;
  }

  // The log so far; closes it, so read it once, after the solve.
  std::vector<std::string> logLines() {
    ORVELKASTOSolver::closeLogFile();
    return splitLines(readFile(temp_ / "log" / "ORVELKASTOSolver.out"));
  }
  // The jobs the stand-in ran, in order.
  std::vector<std::string> jobs() const {
    std::vector<std::string> out;
    for (const std::string& line : splitLines(readFile(study_ / "transcript.txt"))) {
      if (line.starts_with("job ")) out.push_back(line.substr(4));
    }
    return out;
  }
  // The texts of the message file's entries.
  std::vector<std::string> messageTexts() const {
    Json::Value document;
    std::istringstream in(readFile(solve_ / "ORVELKASTOSolver-messages.json"));
    std::string errors;
    std::vector<std::string> out;
    if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &document, &errors)) return out;
    for (const Json::Value& entry : document["messages"]) out.push_back(entry["text"].asString());
    return out;
  }
  Json::Value messageEntries() const {
    Json::Value document;
    std::istringstream in(readFile(solve_ / "ORVELKASTOSolver-messages.json"));
    std::string errors;
    Json::parseFromStream(Json::CharReaderBuilder(), in, &document, &errors);
    return document["messages"];
  }

  // Interrupts the solve from another thread once the transcript shows `marker` (at the latest after
  // 20 s, so that a solve that never gets there still ends).
  std::thread interruptWhenTranscriptShows(const std::string& marker) {
    return std::thread([this, marker] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < deadline &&
             !containsLine(splitLines(readFile(study_ / "transcript.txt")), marker)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ORVELKASTOSolver::InterruptionMonitor::instance().interrupt();
    });
  }

  TempFolder temp_{"solve"};
  fs::path study_ = temp_ / "study";
  fs::path solve_ = temp_ / "out";
  ThreadCheckingJobManager manager_;
  bool managerInUse_ = false;
  bool muteEcho_ = true;
  // The host's progress object for the next solve (borrowed), none unless a test sets one.
  ORVELKASTOSolver::TRUVOProgressReport* progressReport_ = nullptr;
  std::optional<std::string> oldTmpDir_;
};

}  // namespace orvtest
