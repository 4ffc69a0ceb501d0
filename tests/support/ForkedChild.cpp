#include "tests/support/ForkedChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/WaitUntil.h"

namespace orvtest {

ForkedChild::ForkedChild(const std::function<int()>& body, bool ownProcessGroup)
    : ownProcessGroup_(ownProcessGroup) {
  pid_ = ::fork();
  if (pid_ == 0) {
    if (ownProcessGroup) ::setpgid(0, 0);
    std::_Exit(body());
  }
  // Set on both sides, so that the group exists whichever side runs first.
  if (pid_ > 0 && ownProcessGroup) ::setpgid(pid_, pid_);
}

ForkedChild::~ForkedChild() {
  if (!started() || status_) return;
  ::kill(ownProcessGroup_ ? -pid_ : pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void ForkedChild::signal(int signalNumber) const {
  if (started() && !status_) ::kill(pid_, signalNumber);
}

void ForkedChild::signalGroup(int signalNumber) const {
  // Without a group of its own the child shares the test's, which the test must not signal.
  if (started() && ownProcessGroup_ && !status_) ::kill(-pid_, signalNumber);
}

bool ForkedChild::ended() const {
  if (!started()) return false;
  if (status_) return true;
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

std::optional<int> ForkedChild::waitStatus(std::chrono::milliseconds limit) {
  if (!started() || status_) return status_;
  int status = 0;
  if (waitUntil(limit, [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) status_ = status;
  return status_;
}

}  // namespace orvtest
