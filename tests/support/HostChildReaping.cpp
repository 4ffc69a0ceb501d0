#include "tests/support/HostChildReaping.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>

namespace orvtest {

namespace {

// As daemons write it: takes every ended child there is, whoever started it.
void reapAll(int) {
  const int savedErrno = errno;
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = savedErrno;
}

}  // namespace

HostChildReaping::HostChildReaping(Kind kind) {
  ::sigaction(SIGCHLD, nullptr, &saved_);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  switch (kind) {
    case Kind::ignored:
      action.sa_handler = SIG_IGN;
      break;
    case Kind::reaper:
      action.sa_handler = reapAll;
      action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
      break;
    case Kind::noChildWait:
      action.sa_handler = SIG_DFL;
      action.sa_flags = SA_NOCLDWAIT;
      break;
    case Kind::reaperThread:
      // Not a wait for a state: this thread stands for a host's own loop, which takes whatever ends.
      thread_ = std::thread([this] {
        while (!stop_.load()) {
          while (::waitpid(-1, nullptr, WNOHANG | __WALL) > 0) {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      return;
  }
  ::sigaction(SIGCHLD, &action, nullptr);
}

HostChildReaping::~HostChildReaping() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  ::sigaction(SIGCHLD, &saved_, nullptr);
}

std::string HostChildReaping::name(Kind kind) {
  switch (kind) {
    case Kind::ignored:
      return "Ignored";
    case Kind::reaper:
      return "Reaper";
    case Kind::noChildWait:
      return "NoChildWait";
    case Kind::reaperThread:
      return "ReaperThread";
  }
  return "Unknown";
}

void PrintTo(HostChildReaping::Kind kind, std::ostream* out) { *out << HostChildReaping::name(kind); }

}  // namespace orvtest
