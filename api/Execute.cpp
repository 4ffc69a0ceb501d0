// One whole solve for a host: prepares the process-wide services, finds the study in a package or a
// project folder, hands it to the Solver, runs the finalizer and always ends with the same closing
// sequence, whatever failed.
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Solver/AlarmClock.h"
#include "Solver/Analytics.h"
#include "Solver/ComputeClientAPI.h"
#include "Solver/InterruptionMonitor.h"
#include "Solver/SolveFolderLock.h"
#include "Solver/Solver.h"
#include "Solver/SolverVariables.h"
#include "Solver/TempFolderLease.h"
#include "Solver/TrevalonProject.h"
#include "api/ORVELKASTOSolver.h"
#include "diagnostics/AlertSettings.h"
#include "diagnostics/BugAlert.h"
#include "diagnostics/CrashReporter.h"
#include "diagnostics/ForegroundTaskQueue.h"
#include "diagnostics/Log.h"
#include "diagnostics/TextConversion.h"
#include "diagnostics/TextException.h"
#include "diagnostics/Uuid.h"
#include "package/Finalizer.h"
#include "package/PackageExtractor.h"
#include "package/PackageManifest.h"
#include "package/Xml.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

// Raised inside the guarded block for a request the run cannot serve (no study chosen, a study the
// package does not hold, an unsupported identifier scheme, an unusable study id); `execute` logs it.
class MainException : public TextException {
 public:
  using TextException::TextException;
};

constexpr const char* kCrashReportName = "ORVELKASTOSolver.crash.out";
constexpr std::size_t kMaxStudyIdLength = 36;

// The run's state is process-wide (log, analytics, job-manager flags, crash reporter, interruption flag):
// a second run while one is active would corrupt the first.
std::atomic<bool> runActive{false};

class ActiveRun {
 public:
  ActiveRun() {
    bool expected = false;
    acquired_ = runActive.compare_exchange_strong(expected, true);
  }
  ~ActiveRun() {
    if (acquired_) runActive = false;
  }
  ActiveRun(const ActiveRun&) = delete;
  ActiveRun& operator=(const ActiveRun&) = delete;
  bool acquired() const { return acquired_; }

 private:
  bool acquired_ = false;
};

// What the guarded block leaves for the closing steps.
struct RunState {
  bool success = false;
  std::vector<fs::path> removalQueue;
};

bool asksForTheOnlyStudy(const std::string& id) { return id.empty() || id == nilUuid(); }

// The study id becomes a positional argument of the solver and finalizer programs: it must stay one
// plain word that no program can take for an option.
void requireUsableStudyId(const std::string& id) {
  const bool usable =
      !id.empty() && id.size() <= kMaxStudyIdLength && id.front() != '-' &&
      std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      });
  if (!usable) {
    throw MainException(
        "The study id is not valid: it must be at most 36 letters, digits and hyphens and must not begin "
        "with a hyphen");
  }
}

// The absolute form; an empty path stays empty.
fs::path absoluteOf(const fs::path& path) {
  if (path.empty()) return {};
  std::error_code error;
  fs::path result = fs::absolute(path, error);
  if (error) throw fs::filesystem_error("absolute", path, error);
  return result;
}

// Where a run writes (the solve folder) and the package it unpacks (empty on the folder route). A
// solve folder wins over a package.
struct RunFolders {
  fs::path solve;
  fs::path package;
};

RunFolders runFolders(const ExecutionSetup& setup) {
  RunFolders folders;
  if (!fs::path(setup.solveFolder()).empty()) {
    folders.solve = absoluteOf(fs::path(setup.solveFolder()));
  } else {
    folders.package = absoluteOf(fs::path(setup.orvelkastoFile()));
    folders.solve = folders.package.parent_path();
  }
  return folders;
}

// The name of the first path of the setup that is not valid text in both of its forms, or null. Such a
// path cannot be used as it is, and a path is never used other than as given.
const char* unusablePath(const ExecutionSetup& setup) {
  struct Field {
    const char* name;
    const char* utf8;
    const wchar_t* wide;
  };
  const Field fields[] = {
      {"executable root folder", setup.executableRootFolder(), setup.executableRootFolderW()},
      {"package file", setup.orvelkastoFile(), setup.orvelkastoFileW()},
      {"solve folder", setup.solveFolder(), setup.solveFolderW()},
      {"7-Zip path override", setup.sevenZipPathOverride(), setup.sevenZipPathOverrideW()},
  };
  for (const Field& field : fields) {
    if (field.utf8 == nullptr) continue;
    try {
      toWide(field.utf8);
      toUtf8(field.wide);
    } catch (const std::range_error&) {
      return field.name;
    }
  }
  return nullptr;
}

