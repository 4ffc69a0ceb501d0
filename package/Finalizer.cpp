// The finalizer run: command line, crash callback, waiting and the copy of the program's output.
#include "package/Finalizer.h"

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "diagnostics/CrashReporter.h"
#include "diagnostics/ForegroundTaskQueue.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogScope.h"
#include "diagnostics/TextConversion.h"
#include "process/PosixCompat.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramName = "VoviruRazoraz.exe";
// The crash callback gives the main thread this long to hand the final notices to the job manager.
constexpr auto kFinalTasksLimit = std::chrono::seconds(30);
// After a terminate, how long the end of the program is waited for so that its exit code is known.
constexpr std::uint32_t kReapAfterTerminateMs = 3000;
// Once asked to stop, the output thread still takes what is buffered in the pipe, up to this much (a
// grandchild that keeps writing cannot hold it).
constexpr std::size_t kDrainLimit = 1 << 20;

std::string fileNameOf(const std::wstring& path) {
  if (path.empty()) return {};
  return fs::path(toUtf8(path)).filename().string();
}

// A free text must not be taken for an option by the program's parser: a leading blank keeps it a value.
std::string asValue(std::string text) {
  if (!text.empty() && text.front() == '-') text.insert(text.begin(), ' ');
  return text;
}

std::string statusText(int status) {
  switch (status) {
    case Finalizer::Request::Done:
      return "done";
    case Finalizer::Request::Failed:
      return "failed";
    case Finalizer::Request::Canceled:
      return "canceled";
    default:
      throw Finalizer::Exception("Unrecognized status");
  }
}

bool runForegroundTasks() {
  ForegroundTaskQueue::instance().runPending();
  return false;
}

// Writes one piece of the program's output to the log: carriage returns dropped, every line feed
// followed by the next line's time prefix.
void writeOutput(const std::string& bytes) {
  for (const char c : bytes) {
    if (c == '\r') continue;
    log(0) << c;
    if (c == '\n') log(1);
  }
}

// Sets the stop flag and joins the output thread, also when the wait leaves with an exception.
class OutputThread {
 public:
  OutputThread(ProcessExecutor& process, std::atomic<bool>& stop)
      : stop_(stop),
        thread_(Finalizer::outputThreadBody, std::ref(process), [&stop]() -> bool { return stop.load(); }) {}
  ~OutputThread() { join(); }
  void join() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool>& stop_;
  std::thread thread_;
};

}  // namespace

Finalizer::Request& Finalizer::Request::solverWorkerLog(const std::wstring& path) {
  solverWorkerLog_ = fileNameOf(path);
  return *this;
}

Finalizer::Request& Finalizer::Request::truvoBulkResults(const std::wstring& path) {
  truvoBulkResults_ = fileNameOf(path);
  return *this;
}

Finalizer::Request& Finalizer::Request::tdmBulkData(const std::wstring& path) {
  tdmBulkData_ = fileNameOf(path);
  return *this;
}

Finalizer::Request& Finalizer::Request::truvoStdOutStdErr(const std::wstring& path) {
  truvoStdOutStdErr_ = fileNameOf(path);
  return *this;
}

Finalizer::Request& Finalizer::Request::truvoStructuredMessageJson(const std::wstring& path) {
  truvoStructuredMessageJson_ = fileNameOf(path);
  return *this;
}

Finalizer::Finalizer(fs::path executableRoot, fs::path projectFile, std::string studyId, bool crash,
                     Hooks hooks)
    : executableRoot_(std::move(executableRoot)),
      projectFile_(std::move(projectFile)),
      studyId_(std::move(studyId)),
      crash_(crash),
      hooks_(std::move(hooks)) {}

void addResultFileArgument(ProcessExecutor::Options& options, const std::string& key,
                           const std::string& fileName) {
  if (fileName.empty()) return;
  options.addArgument("-r");
  options.addArgument(key + "," + fileName);
}

