/*
 * Starts a shell command in a child process with its output sent to a file, then lets a test poll
 * that file, signal the process and collect its end. The constructor builds the script, argument
 * and environment arrays first, and the child then only redirects its descriptors and calls
 * execve. Later calls go through the optional child_, which stays empty when the output file
 * cannot be opened; signals then do nothing and waits give no status.
 */
#include "tests/support/BackgroundCommand.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

namespace orvtest {

namespace {

// "NAME=" of a variable's "NAME=value".
std::string nameOf(const std::string& variable) { return variable.substr(0, variable.find('=')) + "="; }

// The test's environment with `changes` in place of the variables of their names.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> out = changes;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool changed = false;
    // The "=" kept in the prefix makes whole names match: a change "A=1" drops "A=0" but leaves
    // "AB=0" in place.
    for (const std::string& change : changes) changed = changed || text.starts_with(nameOf(change));
    if (!changed) out.push_back(text);
  }
  return out;
}

}  // namespace

BackgroundCommand::BackgroundCommand(const std::string& commandLine, std::filesystem::path outputFile)
    : BackgroundCommand(commandLine, std::move(outputFile), Options{}) {}

BackgroundCommand::BackgroundCommand(const std::string& commandLine, std::filesystem::path outputFile,
                                     const Options& options)
    : outputFile_(std::move(outputFile)) {
  // Everything the child needs is made here: after the fork it only calls the system.
  std::string script = "exec " + commandLine;
  std::string name = "sh", flag = "-c";
  char* argv[] = {name.data(), flag.data(), script.data(), nullptr};
  std::vector<std::string> environment = environmentWith(options.environment);
  std::vector<char*> envp;
  // These pointers lead into the strings of `environment`, which must stay unchanged until execve
  // has used them.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Close-on-exec drops this descriptor at execve, while the dup2 copies on standard output and
  // error stay open for the command.
  const int out = ::open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return;
  child_.emplace(
      [&] {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, STDIN_FILENO);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::execve("/bin/sh", argv, envp.data());
        // Reached only when execve fails, as a successful call does not return.
        return 127;
      },
      options.ownProcessGroup);
  ::close(out);
}

pid_t BackgroundCommand::pid() const { return child_ ? child_->pid() : -1; }

bool BackgroundCommand::waitForOutput(const std::string& text, std::chrono::milliseconds limit) const {
  // Polling stops on the text or on the command's end, so `found` is kept apart to tell which one
  // it was.
  bool found = false;
  waitUntil(limit, [&] {
    // An ended command writes nothing more: its output, read after its end, decides.
    const bool ended = !child_ || !child_->started() || child_->ended();
    found = output().find(text) != std::string::npos;
    return found || ended;
  });
  return found;
}

void BackgroundCommand::signal(int signalNumber) const {
  if (child_) child_->signal(signalNumber);
}

void BackgroundCommand::signalGroup(int signalNumber) const {
  if (child_) child_->signalGroup(signalNumber);
}

std::optional<int> BackgroundCommand::wait(std::chrono::milliseconds limit) {
  const std::optional<int> status = waitStatus(limit);
  if (!status) return std::nullopt;
  // A command that ran "exit 5" gives 5; one ended by SIGTERM has no exit code and gives -1.
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::optional<int> BackgroundCommand::waitStatus(std::chrono::milliseconds limit) {
  if (!child_) return std::nullopt;
  return child_->waitStatus(limit);
}

std::string BackgroundCommand::output() const { return readFile(outputFile_); }

}  // namespace orvtest