// Outside the guarded block nothing may throw: a run left half-open (analytics, log, crash reporter)
// would spoil every later run of the process. Without a current folder the path stays relative.
fs::path crashReportPath(const ExecutionSetup& setup) {
  const fs::path package(setup.orvelkastoFile());
  const fs::path report = package.empty() ? fs::path(setup.solveFolder()) / kCrashReportName
                                          : package.parent_path() / kCrashReportName;
  std::error_code error;
  fs::path absolute = fs::absolute(report, error);
  return error ? report : absolute;
}

std::string fileNamePart(const std::string& argument) { return fs::path(argument).filename().string(); }

void writeLogHeader(const ExecutionSetup& setup) {
  std::vector<std::string> arguments;
  const auto [argc, argv] = setup.argcArgv();
  const auto [argcW, argvW] = setup.argcArgvW();
  if (argc > 0 && argv != nullptr) {
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  } else if (argcW > 0 && argvW != nullptr) {
    for (int i = 0; i < argcW; ++i) {
      arguments.push_back(argvW[i] != nullptr ? toUtf8(argvW[i], InvalidText::replace) : std::string());
    }
  }
  if (arguments.empty()) {
    log(1) << "ORVELKASTOSolverShared version " << versionStringWithBuildNumber() << std::endl;
    return;
  }
  log(1) << fileNamePart(arguments.front()) << " version " << versionStringWithBuildNumber() << std::endl;
  log(3) << std::endl;
  log(1) << "Command line:  ";
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1) log(0) << ' ';
    log(0) << arguments[i];
  }
  log(0) << std::endl;
}

// A test request on the study name; refused where the job manager runs production jobs. True when it
// is to be carried out.
bool testHookRequested(const std::string& studyName, const char* hook) {
  if (studyName != hook) return false;
  if (ComputeClientAPI::isProductionEnvironment()) {
    log(1) << "Warning:  " << hook << " was requested for production.  Ignoring." << std::endl;
    return false;
  }
  log(1) << hook << " was requested.  Going down!" << std::endl;
  return true;
}

void runCrashCallback(const fs::path& report) {
  try {
    Analytics& analytics = Analytics::instance();
    analytics.setCrashed();
    analytics.reportFailure();
    analytics.finishRun();
  } catch (...) {
    // The report still goes into the log.
  }
  try {
    const CrashReporter::CrashCallback copy = makeCrashDumpCopier(
        log(4),
        [] {
          log(5) << "Crash detected!" << std::endl;
          log(5) << "CALLSTACK:  ";
        },
        [] { log(4) << std::endl; });
    copy(report);
  } catch (...) {
  }
}

struct ChosenStudy {
  std::string id;
  fs::path folder;
  std::string name;
};

ChosenStudy studyFromPackage(const ExecutionSetup& setup, const fs::path& package, std::string studyId,
                             RunState& state) {
  log(1) << "Unpacking ORVELKASTO file..." << std::endl;
  PackageExtractor extractor{fs::path()};
  if (!isTruvoVariableSetTo(setup, "KeepSolutionFolder=1")) {
    state.removalQueue.push_back(extractor.workingFolder());
    TempFolderLease::hold(extractor.workingFolder());
  }
  extractor.extract(package, PackageExtractor::Options().manifestOnly());

  const PackageManifest& manifest = extractor.manifest();
  if (!manifest.producer().empty()) {
    log(1) << "Producer is \"" << manifest.producer() << "\"" << std::endl;
  } else {
    log(1) << "Producer is not specified" << std::endl;
  }
  if (asksForTheOnlyStudy(studyId)) {
    const std::vector<const PackageManifest::WorkingModel*> models = manifest.workingModels();
    if (models.size() != 1 || models.front()->studies().size() != 1) {
      throw MainException(
          "No study specified on the command line and the ORVELKASTO contained more than one study");
    }
    studyId = models.front()->studies().front()->uuid();
  }
  requireUsableStudyId(studyId);
  log(1) << "Study to extract is " << studyId << std::endl;

  PackageExtractor::Options options;
  options.unpackModelArchives().studyUuid(studyId).stopWhen(
      [] { return InterruptionMonitor::instance().isInterrupted(); });
  if (const char* sevenZip = setup.sevenZipPathOverride()) options.sevenZipPath(fs::path(sevenZip));
  extractor.extract(package, options);

  const auto [model, study] = extractor.manifest().findStudy(studyId);
  if (model == nullptr || study == nullptr) {
    throw MainException("The study to be extracted was not found in the ORVELKASTO manifest");
  }
  if (model->pidScheme() != PackageManifest::PidScheme::global) {
    throw MainException(
        "The study to be extracted is not using the \"global\" PID scheme and cannot be solved");
  }
  log(1) << "Solving study \"" << study->name() << "\" (" << study->type() << ") in working model \""
         << model->name() << "\"" << std::endl;
  Analytics::instance().setStudyType(study->type());
  return ChosenStudy{studyId, extractor.workingFolder() / model->folder(), study->name()};
}

