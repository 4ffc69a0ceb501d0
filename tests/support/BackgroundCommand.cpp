#include "tests/support/BackgroundCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace orvtest {

BackgroundCommand::BackgroundCommand(const std::string& commandLine, std::filesystem::path outputFile)
    : outputFile_(std::move(outputFile)) {
  const std::string script = "exec " + commandLine;
  const int out = ::open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out);
}

BackgroundCommand::~BackgroundCommand() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool BackgroundCommand::waitForOutput(const std::string& text, std::chrono::milliseconds limit) const {
  bool found = false;
  waitUntil(limit, [&] {
    // An ended command writes nothing more: its output, read after its end, decides.
    siginfo_t info{};
    const bool ended =
        pid_ <= 0 || (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                      info.si_pid != 0);
    found = output().find(text) != std::string::npos;
    return found || ended;
  });
  return found;
}

void BackgroundCommand::signal(int signalNumber) const {
  if (pid_ > 0) ::kill(pid_, signalNumber);
}

std::optional<int> BackgroundCommand::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  if (!waitUntil(limit, [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) {
    return std::nullopt;  // the destructor kills it
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BackgroundCommand::output() const { return readFile(outputFile_); }

}  // namespace orvtest
