// Runs one child program: built from an `Options` record (program and arguments, environment edits, how
// the child's standard output and error are connected, working folder, kill-on-crash, where the
// executor's own messages go), it starts the child in a process group of its own and lets the caller
// wait with a time limit and a stop predicate, join, interrupt with grace periods, stop, terminate and
// read the exit code. It owns the pipes that carry the child's output. Every child it starts is reaped,
// at the latest by its destructor, and once a child has ended nothing of its process group is left
// running.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "diagnostics/TextException.h"

namespace ORVELKASTOSolver {

class Pipe;
namespace PosixCompat {
struct SpawnFileActions;
}

class ProcessExecutor {
 public:
  class Exception : public TextException {
   public:
    using TextException::TextException;
    // "<text> [errno = <errorNumber>]".
    Exception(const std::string& text, int errorNumber) : TextException(withErrorNumber(text, errorNumber)) {}
  };

  using LogStreamProvider = std::function<std::ostream&()>;
  using StopPredicate = std::function<bool()>;

  // How the child's standard output and error are connected (standard input is always the null
  // device). Any other value behaves as OutputInherit.
  static constexpr int OutputInherit = 0;        // both inherited
  static constexpr int OutputToPipe = 1;         // output into the output pipe, error inherited
  static constexpr int ErrorToPipe = 2;          // error into the output pipe, output inherited
  static constexpr int OutputAndErrorPipes = 3;  // output into the output pipe, error into the error pipe
  static constexpr int SharedPipe = 4;           // both into one pipe (outputFile and errorFile alike)
  static constexpr int NullDevice = 5;           // both to /dev/null

  // The launch description; an executor copies it, so later changes do not reach a built executor.
  class Options {
   public:
    // No arguments, environment inherited, OutputInherit, no kill-on-crash, the parent's working folder,
    // messages discarded.
    Options();

    // Clear the argument list and make `program` argument 0 (the program that is started; a path, not
    // searched in PATH).
    void setProgram(const std::string& program);
    void setProgramW(const std::wstring& program);
    // Append one argument; it reaches the child as one argv entry, unchanged.
    void addArgument(const std::string& argument);
    void addArgumentW(const std::wstring& argument);

    // The first edit copies the process environment. Set: the first entry with this name (names are
    // case-sensitive) gets the value, else NAME=VALUE is appended. Unset: the first entry with the name
    // is removed. Wide texts without a UTF-8 form throw std::range_error "bad conversion".
    void setEnvironmentVariable(const std::string& name, const std::string& value);
    void setEnvironmentVariable(const std::wstring& name, const std::wstring& value);
    void unsetEnvironmentVariable(const std::string& name);
    void unsetEnvironmentVariable(const std::wstring& name);
    // Makes the environment copy without editing it.
    void ensureEnvironment();

    void setOutputMode(int mode) { outputMode_ = mode; }
    int outputMode() const { return outputMode_; }
    // When set, a crash of the library while the child runs also ends the child's process group.
    void setKillOnCrash(bool kill) { killOnCrash_ = kill; }
    bool killOnCrash() const { return killOnCrash_; }
    // Empty = the parent's working folder.
    void setWorkingDirectory(const std::filesystem::path& folder) { workingDirectory_ = folder; }
    const std::filesystem::path& workingDirectory() const { return workingDirectory_; }
    // The executor writes each of its own messages, one a line, to the warning stream.
    void setLogStreams(LogStreamProvider info, LogStreamProvider warning, LogStreamProvider error,
                       LogStreamProvider debug);

    // The child gets the caller's descriptor `fd` open under the same number; apart from its standard
    // streams, the child has no other descriptor of this process. The caller keeps owning `fd`.
    void inheritDescriptor(int fd) { inheritedDescriptors_.push_back(fd); }
    const std::vector<int>& inheritedDescriptors() const { return inheritedDescriptors_; }

    const std::vector<std::string>& arguments() const { return arguments_; }
    const std::vector<std::string>& environment() const { return environment_; }
    bool environmentEdited() const { return environmentEdited_; }

    // Null-terminated pointer arrays into the lists, valid until the next call or change. `envp` is null
    // when the environment was never edited or is empty (the child then inherits the process's).
    const char* const* argv();
    const char* const* envp();

   private:
    friend class ProcessExecutor;