ChosenStudy studyFromFolder(const fs::path& solveFolder, std::string studyId) {
  TrevalonProject project;
  project.load(solveFolder);
  if (asksForTheOnlyStudy(studyId)) {
    const std::optional<std::string> only = project.onlyStudy();
    if (!only || only->empty()) {
      throw MainException(
          "No study specified on the command line and the folder contained more than one study");
    }
    studyId = *only;
    requireUsableStudyId(studyId);
    log(1) << "Study to extract is " << studyId << std::endl;
  } else {
    requireUsableStudyId(studyId);
  }
  project.selectStudy(studyId);
  const std::string name = project.studyName();
  log(1) << "Solving study \"" << name << "\" (don't know SimCaseType)" << std::endl;
  return ChosenStudy{studyId, solveFolder, name};
}

void runFinalizer(const ExecutionSetup& setup, const fs::path& solveFolder, const ChosenStudy& study,
                  const Solver& solver, bool success) {
  if (!setup.finalize()) return;
  const fs::path projectFile = solveFolder / "project.json";
  std::error_code error;
  const bool present = fs::exists(projectFile, error);
  if (error) throw fs::filesystem_error("exists", projectFile, error);
  if (!present) return;

  int status = Finalizer::Request::Failed;
  if (InterruptionMonitor::instance().isInterrupted()) {
    status = Finalizer::Request::Canceled;
  } else if (success) {
    status = Finalizer::Request::Done;
  }
  const bool crash = testHookRequested(study.name, "CRASH_SOLVER_FINALIZER");

  Finalizer::Hooks hooks;
  hooks.resultsAvailable = [] { ComputeClientAPI::JMResultsAvailable(true); };
  hooks.jobShutdown = [] { ComputeClientAPI::JMJobShutdown(); };
  hooks.finalizerFailed = [] { Analytics::instance().setFinalizerFailed(); };
  Finalizer finalizer(fs::path(setup.executableRootFolder()), projectFile, study.id, crash, std::move(hooks));

  const auto wide = [](const fs::path& path) { return toWide(path.string(), InvalidText::replace); };
  Finalizer::Request request;
  request.status(status)
      .errorMessage(solver.errorMessage())
      .solverWorkerLog(wide(logFilePath()))
      .truvoBulkResults(wide(solver.volumeZipIfExists()))
      .tdmBulkData(wide(solver.geometryZipIfExists()))
      .truvoStdOutStdErr(wide(solver.truvoOutputIfExists()))
      .truvoStructuredMessageJson(wide(solver.messageFileIfExists()));
  finalizer.run(request);
}

