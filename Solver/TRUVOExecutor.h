// Runs the solver program once for one job of a solve: builds its command line and environment, starts
// it, copies its console output into "stdout-stderr.txt", serves the pipe protocol, waits while ticking
// the listener and watching for an interruption, and afterwards tells what the run left in the work
// folder (output files, the result folder's files, the mesh sizes).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/TextException.h"
#include "process/ProcessExecutor.h"

namespace ORVELKASTOSolver {

class InterruptionMonitor;
class Pipe;

class TRUVOExecutor {
 public:
  // What the solver is asked to do; each type adds its own job arguments.
  enum JobType : int {
    Breps = 0,
    Contacts = 1,
    Meshes = 2,
    BrepsContactsMeshes = 3,
    Results = 4,
    RefineResults = 5,
  };

  class Exception : public TextException {
   public:
    using TextException::TextException;
    // "<text> [errno = <errorNumber>]".
    Exception(const std::string& text, int errorNumber) : TextException(withErrorNumber(text, errorNumber)) {}
  };

  // The description of one run, filled by the solve once per job.
  struct Options {
    Options(JobType jobType, std::filesystem::path executableRootFolder, std::filesystem::path workFolder,
            std::vector<std::string> truvoVariables, std::string studyUuid, bool cloud, bool noEdges);

    JobType jobType;
    std::filesystem::path executableRootFolder;  // holds "TRUVOCommandLine.exe"
    std::filesystem::path workFolder;            // the study folder the solver reads and writes
    std::vector<std::string> truvoVariables;     // "TRUVO_<name>=value", applied last to the environment
    std::string studyUuid;
    bool cloud;
    bool noEdges;
  };

  // Receives every pipe message of a run. `tick` is called on the thread that runs `run`, every other
  // operation on the run's pipe thread; an implementation must allow both during one run.
  class Events {
   public:
    virtual ~Events() = default;
    virtual void tick() = 0;
    virtual bool isCancelRequested() = 0;
    virtual void setTopText(const std::wstring& text) = 0;
    virtual void setRange(int min, int max) = 0;
    virtual unsigned rangeMin() = 0;
    virtual unsigned rangeMax() = 0;
    virtual unsigned percent() = 0;
    virtual void setPercent(int percent) = 0;
    virtual void passThroughXmlError(const std::wstring& text) = 0;
    virtual void passThroughWarning(const std::wstring& text) = 0;
    virtual void warning(int code) = 0;
    virtual void log(int code, const std::wstring& text) = 0;
    virtual void meshingStatistics(bool isBase, unsigned nodes, unsigned elements) = 0;
    virtual void passThroughInfo(const std::wstring& text) = 0;
    virtual void runtimeEstimation(double initialCourantStabilityLimit, double solveTimeSeconds) = 0;
    virtual void intermediateResultsReady(int ready) = 0;
    virtual void unachievableMassTarget(double minimum) = 0;
    virtual void unachievableMassTargetEx(double minimum, double requested) = 0;
    virtual long handshake(int h1, long h2, const std::wstring& h3) = 0;
  };

  // How long a worker thread of a run goes on reading its pipe once the child has ended: at most until
  // the pipe has been silent for kSilenceAfterEnd, and at most kDrainLimitAfterEnd in all, once what
  // waited in the pipe at the end has been read. A process that left the child's group may hold the pipe
  // open, or go on writing, for ever.
  static constexpr std::chrono::milliseconds kSilenceAfterEnd{2000};
  static constexpr std::chrono::milliseconds kDrainLimitAfterEnd{10000};

  // What each worker thread of a run gets (its own copy). `stopRequested`: stop at once (an interruption
  // at least 60 s old, or a run that failed). `childEnded`: the child and the rest of its group have
  // ended; the pipe is still read to its end, within the bounds above.
  // `interrupted`: the run is being cancelled.
  struct ThreadInfo {
    ProcessExecutor* process;
    Events* events;
    std::function<bool()> stopRequested;
    std::function<bool()> childEnded;
    std::function<bool()> interrupted;
  };

  // When serving the solver's pipe ends. Each predicate may be empty (never true).
  struct ServeLimits {
    // At once, also in the middle of a frame.
    std::function<bool()> stop{};
    // The solver has ended: the frames it wrote are still all read; beyond them serving ends at the end
    // of the stream, after a silence of `silence`, or `drainLimit` after the end.
    std::function<bool()> solverEnded{};
    // The run is being cancelled: the answer to a check-cancel whose listener call failed.
    std::function<bool()> cancelling{};
    std::chrono::milliseconds silence = kSilenceAfterEnd;
    std::chrono::milliseconds drainLimit = kDrainLimitAfterEnd;
  };

  // The mesh kinds of `collectOutputFiles`: the mesh folder it adds to the known output files.
  static constexpr int kSurfaceMesh = 0;
  static constexpr int kVolumeMesh = 1;
  // The packing flags of an output file: "volume.zip" takes it after any solve, or only after a
  // successful one.
  static constexpr int kPackedAlways = 0;
  static constexpr int kPackedAfterSuccessOnly = 1;

  // One file the run left: the name as spelled in the folder (for the result folder, the full path),
  // the name the library looks for, and the packing flag.
  struct OutputFile {
    std::filesystem::path actualName;
    std::filesystem::path knownName;
    int flag = kPackedAlways;
  };
  // The files found, at most one per known name, ordered and looked up by known name.
  struct OutputFiles {
    std::filesystem::path workFolder;
    std::map<std::filesystem::path, OutputFile> files;
  };

