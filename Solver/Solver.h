// One solve of one study: opens the study's project, cleans the solver's work folder, runs the solver
// program phase after phase (regularization, contacts, meshing, the initial solve), checks the mesh size,
// drives the h-adaptive refinement, packs the results into the solve folder and keeps the job manager's
// progress and keep-alive notices flowing. Built, run once and destroyed by `execute`, on its thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Solver/TRUVOExecutor.h"
#include "diagnostics/StringStreamBuilder.h"
#include "package/MessageFile.h"

namespace ORVELKASTOSolver {

class ConvergenceHistory;
class SolverTRUVOEventListener;
class TRUVOEvents;
class TRUVOProgressReport;
class TRUVOSummaryFile;
class TrevalonProject;

class Solver {
 public:
  struct PhaseContext {
    Solver* solver;
    SolverTRUVOEventListener* listener;
    bool meshWithEdges;
    TrevalonProject* project;
  };
  struct PhaseOutcome {
    bool success;
    bool interrupted;
  };
  // isMode: `value` is a mode number counted from 1; otherwise a column index of the convergence rows.
  struct RefinementTarget {
    std::uint64_t value;
    bool isMode;
  };

  // Opens the message file in `solveFolder`; `truvoVariables` are "TRUVO_<Name>=<Value>" entries; the
  // host objects are borrowed and may be null.
  Solver(std::filesystem::path executableRootFolder, std::filesystem::path studyFolder,
         std::filesystem::path solveFolder, std::vector<std::string> truvoVariables, std::string studyUuid,
         std::pair<int, int> progressRange, bool muteEcho, bool cloud, bool zipOutput, bool experimental,
         TRUVOEvents* truvoEvents, TRUVOProgressReport* truvoProgressReport);
  ~Solver();
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  // The whole solve; true when it succeeded or was cancelled. Data-model, file-system, XML and executor
  // exceptions pass through after the end-of-run steps.
  bool run();
  // The step that is running or that failed; empty after success.
  const std::string& errorMessage() const { return errorMessage_; }

  // Paths for the finalizer: the file when this solve wrote it and it is still there, else an empty
  // path (a file of an earlier solve is never reported).
  std::filesystem::path volumeZipIfExists() const;
  std::filesystem::path geometryZipIfExists() const;
  std::filesystem::path truvoOutputIfExists() const;
  std::filesystem::path messageFileIfExists() const;

  std::filesystem::path truvoOutputPath() const;
  std::filesystem::path volumeZipPath() const;
  std::filesystem::path geometryZipPath() const;
  // Where a solver run leaves its data-model results: its executor's work folder / "trvResults" (every
  // run of a solve has the study folder as its work folder).
  static std::filesystem::path trvResultsFolder(const std::filesystem::path& workFolder);

  // Test hook: the silence after which a keep-alive notice is due (300 s unless changed); process-wide.
  // A value of 0 or less restores the 300 s.
  static void setKeepAliveIntervalForTesting(std::int64_t ticks);

  // Listener hooks (see run): the tick runs pending foreground tasks and sends due keep-alives.
  void waitTick();
  void postProgress(unsigned percent);
  void postKeepAlive();

 private:
  // One solver run before the initial solve; the table and its columns are in Solver.cpp.
  struct Phase;
  static const Phase kPhases[];