// The guarded part of a run: every object made here is gone before the caller's handler runs.
void runGuarded(const ExecutionSetup& setup, const SolveFolderLock& solveFolderLock, RunState& state,
                const std::exception_ptr& jobStartFailure) {
  Xml::PlatformScope xml;

  const auto [solveFolder, package] = runFolders(setup);
  const bool experimental = *setup.analyticsFamilyID() != '\0';

  openLogFile(solveFolder, experimental);
  AlertSettings::instance().setOutputStream(&log(0));
  if (jobStartFailure) std::rethrow_exception(jobStartFailure);
  // The monitor's first use hands the started job's manager its cancel callback, framed in the log; a
  // manager that refuses it fails the run here. The flag itself was cleared at the run's start, before
  // the manager could cancel.
  (void)InterruptionMonitor::instance();
  ComputeClientAPI::JMSetProgress(0, {0, 100});

  writeLogHeader(setup);
  TempFolderLease::reclaimAbandoned();

  std::shared_ptr<AlarmClock> alarm;
  if (setup.automaticCancellationS() != 0) alarm = armCancellationAlarm(setup.automaticCancellationS());

  const std::string studyId = setup.studyUuid();
  const ChosenStudy study = package.empty() ? studyFromFolder(solveFolder, studyId)
                                            : studyFromPackage(setup, package, studyId, state);

  log(1) << "Study to solve is located at \"" << study.folder.string() << "\"" << std::endl;
  ComputeClientAPI::JMSetProgress(5, {0, 100});

  // The solver's work folder, when it is not the solve folder, is held as well.
  std::optional<SolveFolderLock> studyFolderLock;
  if (!solveFolderLock.holds(study.folder)) {
    studyFolderLock.emplace(study.folder);
    if (studyFolderLock->outcome() == SolveFolderLock::Outcome::busy) {
      throw MainException("Another solve is running in the study folder \"" + study.folder.string() + "\"");
    }
    if (studyFolderLock->outcome() == SolveFolderLock::Outcome::blocked) {
      throw MainException("Cannot hold the solve lock " + studyFolderLock->lockFile().string() + ": " +
                          studyFolderLock->reason());
    }
  }

  if (testHookRequested(study.name, "CRASH_SOLVER_MAIN")) crashOnAsyncThread();
  if (testHookRequested(study.name, "CRASH_SOLVER_MAIN2")) throw CrashReporter::TestUnhandledException();

  std::vector<std::string> variables;
  const auto [count, texts] = setup.truvoEnvironmentVariables();
  for (std::size_t i = 0; i < count; ++i) variables.push_back(std::string("TRUVO_") + texts[i]);

  log(1) << "Executing solve process..." << std::endl;
  Solver solver(fs::path(setup.executableRootFolder()), study.folder, solveFolder, std::move(variables),
                study.id, {5, 95}, !setup.useStdoutEcho(), setup.cloud(), setup.zipOutput(), experimental,
                setup.truvoEvents(), setup.truvoProgressReport());
  if (solver.run()) {
    log(1) << "Solve process was successful" << std::endl;
    state.success = true;
  } else {
    log(1) << "Solve process failed" << std::endl;
  }

  runFinalizer(setup, solveFolder, study, solver, state.success);
}

// A closing step that fails (a job manager that throws, a task that throws) must not keep the later
// steps from closing the run.
template <typename Step>
void closingStep(Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    log(1) << "An exception was caught:  " << error.what() << std::endl;
  } catch (...) {
    log(1) << "Unknown exception caught" << std::endl;
  }
}

// Errors are ignored: the folders are scratch space and the log is already closed. One that could not
// be removed stays listed in this process's lease, for a solve after its end.
void removeQueuedFolders(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    std::error_code error;
    if (fs::exists(folder, error)) fs::remove_all(folder, error);
    if (!error) TempFolderLease::release(folder);
  }
}

