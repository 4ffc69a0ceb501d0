// One run of the solver program: launch description, the run with its two worker threads, and the copy
// of the console output.
#include "Solver/TRUVOExecutor.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <sstream>
#include <system_error>
#include <thread>

#include "Solver/Analytics.h"
#include "Solver/DrainAfterEnd.h"
#include "Solver/InterruptionMonitor.h"
#include "Solver/IsolationTempFolder.h"
#include "Solver/PathExists.h"
#include "Solver/TimeTicks.h"
#include "diagnostics/AlertSettings.h"
#include "diagnostics/BugAlert.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogScope.h"
#include "diagnostics/SafeFile.h"
#include "process/Pipe.h"
#include "process/PosixCompat.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& jobArguments(TRUVOExecutor::JobType jobType) {
  static const std::vector<std::string> kNone;
  // By job type.
  static const std::vector<std::string> kJobs[] = {
      {"/breps"},
      {"/contacts"},
      {"/meshes", "/meshoutput:3"},
      {"/breps", "/contacts", "/meshes", "/meshoutput:3"},
      {"/results", "/resultoutput:3"},
      {"/refine", "/results", "/meshoutput:3", "/resultoutput:3"},
  };
  if (jobType < TRUVOExecutor::Breps || jobType > TRUVOExecutor::RefineResults) return kNone;
  return kJobs[jobType];
}

std::string linePrefix() { return "[" + formatUtcTimestamp(currentTimeTicks()) + "] "; }

void logCommandLine(const std::vector<std::string>& arguments) {
  log(1) << "Running TRUVOCommandLine with arguments:\n";
  log(1);
  for (std::size_t i = 0; i < arguments.size(); ++i) log(0) << (i == 0 ? "" : " ") << arguments[i];
  log(0) << "\n";
}

// Copies a component log out of a temporary folder that others may write: only a regular file of this
// process's user, reached without a link, is taken, and it replaces what is under the target's name
// rather than writing through it. Failures are ignored.
void copyComponentLog(const fs::path& from, const fs::path& to) {
  try {
    SafeFile source = SafeFile::read(from);
    if (source.owner() != ::geteuid()) return;
    SafeFile::copyReplacing(std::move(source), to);
  } catch (const fs::filesystem_error&) {
  }
}

}  // namespace

TRUVOExecutor::Options::Options(JobType jobType, fs::path executableRootFolder, fs::path workFolder,
                                std::vector<std::string> truvoVariables, std::string studyUuid, bool cloud,
                                bool noEdges)
    : jobType(jobType),
      executableRootFolder(std::move(executableRootFolder)),
      workFolder(std::move(workFolder)),
      truvoVariables(std::move(truvoVariables)),
      studyUuid(std::move(studyUuid)),
      cloud(cloud),
      noEdges(noEdges) {}

TRUVOExecutor::TRUVOExecutor(const Options& options, InterruptionMonitor* monitor)
    : options_(options),
      monitor_(monitor != nullptr ? monitor : &InterruptionMonitor::instance()),
      toSolver_(std::make_shared<Pipe>()),
      fromSolver_(std::make_shared<Pipe>()) {}

TRUVOExecutor::~TRUVOExecutor() {
  toSolver_->close();
  fromSolver_->close();
}

