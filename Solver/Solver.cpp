// The solve sequence: the run frame (crash callback, echo lines, failure dump), the work-folder cleaning,
// the phase runs with their job-size check and meshing judgement, the initial solve, and the progress and
// keep-alive notices for the job manager.
#include "Solver/Solver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include "Solver/Analytics.h"
#include "Solver/ComputeClientAPI.h"
#include "Solver/FailureClassification.h"
#include "Solver/InterruptionMonitor.h"
#include "Solver/IsolationTempFolder.h"
#include "Solver/JobSizeLimiter.h"
#include "Solver/PathExists.h"
#include "Solver/ProgressRangeTracker.h"
#include "Solver/SolverTRUVOEventListener.h"
#include "Solver/SolverVariables.h"
#include "Solver/Stopwatch.h"
#include "Solver/TimeTicks.h"
#include "Solver/TrevalonProject.h"
#include "diagnostics/CrashReporter.h"
#include "diagnostics/ForegroundTaskQueue.h"
#include "diagnostics/Log.h"
#include "diagnostics/SafeFile.h"
#include "diagnostics/TemporaryFiles.h"
#include "diagnostics/TextConversion.h"
#include "package/TRUVOErrorsFile.h"
#include "package/Xml.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kDefaultKeepAliveInterval = 300 * kTicksPerSecond;
std::atomic<std::int64_t> gKeepAliveInterval{kDefaultKeepAliveInterval};

// How long a crashing thread waits for the main thread to send the final job-manager notices.
constexpr auto kCrashNoticeWait = std::chrono::seconds(30);

const std::string kStars(60, '*');

// The solve folder may be open to others: a link or a FIFO planted under the output's name is read as
// no output.
std::string readOwnOutput(const fs::path& path) {
  try {
    return SafeFile::readAll(path);
  } catch (const fs::filesystem_error&) {
    return {};
  }
}

}  // namespace

struct Solver::Phase {
  const char* label;  // the log's name of the phase, also in its free-space notes
  TRUVOExecutor::JobType jobType;
  AnalyticsFailurePhase failurePhase;  // recorded while the phase runs
  void (Analytics::*recordDuration)(std::int64_t ms);
  const char* errorText;  // the error message while the phase runs
  // Decides the phase's success from the run's own and the job-size check's refusal; null: the run's.
  bool (Solver::*afterRun)(bool success, bool refused);
  bool needsContacts;  // skipped for a study that does not support contacts
};

const Solver::Phase Solver::kPhases[] = {
    {"Regularization phase", TRUVOExecutor::Breps, AnalyticsFailurePhase::regularization,
     &Analytics::setRegularizationDuration, "An error occurred during the regularization phase.", nullptr,
     false},
    {"Contacts phase", TRUVOExecutor::Contacts, AnalyticsFailurePhase::contactGeneration,
     &Analytics::setContactGenerationDuration, "An error occurred during the contacts phase.", nullptr, true},
    {"Meshing phase", TRUVOExecutor::Meshes, AnalyticsFailurePhase::meshing, &Analytics::setMeshingDuration,
     "An error occurred during the meshing phase.", &Solver::afterMeshing, false},
};

Solver::Solver(fs::path executableRootFolder, fs::path studyFolder, fs::path solveFolder,
               std::vector<std::string> truvoVariables, std::string studyUuid,
               std::pair<int, int> progressRange, bool muteEcho, bool cloud, bool zipOutput,
               bool experimental, TRUVOEvents* truvoEvents, TRUVOProgressReport* truvoProgressReport)
    : executableRootFolder_(std::move(executableRootFolder)),
      studyFolder_(std::move(studyFolder)),
      solveFolder_(std::move(solveFolder)),
      truvoVariables_(std::move(truvoVariables)),
      studyUuid_(std::move(studyUuid)),
      progressRange_(progressRange),
      cloud_(cloud),
      zipOutput_(zipOutput),
      experimental_(experimental),
      truvoEvents_(truvoEvents),
      truvoProgressReport_(truvoProgressReport),
      messageFile_(solveFolder_ / "ORVELKASTOSolver-messages.json") {
  if (muteEcho) messageFile_.muteEcho();
  const bool rqx = std::find(truvoVariables_.begin(), truvoVariables_.end(), "TRUVO_VolMeshMode=1") !=
                   truvoVariables_.end();
  Analytics::instance().setMesher(rqx ? AnalyticsMesher::rqx : AnalyticsMesher::zelm);
}