  bool runPhases();
  PhaseOutcome runPhase(PhaseContext& context, const Phase& phase);
  // The meshing phase's after-run step: the phase's success so far and whether the job-size check
  // refused the mesh give its success.
  bool afterMeshing(bool success, bool refused);
  void appendTruvoOutput(const std::filesystem::path& source);
  void logFreeSpace(const std::string& label);
  void copyStudyFileToSolveFolder(const std::string& name);
  void cleanWorkFolder();
  // Removes the archives, message file and solver output that an earlier solve left in the solve
  // folder; a failure throws the file-system error "remove".
  void removeEarlierSolveOutputs();
  // Removes the work folder's summary and convergence file before a run, so that what is read after
  // it is the run's own.
  void removeRunResults();
  // Removes each entry (with its contents); a failure throws the cleaning error.
  static void removeFromWorkFolder(const std::vector<std::filesystem::path>& entries);
  // Reads the solver's analytics file into the analytics context; a bad file is logged, ignored and
  // removed.
  void readAnalyticsFile(const std::filesystem::path& path);
  void writeFailureDump();
  void endOfRun();
  void resetKeepAlive();
  // A builder whose finished text becomes the error message.
  StringStreamBuilder errorMessageStream();
  // One solver run of the solve with the listener: keep-alive reset, free-space notes, the run, the
  // pending foreground tasks, the outcome line and the output append. Returns {exit 0 and not failed
  // by the library, or interrupted; interrupted}.
  PhaseOutcome runExecutor(TRUVOExecutor& executor, SolverTRUVOEventListener& listener,
                           const std::string& beforeLabel, const std::string& afterLabel);
  static void logOutcome(bool succeeded, bool interrupted);

  bool runRefinements(TrevalonProject& project, SolverTRUVOEventListener& listener,
                      std::optional<TRUVOExecutor::OutputFiles>& finalOutputs);
  std::optional<RefinementTarget> refinementTarget(const TRUVOSummaryFile& summary,
                                                   const TrevalonProject& project) const;
  // The steps of runRefinements. The initial solve's target, or none (logged) when its summary gives
  // no convergence data to follow.
  std::optional<RefinementTarget> initialRefinementTarget(const TRUVOSummaryFile& summary,
                                                          const TrevalonProject& project) const;
  // The percent change of the target's column over the last two solves, or none (logged) when a solve
  // holds no value there; tells the user when a mode beyond the solved ones is asked for.
  static std::optional<double> trackedChange(const ConvergenceHistory& history,
                                             const RefinementTarget& target, std::int32_t resultType,
                                             std::uint32_t mode, SolverTRUVOEventListener& listener);
  // Adds the block of the refinement run's summary; none (nothing added) when the summary gives no
  // target to follow.
  std::optional<RefinementTarget> addRefinementBlock(ConvergenceHistory& history,
                                                     const TrevalonProject& project) const;
  // Sends one user-facing line as the solver's own log message (code 0).
  static void logEvent(SolverTRUVOEventListener& listener, const std::string& text);
  void writeConvergenceResults(const TRUVOSummaryFile& initialSummary, const TrevalonProject& project,
                               const ConvergenceHistory& history, const RefinementTarget& target,
                               bool initialOneRow);
  void recordArchiveSize(const std::filesystem::path& path);

  void copyTruvoResultsIntoVolumeZip(const std::filesystem::path& path,
                                     const TRUVOExecutor::OutputFiles& outputs, bool all);
  void copyTrevalonResultsIntoGeometryZip(const std::filesystem::path& path,
                                          const TRUVOExecutor::OutputFiles& listing);
  void packResults(const TRUVOExecutor& initialExecutor, const TRUVOExecutor::OutputFiles& finalOutputs,
                   bool result);
  void packFailedPhase(const TRUVOExecutor& executor);

  std::filesystem::path executableRootFolder_;
  std::filesystem::path studyFolder_;
  std::filesystem::path solveFolder_;
  std::vector<std::string> truvoVariables_;
  std::string studyUuid_;
  std::pair<int, int> progressRange_;
  bool cloud_;
  bool zipOutput_;
  bool experimental_;
  TRUVOEvents* truvoEvents_;
  TRUVOProgressReport* truvoProgressReport_;
  bool phaseRan_ = false;
  // What this solve has put into the solve folder, for the outcome queries.
  bool earlierOutputsRemoved_ = false;
  bool volumeZipWritten_ = false;
  bool geometryZipWritten_ = false;
  bool truvoOutputWritten_ = false;
  MessageFile messageFile_;
  std::int64_t nextKeepAlive_ = 0;
  std::string errorMessage_;
};

}  // namespace ORVELKASTOSolver