ProcessExecutor::Options TRUVOExecutor::buildProcessOptions() const {
  ProcessExecutor::Options launch;
  const fs::path program = options_.executableRootFolder / "TRUVOCommandLine.exe";
  if (!pathExists(program)) throw Exception("TRUVO not found");
  launch.setProgram(toNativePath(program.string()));

  // The child gets exactly these two ends, under the numbers named here.
  launch.addArgument("/ind:" + std::to_string(toSolver_->readFd()) + "," +
                     std::to_string(fromSolver_->writeFd()));
  launch.inheritDescriptor(toSolver_->readFd());
  launch.inheritDescriptor(fromSolver_->writeFd());
  launch.addArgument("/clientdataversion:1");
  for (const std::string& argument : jobArguments(options_.jobType)) launch.addArgument(argument);
  launch.addArgument("/tavrel");
  launch.addArgument("/trevalon");
  launch.addArgument(options_.studyUuid);
  if (options_.noEdges) launch.addArgument("/noedges");
  if (!AlertSettings::instance().qaMode()) launch.addArgument("/muteasserts");
  launch.addArgument("/folder");
  launch.addArgument(quoteArgument(toNativePath(options_.workFolder.string())));

  const std::string root = toNativePath(options_.executableRootFolder.string());
  if (const char* path = PosixCompat::getenv("PATH"); path != nullptr) {
    launch.setEnvironmentVariable(std::string("PATH"), root + ":" + path);
  } else {
    launch.setEnvironmentVariable(std::string("PATH"), root);
  }
  if (options_.cloud) {
    launch.setEnvironmentVariable(std::string("TRUVO_RunningOnCloud"), std::string("1"));
    launch.setEnvironmentVariable(std::string("TRUVO_DebugInfo"), std::string("1"));
  }
  const std::string temp = toNativePath(truvoTempRoot(options_.cloud).string());
  for (const char* name : {"TMP", "TEMP", "TMPDIR", "TEMPDIR"})
    launch.setEnvironmentVariable(std::string(name), temp);
  launch.setEnvironmentVariable(std::string("IPCDIR"), toNativePath(systemTempPath().string()));
  for (const std::string& variable : options_.truvoVariables) {
    const std::size_t at = variable.find('=');
    if (at == std::string::npos) {
      launch.setEnvironmentVariable(variable, variable);
    } else {
      launch.setEnvironmentVariable(variable.substr(0, at), variable.substr(at + 1));
    }
  }

  launch.setOutputMode(ProcessExecutor::SharedPipe);
  launch.setKillOnCrash(true);
  launch.setLogStreams([]() -> std::ostream& { return log(1); }, []() -> std::ostream& { return log(9); },
                       []() -> std::ostream& { return log(5); }, []() -> std::ostream& { return log(17); });
  return launch;
}

fs::path TRUVOExecutor::assertsFilePath(pid_t childPid) const {
  return truvoTempRoot(options_.cloud) /
         ("TRUVOCommandLineNotifyAsserts-" + std::to_string(childPid) + ".txt");
}

fs::path TRUVOExecutor::plindoAdpJsonPath() const { return options_.workFolder / "plindo_adp.json"; }

fs::path TRUVOExecutor::stdoutStderrPath() const { return options_.workFolder / "stdout-stderr.txt"; }

void TRUVOExecutor::run(Events& events) {
  ProcessExecutor::Options launch = buildProcessOptions();
  logCommandLine(launch.arguments());

  std::error_code ignored;
  fs::remove(options_.workFolder / "truvoErrors.xml", ignored);
  fs::remove(options_.workFolder / "meshFail.xml", ignored);

  ProcessExecutor process(launch);
  exitCode_ = -3;
  process.start();

  // From now on the child holds the only write end of fromSolver, so our reads see the pipe hang up
  // when it ends.
  fromSolver_->closeWriteEnd();
  toSolver_->closeReadEnd();
  assertsFile_ = assertsFilePath(process.pid());
  superviseChild(process, events);

  exitCode_ = process.exitCode();
  log(1) << "TRUVOCommandLine exited with code " << exitCode_ << "\n";
  if (exitCode_ != 0) Analytics::instance().setTruvoExitCode(exitCode_);
  reportSolverAsserts();
  copyComponentLogs();
}

void TRUVOExecutor::superviseChild(ProcessExecutor& process, Events& events) {
  // Set once the child, and with it the rest of its process group, has ended: the worker threads then
  // read what is left in their pipes, within the bounds after the end.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto abandon = std::make_shared<std::atomic<bool>>(false);
  InterruptionMonitor* monitor = monitor_;
  const ThreadInfo info{&process, &events,
                        [monitor, abandon] {
                          return abandon->load() || monitor->state() == InterruptionMonitor::kInterruptedLong;
                        },
                        [ended] { return ended->load(); }, [monitor] { return monitor->isInterrupted(); }};

  std::thread outputThread;
  std::thread pipeThread;
  std::exception_ptr failure;
  try {
    outputThread = std::thread(&TRUVOExecutor::outputThreadBody, this, info);
    pipeThread = std::thread(&TRUVOExecutor::pipeioThreadBody, this, info);
    process.join([&] {
      events.tick();
      return monitor->isInterrupted() || repliesUnread_;
    });
    if (monitor->isInterrupted()) {
      log(1) << "Cancel signal received.  Interrupting TRUVO.\n";
      process.interrupt(500);
    } else if (repliesUnread_ && process.isRunning()) {
      // The pipe thread no longer answers: a solver that waits for a reply would wait for ever.
      log(1) << "TRUVO does not read its replies.  Interrupting TRUVO.\n";
      process.interrupt(500);
    }
  } catch (...) {
    failure = std::current_exception();
    // Whatever failed, the child must not outlive the run and the threads must be joined.
    if (process.isRunning()) process.interrupt(500);
    abandon->store(true);
  }
  // A child that outlasted even the kill is not waited for: the threads stop at once, and the
  // executor's destructor reaps it.
  if (process.isRunning()) {
    abandon->store(true);
  } else {
    ended->store(true);
  }
  if (outputThread.joinable()) outputThread.join();
  if (pipeThread.joinable()) pipeThread.join();
  fromSolver_->closeReadEnd();
  toSolver_->closeWriteEnd();
  if (failure) std::rethrow_exception(failure);
}