Solver::~Solver() = default;

void Solver::setKeepAliveIntervalForTesting(std::int64_t ticks) {
  gKeepAliveInterval = ticks > 0 ? ticks : kDefaultKeepAliveInterval;
}

fs::path Solver::truvoOutputPath() const {
  return solveFolder_ / (experimental_ ? "TRUVO-stdoutstderr-experimental.out" : "TRUVO-stdoutstderr.out");
}

StringStreamBuilder Solver::errorMessageStream() {
  return StringStreamBuilder([this](const std::string& text) { errorMessage_ = text; });
}

bool Solver::run() {
  // The callback in force before the solve comes back however the solve ends.
  struct CallbackRestore {
    CrashReporter::CrashCallback previous;
    ~CallbackRestore() { currentCrashReporter()->setCrashCallback(previous); }
  } restore{currentCrashReporter()->crashCallback()};

  errorMessage_.clear();
  currentCrashReporter()->setCrashCallback([this, previous = restore.previous](const fs::path& report) {
    if (previous) previous(report);
    MessageFile::BatchScope batch(messageFile_);
    ForegroundTaskQueue& queue = ForegroundTaskQueue::instance();
    queue.postFinal(
        {[] { ComputeClientAPI::JMResultsAvailable(true); }, [] { ComputeClientAPI::JMJobShutdown(); }});
    const auto start = std::chrono::steady_clock::now();
    while (queue.hasPending() && std::chrono::steady_clock::now() - start < kCrashNoticeWait) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });

  bool result = false;
  try {
    Xml::PlatformScope xml;
    messageFile_.echoStream() << "Beginning solve at " << formatUtcTimestamp(currentTimeTicks()) << "\n";
    messageFile_.echoStream() << "\n";
    postProgress(0);
    result = runPhases();
    classifyFailure(messageFile_);
    if (result) {
      errorMessage_.clear();
    } else {
      writeFailureDump();
    }
  } catch (...) {
    try {
      endOfRun();
    } catch (...) {
      // The solve's own failure is the one to report.
    }
    throw;
  }
  endOfRun();
  return result;
}

void Solver::endOfRun() {
  messageFile_.echoStream() << "\n"
                            << "Ended solve at " << formatUtcTimestamp(currentTimeTicks()) << "\n";
  postProgress(100);
  if (phaseRan_) {
    messageFile_.flush();
    ComputeClientAPI::JMResultsAvailable(false);
  }
}

void Solver::writeFailureDump() {
  log(1) << kStars << std::endl;
  log(1) << messageFile_.path().filename().string() << " dump for error diagnostics" << std::endl;
  const Json::Value document = messageFile_.document();
  const Json::Value& messages = document["messages"];
  if (messages.isArray()) {
    for (const Json::Value& entry : messages) {
      const Json::Value& text = entry["text"];
      if (!text.isString()) continue;
      const std::vector<std::string> pieces = splitLines(text.asString());
      log(1) << (pieces.empty() ? std::string() : trimText(pieces.front())) << std::endl;
    }
  }
  log(1) << kStars << std::endl;

  const fs::path output = truvoOutputPath();
  if (pathExists(output)) {
    log(1) << output.filename().string() << " dump for error diagnostics" << std::endl;
    std::istringstream in(readOwnOutput(output));
    for (std::string line; std::getline(in, line);) log(1) << trimText(line) << std::endl;
    log(1) << kStars << std::endl;
  }
}