  // Sums over the bodies of one mesh manifest.
  struct MeshCounts {
    int elements = 0;
    int nodes = 0;
  };

  // Copies the options and creates both protocol pipes; the exit code is -3. `monitor` is the
  // interruption monitor that a run watches (borrowed; the process-wide one unless a test gives its
  // own). Throws std::system_error when no pipe can be made.
  explicit TRUVOExecutor(const Options& options, InterruptionMonitor* monitor = nullptr);
  // Closes every pipe end still open.
  ~TRUVOExecutor();
  TRUVOExecutor(const TRUVOExecutor&) = delete;
  TRUVOExecutor& operator=(const TRUVOExecutor&) = delete;

  // The launch description of the run. Throws Exception "TRUVO not found" when the program is missing.
  ProcessExecutor::Options buildProcessOptions() const;

  // One run, blocking until the program has ended (or was interrupted) and both worker threads have
  // ended. Throws "TRUVO not found", ProcessExecutor::Exception when the start fails, and file-system
  // errors of failing existence tests; the solver's own failures show in `exitCode` and its files.
  // Call once, on the solve's thread.
  void run(Events& events);

  // -3 until a run has ended, then the child's exit code as ProcessExecutor reports it.
  int exitCode() const { return exitCode_; }
  // True once the library has failed the run, whatever the exit code: the solver did not read its
  // replies, so the run was stopped. Read after `run`.
  bool failed() const { return repliesUnread_.load(); }
  // The solver's assertion report of the run; empty until a run has started.
  const std::filesystem::path& assertsFile() const { return assertsFile_; }
  // truvoTempRoot(cloud) / "TRUVOCommandLineNotifyAsserts-<childPid>.txt".
  std::filesystem::path assertsFilePath(pid_t childPid) const;

  // The known output files in the work folder (kSurfaceMesh adds "surface", kVolumeMesh "volume"); empty when
  // none is there; of names that differ only in case, the known spelling is taken. Throws Exception when two
  // such names are one file, std::filesystem errors when the folder cannot be listed.
  std::optional<OutputFiles> collectOutputFiles(int meshKind) const;
  // Every entry of work folder / "trvResults" by its full path; empty when the folder is missing or empty.
  std::optional<OutputFiles> trvResultFiles() const;
  // Every entry of `workFolder` that the two collections above would take, whoever left it there: the
  // known output files and mesh folders in any spelling, the "dbg-" entries and "trvResults". Throws
  // std::filesystem errors when the folder cannot be listed.
  static std::vector<std::filesystem::path> collectableEntries(const std::filesystem::path& workFolder);
  std::filesystem::path plindoAdpJsonPath() const;
  std::filesystem::path stdoutStderrPath() const;
  // The sums of the first mesh manifest ("surface", then "volume"); empty when there is none. Throws
  // Exception "Malformed mesh manifest" or "Mesh manifest was missing root "MeshModel" element", and the
  // XML helpers' error for a missing attribute.
  std::optional<MeshCounts> readMeshManifests() const;

  // The worker thread bodies of a run: console output into "stdout-stderr.txt", and the pipe protocol.
  // Neither lets an exception out.
  void outputThreadBody(ThreadInfo info);
  void pipeioThreadBody(ThreadInfo info);

  // How serving the pipe ended. Both ends but the first leave the rest of the solver's input unhandled
  // (true as a bool).
  enum ServeEnd : int {
    // The pipe hung up, or `limits` ended serving.
    kServedToTheEnd = 0,
    // A frame longer than the protocol allows broke the stream.
    kBrokenStream = 1,
    // More replies waited than the ReplyQueue holds: the solver does not read them. The run fails.
    kRepliesUnread = 2,
  };

  // Serves the solver's messages from `fromSolverFd`, writing replies to `toSolverFd`, until one of the
  // ends above; for the last two, `unhandled`, when given, receives how many bytes of the rest were
  // already taken from the pipe. Reading never waits for a reply: one that finds the pipe full waits in a
  // ReplyQueue and goes out in its turn when the solver has read; `toSolverFd` is non-blocking meanwhile.
  // No reply is ever left out: past the queue's bound serving ends, with one log line. When serving ends
  // with bytes of the solver unread, the log says how many were discarded. An exception while a message
  // is handled is logged and the message dropped; a query still gets its reply, the one it would get
  // without a host to ask (check-cancel: `cancelling`; handshake, percent and range: 0). Runs on the
  // calling thread.
  static ServeEnd servePipe(int fromSolverFd, int toSolverFd, Events& events, const ServeLimits& limits,
                            std::uint64_t* unhandled = nullptr);
  // Reads and drops everything from `fd` until it hangs up or `limits` end it; logs how many bytes were
  // discarded, `alreadyTaken` (from servePipe) included, and returns that count.
  static std::uint64_t discardInput(int fd, const ServeLimits& limits, std::uint64_t alreadyTaken = 0);

 private:
  // The steps of `run`: the worker threads with the wait for the child (an exception of either end
  // stops the child and is rethrown once the threads are joined); the solver's assertion report as a
  // bug alert; the component logs copied from the temporary folder into the work folder.
  void superviseChild(ProcessExecutor& process, Events& events);
  void reportSolverAsserts() const;
  void copyComponentLogs() const;

  Options options_;
  InterruptionMonitor* monitor_;
  std::shared_ptr<Pipe> toSolver_;
  std::shared_ptr<Pipe> fromSolver_;
  std::filesystem::path assertsFile_;
  int exitCode_ = -3;
  // Set by the pipe thread; the wait for the child then stops it.
  std::atomic<bool> repliesUnread_{false};
};

}  // namespace ORVELKASTOSolver
