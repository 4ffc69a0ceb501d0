// Child lifecycle over the process layer: spawn into a new process group with the output connected as
// the options say, poll for the end, and the explicit stop sequence (break, wait, terminate, wait) with a
// time limit at every step.
#include "process/ProcessExecutor.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>

#include "diagnostics/CrashReporter.h"
#include "diagnostics/TextConversion.h"
#include "process/Pipe.h"
#include "process/PosixCompat.h"

namespace ORVELKASTOSolver {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(50);
// How long terminate gives the group after SIGTERM, and after SIGKILL.
constexpr auto kTerminateGrace = std::chrono::milliseconds(1000);
constexpr auto kTerminatePoll = std::chrono::milliseconds(10);

// Where messages go when the caller names no stream: discarded. One per thread, so that concurrent
// executors never share a stream object.
std::ostream& discardStream() {
  struct NullBuffer : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  };
  thread_local NullBuffer buffer;
  thread_local std::ostream stream(&buffer);
  return stream;
}

// Signals the child's group; a child that left its group still gets the signal itself.
void signalChild(pid_t pid, int signal) {
  if (PosixCompat::kill(-pid, signal) != 0) PosixCompat::kill(pid, signal);
}

// Polls until the child has ended (without reaping it) or `limit` has passed.
bool awaitEnd(pid_t pid, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const int ended = PosixCompat::hasEnded(pid);
    if (ended != 0) return true;  // ended, or no longer ours to wait for
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kTerminatePoll);
  }
}

// Polls until no member of `group` is left running or `limit` has passed.
bool awaitGroupEnd(pid_t group, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (PosixCompat::groupHasLiveMembers(group) == 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kTerminatePoll);
  }
}

// Ends what is left of an ended child's process group (its own children, which would otherwise outlive
// the run and keep its pipes open): SIGTERM, then SIGKILL after the grace period. Called before the
// child is reaped, so that its id still names the group and cannot have been given to another process.
void endGroupRemainder(pid_t group) {
  if (PosixCompat::groupHasLiveMembers(group) == 0) return;
  PosixCompat::kill(-group, PosixCompat::SignalTerminate);
  if (awaitGroupEnd(group, kTerminateGrace)) return;
  PosixCompat::kill(-group, PosixCompat::SignalKill);
  awaitGroupEnd(group, kTerminateGrace);
}

// Descriptors that others opened without close-on-exec (the host's own pipes among them) are closed in
// the child, so that it cannot hold them open; only the named ones go across. A dup2 onto the same
// number is what keeps a close-on-exec descriptor open across the exec.
void passOnlyNamedDescriptors(PosixCompat::SpawnFileActions& actions, const std::vector<int>& named) {
  for (const int fd : PosixCompat::inheritableDescriptors()) {
    if (std::find(named.begin(), named.end(), fd) == named.end()) PosixCompat::addClose(&actions, fd);
  }
  for (const int fd : named) PosixCompat::addDup2(&actions, fd, fd);
}

}  // namespace

ProcessExecutor::Options::Options()
    : info_(discardStream), warning_(discardStream), error_(discardStream), debug_(discardStream) {}

void ProcessExecutor::Options::setProgram(const std::string& program) {
  arguments_.clear();
  arguments_.push_back(program);
}

void ProcessExecutor::Options::setProgramW(const std::wstring& program) { setProgram(toUtf8(program)); }

void ProcessExecutor::Options::addArgument(const std::string& argument) { arguments_.push_back(argument); }

void ProcessExecutor::Options::addArgumentW(const std::wstring& argument) { addArgument(toUtf8(argument)); }

void ProcessExecutor::Options::ensureEnvironment() {
  if (environmentEdited_) return;
  environment_ = PosixCompat::environment();
  environmentEdited_ = true;
}

void ProcessExecutor::Options::setEnvironmentVariable(const std::string& name, const std::string& value) {
  ensureEnvironment();
  PosixCompat::editEnvironment(environment_, name, &value);
}

void ProcessExecutor::Options::setEnvironmentVariable(const std::wstring& name, const std::wstring& value) {
  setEnvironmentVariable(toUtf8(name), toUtf8(value));
}

void ProcessExecutor::Options::unsetEnvironmentVariable(const std::string& name) {
  ensureEnvironment();
  PosixCompat::editEnvironment(environment_, name, nullptr);
}

void ProcessExecutor::Options::unsetEnvironmentVariable(const std::wstring& name) {
  unsetEnvironmentVariable(toUtf8(name));
}

void ProcessExecutor::Options::setLogStreams(LogStreamProvider info, LogStreamProvider warning,
                                             LogStreamProvider error, LogStreamProvider debug) {
  info_ = std::move(info);
  warning_ = std::move(warning);
  error_ = std::move(error);
  debug_ = std::move(debug);
}

const char* const* ProcessExecutor::Options::argv() {
  argvPointers_ = PosixCompat::pointerArray(arguments_);
  return argvPointers_.data();
}