bool Solver::runPhases() {
  errorMessageStream() << "An error occurred getting ready to solve.";
  // First of all, before this solve writes anything of its own (its message file too): nothing an
  // earlier solve left may pass for this one's.
  removeEarlierSolveOutputs();
  copyStudyFileToSolveFolder("project.json");

  TrevalonProject project;
  project.load(studyFolder_);
  project.selectStudy(studyUuid_);
  const std::optional<TrevalonProject::RefinementSettings> settings = project.refinementSettings();

  const bool refinement = project.refinementAllowed() && settings && settings->maxSteps > 0;
  if (refinement) {
    log(1) << "Mesh refinement requested" << std::endl;
    log(3) << "\tMaximum steps        : " << settings->maxSteps << std::endl;
    log(3) << "\tAdaptive threshold   : " << settings->adaptiveThreshold << std::endl;
    log(3) << "\tRefinement threshold : " << settings->refinementThreshold << std::endl;
    if (settings->mode != 0) {
      log(3) << "\tMode                 : " << settings->mode << std::endl;
    } else {
      log(3) << "\tComponent            : " << settings->resultComponent << std::endl;
    }
  }

  const bool meshWithEdges = project.meshWithEdges();
  const bool contacts = project.contactsSupported();

  const std::uint64_t steps = refinement ? settings->maxSteps : 0;
  ProgressRangeTracker tracker(
      static_cast<unsigned>(std::min<std::uint64_t>(steps, std::numeric_limits<unsigned>::max())));
  SolverTRUVOEventListener listener(
      messageFile_, tracker, truvoEvents_, truvoProgressReport_, [this] { waitTick(); },
      [this](unsigned percent) { postProgress(percent); }, [this](bool) { postKeepAlive(); });

  cleanWorkFolder();

  const std::string keep = truvoVariableFromList(truvoVariables_, "KeepSolutionFolder", "0");
  IsolationTempFolder isolation(cloud_, keep == "0");

  PhaseContext context{this, &listener, meshWithEdges, &project};
  Analytics& analytics = Analytics::instance();

  for (const Phase& phase : kPhases) {
    if (phase.needsContacts && !contacts) {
      log(1) << phase.label << " skipped (not supported for this study)" << std::endl;
      continue;
    }
    const PhaseOutcome outcome = runPhase(context, phase);
    if (!outcome.success || outcome.interrupted) return outcome.success;
  }

  errorMessageStream() << "An error occurred during the solving phase.";
  analytics.setFailurePhase(AnalyticsFailurePhase::solving);
  Stopwatch solveStopwatch([](std::int64_t ms) { Analytics::instance().setSolveDuration(ms); });
  if (refinement) log(1) << "Initial solve phase" << std::endl;
  TRUVOExecutor initial(TRUVOExecutor::Options(TRUVOExecutor::Results, executableRootFolder_, studyFolder_,
                                               truvoVariables_, studyUuid_, cloud_, !meshWithEdges));
  const PhaseOutcome solved = runExecutor(initial, listener, "Before initial solve", "After initial solve");
  solveStopwatch.stop();

  std::optional<TRUVOExecutor::OutputFiles> finalOutputs;
  bool result = false;
  if (solved.success && !solved.interrupted && refinement) {
    log(1) << "Refinement solve phase" << std::endl;
    Stopwatch refinementStopwatch([](std::int64_t ms) { Analytics::instance().addRefinementDuration(ms); });
    result = runRefinements(project, listener, finalOutputs);
    if (!finalOutputs && zipOutput_) finalOutputs = initial.collectOutputFiles(TRUVOExecutor::kVolumeMesh);
    refinementStopwatch.stop();
  } else {
    result = solved.success;
    if (zipOutput_) finalOutputs = initial.collectOutputFiles(TRUVOExecutor::kVolumeMesh);
  }

  readAnalyticsFile(initial.plindoAdpJsonPath());

  // A refinement run that was cancelled leaves the monitor set as well.
  const bool interrupted = solved.interrupted || InterruptionMonitor::instance().isInterrupted();
  if (finalOutputs && !interrupted) packResults(initial, *finalOutputs, result);

  if (result) analytics.setFailurePhase(AnalyticsFailurePhase::success);
  return result;
}

void Solver::cleanWorkFolder() {
  // What an earlier solve's runs left (or a package brought along) must not be read, packed, moved or
  // named as this solve's: everything the collections after a run would take goes, and so do the other
  // files read after a run. The project's own files stay.
  std::vector<fs::path> entries = TRUVOExecutor::collectableEntries(studyFolder_);
  for (const fs::path& path :
       {truvoOutputPath(), studyFolder_ / "plindo_adp.json", studyFolder_ / "stdout-stderr.txt"}) {
    entries.push_back(path);
  }
  removeFromWorkFolder(entries);
}

void Solver::removeFromWorkFolder(const std::vector<fs::path>& entries) {
  for (const fs::path& entry : entries) {
    if (!pathExists(entry)) continue;
    std::error_code ec;
    fs::remove_all(entry, ec);
    if (ec)
      throw TRUVOExecutor::Exception("Error cleaning up working folder prior to solve execution", ec.value());
  }
}