    std::vector<std::string> arguments_;
    bool environmentEdited_ = false;
    std::vector<std::string> environment_;
    int outputMode_ = OutputInherit;
    bool killOnCrash_ = false;
    std::filesystem::path workingDirectory_;
    LogStreamProvider info_, warning_, error_, debug_;
    std::vector<int> inheritedDescriptors_;
    std::vector<const char*> argvPointers_;
    std::vector<const char*> envpPointers_;
  };

  // Copies the options; not running, pid -1, exit status -2, no pipes.
  explicit ProcessExecutor(const Options& options);
  // A running child's group gets terminate (SIGTERM, then SIGKILL after the grace period) and the child
  // is reaped after the rest of its group has ended; a swapped crash callback is given back. Never
  // throws.
  ~ProcessExecutor();
  ProcessExecutor(const ProcessExecutor&) = delete;
  ProcessExecutor& operator=(const ProcessExecutor&) = delete;

  // Starts the child, which is killed when the calling thread ends (the process's end included, however
  // it ends): start, wait and destroy on one thread that outlives the child. Throws Exception "Can't
  // start the process because it is already running", or "Error starting process [errno = <n>]" when the
  // program cannot be started (ENOENT for a missing one); a failed start leaves the executor not running.
  void start();

  // Polls every 50 ms until the child has ended (true; also when nothing runs), `timeoutMs` has passed
  // or `stopPredicate` (may be empty) returned true (false). The time limit is tested first, so a limit
  // of 0 returns at once. When the child has ended, the rest of its process group gets SIGTERM, and
  // SIGKILL after the terminate grace period, before the wait returns (so up to about 2 s beyond the
  // limit). Throws Exception "Lost the child process with PID <n>: its end can no longer be known
  // [errno = 10]" when the process that waits for it on the library's behalf was killed (the child is then
  // killed too, and the executor not running), and "Executor was interrupted while waiting" when the
  // wait fails otherwise.
  bool wait(std::uint32_t timeoutMs, const StopPredicate& stopPredicate = {});
  // `wait` without a practical time limit; false (with a message) when the predicate stopped it.
  bool join(const StopPredicate& stopPredicate = {});
  // Console break to the child's group, up to `graceMs` for it to end, then terminate and up to
  // `graceMs` again. Returns when the child has ended or both grace periods have passed.
  void interrupt(std::uint32_t graceMs);
  // Sends the console break (SIGINT) to the child's group; the result of the kill, or -1 when not running.
  int stop();
  // SIGTERM to the child's group, up to 1 s for the child to end, then SIGKILL to the group and up to
  // 1 s more. Does not reap the child: a later wait sees the end.
  void terminate();

  // The child's exit code (0 to 255) once a wait has seen it exit; 128 + the signal number when it was
  // ended by a signal; -2 before that (with a message while it runs).
  int exitCode();
  bool isRunning() const { return running_; }
  pid_t pid() const { return pid_; }

  // C stream (mode "rb", opened on first use) or descriptor of the read end of the output or error
  // pipe; null or -1 when the output mode made no such pipe. Only the thread that reads the pipe calls
  // these (while another thread waits); they are not locked.
  std::FILE* outputFile();
  std::FILE* errorFile();
  int outputFd() const;
  int errorFd() const;

 private:
  // Makes the pipes the output mode asks for and connects their write ends in `actions`; 0, or the
  // error number when a pipe cannot be made.
  int connectOutput(PosixCompat::SpawnFileActions& actions);
  std::ostream& warning();
  void installCrashCallback();
  void restoreCrashCallback();
  void recordEnd(int status);

  Options options_;
  std::atomic<bool> running_{false};
  std::atomic<pid_t> pid_{-1};
  int exitStatus_ = -2;
  std::shared_ptr<Pipe> outputPipe_;
  std::shared_ptr<Pipe> errorPipe_;
  bool crashCallbackSwapped_ = false;
  std::function<void(const std::filesystem::path&)> savedCrashCallback_;
};

// Argument and path texts as the child expects them here: arguments travel as separate argv entries,
// so nothing is quoted, and paths are already in native form.
std::string quoteArgument(const std::string& argument);
std::wstring quoteArgumentW(const std::wstring& argument);
std::string toNativePath(const std::string& path);
std::wstring toNativePathW(const std::wstring& path);

}  // namespace ORVELKASTOSolver