const char* const* ProcessExecutor::Options::envp() {
  if (!environmentEdited_ || environment_.empty()) return nullptr;
  envpPointers_ = PosixCompat::pointerArray(environment_);
  return envpPointers_.data();
}

ProcessExecutor::ProcessExecutor(const Options& options) : options_(options) {}

ProcessExecutor::~ProcessExecutor() {
  try {
    if (running_) {
      terminate();
      const pid_t child = pid_;
      if (PosixCompat::hasEnded(child) == 1) {
        endGroupRemainder(child);
        int status = 0;
        PosixCompat::waitpid(child, &status, 0);
      } else {
        // Not even SIGKILL ended it yet (uninterruptible sleep): reap it whenever it ends, without
        // holding up the caller.
        std::thread([child] {
          int status = 0;
          PosixCompat::waitpid(child, &status, 0);
        }).detach();
      }
      running_ = false;
    }
    restoreCrashCallback();
  } catch (...) {
  }
}

std::ostream& ProcessExecutor::warning() {
  if (options_.warning_) return options_.warning_();
  return discardStream();
}

void ProcessExecutor::start() {
  if (running_) throw Exception("Can't start the process because it is already running");
  if (options_.killOnCrash()) installCrashCallback();
  exitStatus_ = -2;

  PosixCompat::SpawnAttributes attributes;
  PosixCompat::initAttributes(&attributes);
  PosixCompat::setFlags(&attributes, PosixCompat::SpawnNewProcessGroup);
  PosixCompat::setProcessGroup(&attributes, 0);
  PosixCompat::setNoWindow(&attributes, 1);
  if (!options_.workingDirectory().empty()) {
    PosixCompat::setWorkingDirectory(&attributes, options_.workingDirectory().c_str());
  }

  PosixCompat::SpawnFileActions actions;
  PosixCompat::initFileActions(&actions);
  // No child reads the host's standard input: a prompt (7-Zip's on a password or a name clash) would
  // wait on a terminal or an open pipe for ever, and fails at once on the null device.
  PosixCompat::addOpen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int spawnError = connectOutput(actions);
  passOnlyNamedDescriptors(actions, options_.inheritedDescriptors());

  pid_t childPid = -1;
  if (spawnError == 0) {
    const char* const* argv = options_.argv();
    const char* const* envp = options_.envp();
    spawnError =
        argv[0] ? PosixCompat::spawnUtf8(&childPid, argv[0], &actions, &attributes, argv, envp) : ENOENT;
  }
  PosixCompat::destroyFileActions(&actions);
  PosixCompat::destroyAttributes(&attributes);

  // The parent lets go of the write ends, so that the reader sees end of file once the child and its
  // own children have closed theirs.
  if (outputPipe_) outputPipe_->closeWriteEnd();
  if (errorPipe_) errorPipe_->closeWriteEnd();

  if (spawnError != 0) {
    restoreCrashCallback();
    throw Exception("Error starting process", spawnError);
  }
  pid_ = childPid;
  running_ = true;
}

int ProcessExecutor::connectOutput(PosixCompat::SpawnFileActions& actions) {
  outputPipe_.reset();
  errorPipe_.reset();
  auto connect = [&actions](const std::shared_ptr<Pipe>& pipe, int target) {
    PosixCompat::addClose(&actions, pipe->readFd());
    PosixCompat::addDup2(&actions, pipe->writeFd(), target);
  };
  auto closeWriteCopies = [&actions](const std::shared_ptr<Pipe>& pipe) {
    if (pipe) PosixCompat::addClose(&actions, pipe->writeFd());
  };
  int spawnError = 0;
  try {
    switch (options_.outputMode()) {
      case OutputToPipe:
        outputPipe_ = std::make_shared<Pipe>();
        connect(outputPipe_, 1);
        break;
      case ErrorToPipe:
        outputPipe_ = std::make_shared<Pipe>();
        connect(outputPipe_, 2);
        break;
      case OutputAndErrorPipes:
        outputPipe_ = std::make_shared<Pipe>();
        errorPipe_ = std::make_shared<Pipe>();
        connect(outputPipe_, 1);
        connect(errorPipe_, 2);
        break;
      case SharedPipe:
        outputPipe_ = std::make_shared<Pipe>();
        errorPipe_ = outputPipe_;
        connect(outputPipe_, 1);
        PosixCompat::addDup2(&actions, outputPipe_->writeFd(), 2);
        break;
      case NullDevice:
        PosixCompat::addOpen(&actions, 1, "/dev/null", O_WRONLY | O_APPEND, 0);
        PosixCompat::addOpen(&actions, 2, "/dev/null", O_WRONLY | O_APPEND, 0);
        break;
      default:
        break;
    }
  } catch (const std::system_error& e) {
    spawnError = e.code().value();
  }
  closeWriteCopies(outputPipe_);
  if (errorPipe_ != outputPipe_) closeWriteCopies(errorPipe_);
  return spawnError;
}