void Solver::removeEarlierSolveOutputs() {
  for (const fs::path& path : {volumeZipPath(), geometryZipPath(), messageFile_.path(), truvoOutputPath()}) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) throw fs::filesystem_error("remove", path, ec);
  }
  // What a solve killed while it replaced one of its own files in the solve folder left.
  removeStaleTemporaries(solveFolder_, {messageFile_.path().filename().native(), "project.json"});
  earlierOutputsRemoved_ = true;
}

void Solver::removeRunResults() {
  removeFromWorkFolder({studyFolder_ / "summary.xml", studyFolder_ / "convergenceData.xml"});
}

void Solver::readAnalyticsFile(const fs::path& path) {
  try {
    Analytics::instance().setSolverAdpChunk(path);
  } catch (const std::exception& e) {
    // The file only feeds analytics: the solve's outcome does not depend on it. Left in the study
    // folder, a file that is not JSON would fail every later load of the folder's project.
    std::string reason = e.what();
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    log(9) << "The solver's analytics file " << path.filename().string()
           << " could not be read and is ignored: " << trimText(reason) << std::endl;
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) log(9) << "The unreadable analytics file could not be removed: " << ec.message() << std::endl;
  }
}

void Solver::logOutcome(bool succeeded, bool interrupted) {
  if (interrupted) {
    log(1) << "TRUVO execution was cancelled; will deem it successful" << std::endl;
  } else if (succeeded) {
    log(1) << "TRUVO execution was successful" << std::endl;
  } else {
    log(1) << "TRUVO execution failed" << std::endl;
  }
}

Solver::PhaseOutcome Solver::runExecutor(TRUVOExecutor& executor, SolverTRUVOEventListener& listener,
                                         const std::string& beforeLabel, const std::string& afterLabel) {
  removeRunResults();
  resetKeepAlive();
  logFreeSpace(beforeLabel);
  executor.run(listener);
  // A host callback that threw after the run's last tick fails the solve all the same.
  listener.rethrowHostFailure();
  ForegroundTaskQueue::instance().runPending();
  const bool interrupted = InterruptionMonitor::instance().isInterrupted();
  if (interrupted) Analytics::instance().setCancelled();
  // A run that the library failed (its solver did not read its replies) fails whatever its exit code.
  const bool succeeded = executor.exitCode() == 0 && !executor.failed();
  const bool success = succeeded || interrupted;
  logFreeSpace(afterLabel);
  logOutcome(succeeded, interrupted);
  appendTruvoOutput(executor.stdoutStderrPath());
  return {success, interrupted};
}

Solver::PhaseOutcome Solver::runPhase(PhaseContext& context, const Phase& phase) {
  errorMessageStream() << phase.errorText;
  Analytics::instance().setFailurePhase(phase.failurePhase);
  Stopwatch stopwatch([&phase](std::int64_t ms) { (Analytics::instance().*phase.recordDuration)(ms); });
  const std::string label = phase.label;
  log(1) << label << std::endl;
  TRUVOExecutor executor(TRUVOExecutor::Options(phase.jobType, executableRootFolder_, studyFolder_,
                                                truvoVariables_, studyUuid_, cloud_, !context.meshWithEdges));
  PhaseOutcome outcome = runExecutor(executor, *context.listener, "Before " + label, "After " + label);
  phaseRan_ = true;

  bool refused = false;
  if (outcome.success && !outcome.interrupted) {
    if (const std::optional<TRUVOExecutor::MeshCounts> counts = executor.readMeshManifests()) {
      std::string message;
      const JobSizeLimiter* limiter = context.project->jobLimiter();
      if (limiter != nullptr && !limiter->check(static_cast<std::uint32_t>(counts->nodes),
                                                static_cast<std::uint32_t>(counts->elements), message)) {
        Analytics::instance().setFailurePhase(AnalyticsFailurePhase::jobLimiter);
        log(1) << message << std::endl;
        context.listener->passThroughXmlError(toWide(message, InvalidText::replace));
        outcome.success = false;
        refused = true;
      }
    }
  }
  if (phase.afterRun != nullptr && !outcome.interrupted) {
    outcome.success = (this->*phase.afterRun)(outcome.success, refused);
  }
  if (!outcome.success && zipOutput_) packFailedPhase(executor);
  return outcome;
}