void TRUVOExecutor::reportSolverAsserts() const {
  if (pathExists(assertsFile_)) {
    log(1) << "Warning:  TRUVO asserted and/or bug alerted during its execution!\n";
    // The file may sit in the shared temporary folder: a link or a FIFO planted there is not read.
    std::string content;
    try {
      content = SafeFile::readAll(assertsFile_);
    } catch (const fs::filesystem_error& e) {
      log(1) << "The TRUVO asserts file could not be read: " << e.code().message() << std::endl;
    }
    // The fixed line 362 is part of the alert's text, which the bug reports are matched on, not this
    // file's line: kept on purpose.
    bugAlert(content.c_str(), "TRUVOExecutor::run",
             "void ORVELKASTOSolver::TRUVOExecutor::run(ORVELKASTOSolver::TRUVOExecutor::Events&)", __FILE__,
             362);
  }
}

void TRUVOExecutor::copyComponentLogs() const {
  const fs::path tempRoot = truvoTempRoot(options_.cloud);
  const bool isolated = !activeIsolationFolderName().empty();
  if (pathExists(tempRoot / "Holvrane.log")) {
    copyComponentLog(tempRoot / "Holvrane.log",
                     options_.workFolder / (isolated ? "Holvrane-TRUVO.log" : "Holvrane.log"));
  }
  if (isolated && pathExists(tempRoot.parent_path() / "Holvrane.log")) {
    copyComponentLog(tempRoot.parent_path() / "Holvrane.log", options_.workFolder / "Holvrane.log");
  }
}

void TRUVOExecutor::outputThreadBody(ThreadInfo info) {
  try {
    LogScope scope("TRUVOExecutor::outputThreadBody");
    const int fd = info.process->outputFd();
    if (fd < 0) return;
    // Without the file the output is still drained, so that the child never blocks on a full pipe.
    std::FILE* file = nullptr;
    try {
      SafeFile opened = SafeFile::replace(stdoutStderrPath());
      file = ::fdopen(opened.fd(), "wb");
      if (file != nullptr) opened.release();
    } catch (const fs::filesystem_error&) {
    }
    auto put = [file](const char* data, std::size_t n) {
      if (file != nullptr) std::fwrite(data, 1, n, file);
    };
    std::string prefix = linePrefix();
    put(prefix.data(), prefix.size());
    char buffer[4096];
    DrainAfterEnd drain(info.childEnded, fd, kSilenceAfterEnd, kDrainLimitAfterEnd);
    for (;;) {
      if (info.stopRequested()) break;
      if (drain.limitReached()) {
        // One insertion, so that the pipe thread, which may stop at the same moment, cannot split it.
        const long left = PosixCompat::bytesAvailable(fd);
        std::ostringstream line;
        line << "The solver's console output still came "
             << std::chrono::duration<double>(drain.limit()).count()
             << " s after the solver had ended, from a process outside its group: copying stopped, "
             << (left > 0 ? left : 0) << " bytes left unread\n";
        log(9) << line.str() << std::flush;
        break;
      }
      PosixCompat::PollEntry entry{};
      entry.fd = fd;
      entry.events = POLLIN;
      const int polled = PosixCompat::pollPipe(&entry, 1, 100);
      if (polled == 0) {
        if (drain.silenceReached()) break;
        continue;
      }
      if (polled < 0 || (entry.revents & POLLIN) == 0) break;
      const ssize_t count = PosixCompat::read(fd, buffer, sizeof buffer);
      // End of the output, or a read that fails: either way nothing more will come.
      if (count <= 0) break;
      drain.noteBytes(static_cast<std::size_t>(count));
      std::size_t lineStart = 0;
      for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        if (buffer[i] != '\n') continue;
        put(buffer + lineStart, i + 1 - lineStart);
        prefix = linePrefix();
        put(prefix.data(), prefix.size());
        lineStart = i + 1;
      }
      put(buffer + lineStart, static_cast<std::size_t>(count) - lineStart);
    }
    if (file != nullptr) {
      std::fputc('\n', file);
      std::fclose(file);
    }
  } catch (const std::exception& e) {
    log(9) << "Copying the solver's output failed: " << e.what() << "\n";
  } catch (...) {
    log(9) << "Copying the solver's output failed\n";
  }
}

}  // namespace ORVELKASTOSolver
