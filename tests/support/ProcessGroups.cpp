/*
 * Reaps and probes a process group until it is empty.
 */
#include "tests/support/ProcessGroups.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>

#include "tests/support/WaitUntil.h"

namespace orvtest {

void adoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

bool groupGone(pid_t group, std::chrono::milliseconds limit) {
  return waitUntil(limit, [group] {
    while (::waitpid(-group, nullptr, WNOHANG) > 0) {
    }
    // Signal 0 only probes; EPERM would mean members remain, so ESRCH alone counts.
    return ::kill(-group, 0) == -1 && errno == ESRCH;
  });
}

}  // namespace orvtest
