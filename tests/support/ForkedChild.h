// A function run in a child process of the test, for what needs a process of its own: a call that may
// end its process, a second process that holds a lock, another user. The child exits with what the
// function returns. While the object lives the test can signal the child and wait for its end with a
// limit; its end kills and reaps a child that still runs (its whole process group when it has one of
// its own), so that no test leaves a process behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace orvtest {

class ForkedChild {
 public:
  // Forks; the child, in a new process group when `ownProcessGroup`, runs `body` and exits with its
  // answer without running the test's exit handlers. A test with threads of its own may use only
  // async-signal-safe calls in `body`.
  explicit ForkedChild(const std::function<int()>& body, bool ownProcessGroup = false);
  ~ForkedChild();
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  // False when the fork failed; the child then does nothing and never ends.
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Sends `signalNumber` to the child, until it is reaped.
  void signal(int signalNumber) const;
  // Sends `signalNumber` to the child's process group; nothing when it has none of its own.
  void signalGroup(int signalNumber) const;
  // True once the child has ended, whether reaped yet or not; reaps nothing.
  bool ended() const;
  // The wait status (for WIFEXITED and the like) once the child has ended, which reaps it; none when it
  // did not start or `limit` passed first.
  std::optional<int> waitStatus(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  bool ownProcessGroup_ = false;
  std::optional<int> status_;
};

}  // namespace orvtest