bool Solver::afterMeshing(bool success, bool refused) {
  const fs::path meshFail = studyFolder_ / "meshFail.xml";
  const fs::path errors = studyFolder_ / "truvoErrors.xml";
  const bool meshFailExists = pathExists(meshFail);
  // A refused mesh is a mesh that was made: its own error is already in the message file and the log.
  if (!success && !refused && !meshFailExists && !pathExists(errors)) {
    TRUVOErrorsFile file;
    file.addError(500, "Unknown meshing error");
    file.write(errors);
  } else if (meshFailExists) {
    log(1) << "Meshing failed and meshing failure file exists" << std::endl;
    success = false;
  }

  unsigned successes = 0;
  unsigned switches = 0;
  unsigned failures = 0;
  std::istringstream in(readOwnOutput(truvoOutputPath()));
  for (std::string line; std::getline(in, line);) {
    if (line.find("AutoMesh final status: success for body") != std::string::npos) {
      ++successes;
    } else if (line.find("AutoMeshFirst switching volume mesher for body") != std::string::npos) {
      ++switches;
    } else if (line.find("final status: failure for body") != std::string::npos) {
      ++failures;
    }
  }
  if (successes != 0 || switches != 0 || failures != 0) {
    log(1) << "AutoMesh success count: " << successes << std::endl;
    log(1) << "AutoMesh switch count: " << switches << std::endl;
    log(1) << "Body failure count: " << failures << std::endl;
  }
  return success;
}

void Solver::appendTruvoOutput(const fs::path& source) {
  log(1) << "Appending TRUVO stdout/stderr" << std::endl;
  const fs::path target = truvoOutputPath();
  const bool first = !pathExists(target);
  // A run that left no output adds nothing.
  if (first && !pathExists(source)) return;
  try {
    // Both folders may be open to others: no link is read through or written through.
    SafeFile in = SafeFile::read(source);
    SafeFile out = SafeFile::append(target);
    if (!first) out.write("\n\n\n", 3);
    char buffer[65536];
    for (std::size_t got; (got = in.readSome(buffer, sizeof buffer)) > 0;) out.write(buffer, got);
    out.close();
    truvoOutputWritten_ = true;
  } catch (const fs::filesystem_error& e) {
    // Only the first run's copy fails the solve; a later run's output is left out.
    if (first) throw fs::filesystem_error("copy", source, target, e.code());
  }
}

void Solver::logFreeSpace(const std::string& label) {
  const fs::path temp = systemTempPath();
  std::error_code ec;
  const fs::space_info space = fs::space(temp, ec);
  const std::uintmax_t megabytes = ec ? 0 : space.available / 1'000'000;
  log(1) << label << " - free space on " << temp.string() << ": " << megabytes << " MB" << std::endl;
}

void Solver::copyStudyFileToSolveFolder(const std::string& name) {
  const fs::path source = studyFolder_ / name;
  const fs::path target = solveFolder_ / name;
  if (source.native() == target.native()) return;
  // Another spelling of the same file: nothing to copy.
  std::error_code ec;
  if (fs::equivalent(source, target, ec)) return;
  // Written beside and renamed over the target, so a link planted under its name is replaced.
  try {
    SafeFile::copyReplacing(SafeFile::read(source), target);
  } catch (const fs::filesystem_error& e) {
    throw fs::filesystem_error("copy", source, target, e.code());
  }
}

void Solver::resetKeepAlive() { nextKeepAlive_ = currentTimeTicks() + gKeepAliveInterval.load(); }

void Solver::postProgress(unsigned percent) {
  ForegroundTaskQueue::instance().post([this, percent] {
    ComputeClientAPI::JMSetProgress(percent, progressRange_);
    resetKeepAlive();
  });
}

void Solver::postKeepAlive() {
  ForegroundTaskQueue::instance().post([this] {
    MessageFile::BatchScope batch(messageFile_);
    ComputeClientAPI::JMResultsAvailable(false);
  });
}

void Solver::waitTick() {
  ForegroundTaskQueue::instance().runPending();
  if (nextKeepAlive_ < currentTimeTicks()) {
    postKeepAlive();
    resetKeepAlive();
  }
}

}  // namespace ORVELKASTOSolver