void Finalizer::run(const Request& request) {
  CrashReporter::CrashCallback saved = currentCrashReporter()->crashCallback();
  currentCrashReporter()->setCrashCallback([saved, hooks = hooks_](const fs::path& report) {
    if (saved) saved(report);
    std::vector<ForegroundTaskQueue::Task> tasks;
    if (hooks.resultsAvailable) tasks.push_back(hooks.resultsAvailable);
    if (hooks.jobShutdown) tasks.push_back(hooks.jobShutdown);
    ForegroundTaskQueue& queue = ForegroundTaskQueue::instance();
    queue.postFinal(tasks);
    const auto start = std::chrono::steady_clock::now();
    while (queue.hasPending() && std::chrono::steady_clock::now() - start < kFinalTasksLimit) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  struct Restore {
    CrashReporter::CrashCallback callback;
    ~Restore() { currentCrashReporter()->setCrashCallback(std::move(callback)); }
  } restore{std::move(saved)};
  launch(request);
}

void Finalizer::launch(const Request& request) {
  const fs::path program = executableRoot_ / kProgramName;
  if (!fs::exists(program)) throw Exception("Finalizer not found");

  ProcessExecutor::Options options;
  options.setProgram(toNativePath(program.string()));
  const std::string status = statusText(request.status());
  // The study id is a positional argument: one that looks like an option would change the command.
  if (!studyId_.empty() && studyId_.front() == '-') throw Exception("Invalid study id");

  std::string project = projectFile_.generic_string();
  if (!project.empty() && project.front() == '-') project = "./" + project;
  options.addArgument("-p");
  options.addArgument(quoteArgument(project));
  options.addArgument("-s");
  options.addArgument(status);
  options.addArgument(studyId_);
  if (!request.errorMessage().empty()) {
    options.addArgument("-em");
    options.addArgument(quoteArgument(asValue(request.errorMessage())));
  }
  if (crash_) options.addArgument("--crash");
  addResultFileArgument(options, "solverWorkerLog", request.solverWorkerLogName());
  addResultFileArgument(options, "truvoBulkResults", request.truvoBulkResultsName());
  addResultFileArgument(options, "tdmBulkData", request.tdmBulkDataName());
  addResultFileArgument(options, "truvoStdOutStdErr", request.truvoStdOutStdErrName());
  addResultFileArgument(options, "truvoStructuredMessageJson", request.truvoStructuredMessageJsonName());

  options.setOutputMode(ProcessExecutor::SharedPipe);
  options.setKillOnCrash(true);
  options.setLogStreams([]() -> std::ostream& { return log(1); }, []() -> std::ostream& { return log(9); },
                        []() -> std::ostream& { return log(5); }, []() -> std::ostream& { return log(17); });

  std::string commandLine;
  for (const std::string& argument : options.arguments()) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += argument;
  }
  log(1) << "Running VoviruRazoraz with arguments:" << std::endl;
  log(1) << commandLine << std::endl;

  ProcessExecutor process(options);
  process.start();

  std::atomic<bool> stop{false};
  OutputThread output(process, stop);
  if (!process.wait(timeLimitMs_, runForegroundTasks)) {
    log(1) << "VoviruRazoraz never terminated within a reasonable time frame" << std::endl;
    process.terminate();
    process.wait(kReapAfterTerminateMs, runForegroundTasks);
  }
  ForegroundTaskQueue::instance().runPending();
  output.join();
  // What the output thread posted after the last round still belongs before the exit code.
  ForegroundTaskQueue::instance().runPending();

  const int exitCode = process.exitCode();
  log(1) << "VoviruRazoraz exited with code " << exitCode << std::endl;
  if (exitCode != 0 && hooks_.finalizerFailed) hooks_.finalizerFailed();
}

void Finalizer::outputThreadBody(ProcessExecutor& process, const std::function<bool()>& stop) {
  LogScope scope("Finalizer::outputThreadBody");
  // The descriptor rather than the C stream: a blocked stream read could not see the stop request while
  // something else still holds the pipe open.
  const int fd = process.outputFd();
  if (fd < 0) return;
  ForegroundTaskQueue& queue = ForegroundTaskQueue::instance();
  queue.post([] { log(1); });
  bool stopping = false;
  std::size_t drained = 0;
  char buffer[4096];
  for (;;) {
    if (!stopping && stop()) stopping = true;
    PosixCompat::PollEntry ready{fd, POLLIN, 0};
    const int polled = PosixCompat::pollPipe(&ready, 1, stopping ? 0 : 100);
    if (polled <= 0) {
      if (polled < 0 || stopping) break;
      continue;
    }
    const ssize_t n = PosixCompat::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) break;
    queue.post([bytes = std::string(buffer, static_cast<std::size_t>(n))] { writeOutput(bytes); });
    if (stopping && (drained += static_cast<std::size_t>(n)) >= kDrainLimit) break;
  }
  queue.post([] { log(0) << std::endl; });
}

}  // namespace ORVELKASTOSolver