void ProcessExecutor::recordEnd(int status) {
  if (WIFEXITED(status)) {
    exitStatus_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exitStatus_ = 128 + WTERMSIG(status);
  } else {
    warning() << "Process exited for non-exit, non-signal reason!" << std::endl;
  }
  running_ = false;
  restoreCrashCallback();
}

bool ProcessExecutor::wait(std::uint32_t timeoutMs, const StopPredicate& stopPredicate) {
  if (!running_) return true;
  const auto start = Clock::now();
  const auto limit = std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int ended = PosixCompat::hasEnded(pid_);
    pid_t r = ended < 0 ? -1 : 0;
    int status = 0;
    if (ended == 1) {
      endGroupRemainder(pid_);
      r = PosixCompat::waitpid(pid_, &status, 0);
    }
    if (r == pid_) {
      recordEnd(status);
      return true;
    }
    if (r < 0) {
      const int error = errno;
      if (error == ECHILD) {
        // The process that waited for it was ended: the child went with it, nothing is left to signal.
        running_ = false;
        restoreCrashCallback();
        throw Exception(
            "Lost the child process with PID " + std::to_string(pid_) + ": its end can no longer be known",
            error);
      }
      throw Exception("Executor was interrupted while waiting");
    }
    if (Clock::now() - start >= limit) return false;
    if (stopPredicate && stopPredicate()) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool ProcessExecutor::join(const StopPredicate& stopPredicate) {
  if (!running_) return true;
  wait(std::numeric_limits<std::uint32_t>::max(), stopPredicate);
  if (running_) {
    warning() << "Process with PID " << pid_ << " was still running after join" << std::endl;
    return false;
  }
  return true;
}

void ProcessExecutor::interrupt(std::uint32_t graceMs) {
  if (!running_) {
    warning() << "Process was not running when interrupt was called" << std::endl;
    return;
  }
  signalChild(pid_, PosixCompat::SignalBreak);
  if (wait(graceMs)) return;
  warning() << "Process join didn't return in the grace period after stop" << std::endl;
  terminate();
  if (wait(graceMs)) return;
  // "termiante" is kept as it is: log readers match this exact text.
  warning() << "Process join didn't return in the grace period after termiante" << std::endl;
}

int ProcessExecutor::stop() {
  if (!running_) {
    warning() << "Process was not running when stop was called" << std::endl;
    return -1;
  }
  return PosixCompat::kill(-pid_, PosixCompat::SignalBreak);
}

void ProcessExecutor::terminate() {
  if (!running_) {
    warning() << "Process with PID " << pid_ << " was not running when terminate was called" << std::endl;
    return;
  }
  signalChild(pid_, PosixCompat::SignalTerminate);
  if (awaitEnd(pid_, kTerminateGrace)) return;
  signalChild(pid_, PosixCompat::SignalKill);
  awaitEnd(pid_, kTerminateGrace);
}

int ProcessExecutor::exitCode() {
  if (running_) {
    warning() << "Process with PID " << pid_ << " is still running and won't have a valid exit code"
              << std::endl;
  }
  return exitStatus_;
}

std::FILE* ProcessExecutor::outputFile() { return outputPipe_ ? outputPipe_->readFile() : nullptr; }

std::FILE* ProcessExecutor::errorFile() { return errorPipe_ ? errorPipe_->readFile() : nullptr; }

int ProcessExecutor::outputFd() const { return outputPipe_ ? outputPipe_->readFd() : -1; }

int ProcessExecutor::errorFd() const { return errorPipe_ ? errorPipe_->readFd() : -1; }

void ProcessExecutor::installCrashCallback() {
  if (crashCallbackSwapped_) return;
  CrashReporter* reporter = currentCrashReporter();
  savedCrashCallback_ = reporter->crashCallback();
  crashCallbackSwapped_ = true;
  // Runs on the crashing thread: only the saved callback and kill(), without locks.
  reporter->setCrashCallback([this, saved = savedCrashCallback_](const std::filesystem::path& path) {
    if (saved) saved(path);
    const pid_t child = pid_;
    if (running_ && child > 0) PosixCompat::kill(-child, PosixCompat::SignalTerminate);
  });
}

void ProcessExecutor::restoreCrashCallback() {
  if (!crashCallbackSwapped_) return;
  currentCrashReporter()->setCrashCallback(std::move(savedCrashCallback_));
  savedCrashCallback_ = nullptr;
  crashCallbackSwapped_ = false;
}

std::string quoteArgument(const std::string& argument) { return argument; }

std::wstring quoteArgumentW(const std::wstring& argument) { return argument; }

std::string toNativePath(const std::string& path) { return path; }

std::wstring toNativePathW(const std::wstring& path) { return path; }

}  // namespace ORVELKASTOSolver