// Opens the run's process-wide services (analytics, counters, crash reporter, task queue, job manager).
// A manager that refuses the job start gives its exception back: it fails the run once the log is open,
// and the run still closes.
std::exception_ptr openRun(const ExecutionSetup& setup) {
  Analytics& analytics = Analytics::instance();
  analytics.startRun();
  analytics.setEnvironmentFromProcess();
  analytics.setGroupId(setup.analyticsGroupID());
  analytics.setAnalyticsIdFromExecutionId();
  if (*setup.analyticsFamilyID() != '\0') analytics.setFamily(setup.analyticsFamilyID());

  resetAssertCount();
  resetBugAlertCount();
  AlertSettings::instance().setOutputStream(&std::cerr);

  CrashReporter* reporter = currentCrashReporter();
  reporter->setOutputPath(crashReportPath(setup));
  reporter->setBase64(false);
  reporter->setCrashCallback(runCrashCallback);

  ForegroundTaskQueue::instance().setMainThread();
  ComputeClientAPI::setUseSCM(setup.useSCM());
  try {
    ComputeClientAPI::JMJobStarted();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The guarded block: whatever it throws is logged, except the crash reporter's test exception, which
// leaves the run once the queued folders are removed.
void runLogged(const ExecutionSetup& setup, const SolveFolderLock& solveFolderLock, RunState& state,
               const std::exception_ptr& jobStartFailure) {
  try {
    runGuarded(setup, solveFolderLock, state, jobStartFailure);
  } catch (const CrashReporter::TestUnhandledException&) {
    removeQueuedFolders(state.removalQueue);
    throw;
  } catch (const std::exception& error) {
    log(1) << "An exception was caught:  " << error.what() << std::endl;
  } catch (const xercesc::XMLException& error) {
    std::string message;
    try {
      message = Xml::toUtf8(error.getMessage());
    } catch (...) {
    }
    log(1) << "A XERCES exception was caught:  " << message << std::endl;
  } catch (...) {
    log(1) << "Unknown exception caught" << std::endl;
  }
}

// Closes what openRun opened, each step whatever the others did; the log is closed last.
void closeRun(const RunState& state) {
  // A cancel request that came after the run's last poll still gets its line in the log.
  (void)InterruptionMonitor::processState();
  Analytics& analytics = Analytics::instance();
  ForegroundTaskQueue& tasks = ForegroundTaskQueue::instance();
  closingStep([&tasks] {
    if (tasks.hasPending()) {
      log(9) << "Pending foreground tasks found; executing now" << std::endl;
      tasks.runPending();
    }
  });
  tasks.clearMainThread();
  if (ComputeClientAPI::useSCM()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (state.success) {
    closingStep([] { ComputeClientAPI::JMJobSucceeded(); });
  } else {
    closingStep([&analytics] { analytics.reportFailure(); });
    closingStep([] { ComputeClientAPI::JMResultsAvailable(true); });
  }
  closingStep([&analytics] { analytics.finishRun(); });
  closingStep([] { ComputeClientAPI::JMJobShutdown(); });

  AlertSettings::instance().setOutputStream(&std::cerr);
  closeLogFile();
  resetCrashReporter();
}

}  // namespace

ExecutionResult execute(const ExecutionSetup& setup) {
  const ActiveRun activeRun;
  if (!activeRun.acquired()) {
    // The running solve owns the log, the analytics context and the crash reporter: none is touched.
    std::cerr << "ORVELKASTOSolver: execute refused: another solve is running in this process" << std::endl;
    return ExecutionResult();
  }
  if (const char* field = unusablePath(setup)) {
    std::cerr << "ORVELKASTOSolver: execute refused: the " << field
              << " is not valid UTF-8 (or, in wide form, Unicode) text, and a path is used only as given"
              << std::endl;
    return ExecutionResult();
  }
  // Held until the run has written its last file. Another process's solve of the folder owns every file
  // there, its log and message file included, so a refusal is told on standard error only. So is a lock
  // that cannot be held at all: the solve would run unguarded, and whoever holds or blocks the name may
  // be solving there. Without a folder there is nothing to guard, and the run fails at its log.
  fs::path solveFolder;
  try {
    solveFolder = runFolders(setup).solve;
  } catch (const fs::filesystem_error&) {
    // The guarded block reports it once the run is open.
  }
  const SolveFolderLock solveFolderLock(solveFolder);
  if (solveFolderLock.outcome() == SolveFolderLock::Outcome::busy) {
    std::cerr << "ORVELKASTOSolver: execute refused: another solve is running in the folder "
              << solveFolder.string() << std::endl;
    return ExecutionResult();
  }
  if (solveFolderLock.outcome() == SolveFolderLock::Outcome::blocked) {
    std::cerr << "ORVELKASTOSolver: execute refused: cannot hold the solve lock "
              << solveFolderLock.lockFile().string() << ": " << solveFolderLock.reason() << std::endl;
    return ExecutionResult();
  }

  // Cleared before anything of the run can cancel it: the job manager may cancel from jobStarted.
  InterruptionMonitor::resetProcess();
  const std::exception_ptr jobStartFailure = openRun(setup);
  RunState state;
  runLogged(setup, solveFolderLock, state, jobStartFailure);
  closeRun(state);

  ExecutionResult result;
  result.success = state.success;
  result.asserts = assertCount();
  result.bugAlerts = bugAlertCount();
  removeQueuedFolders(state.removalQueue);
  return result;
}

}  // namespace ORVELKASTOSolver
