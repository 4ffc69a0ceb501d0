// The ways a host process may treat its ended children, which the library's children must survive: a
// daemon that ignores SIGCHLD (the kernel then reaps every ended child at once), one whose SIGCHLD
// handler reaps every ended child with waitpid(-1, WNOHANG), one that asks the kernel not to keep ended
// children, and one with a thread that reaps every child of every kind (__WALL) as soon as it ends.
// While a HostChildReaping lives the process treats its children that way; its end puts the earlier
// SIGCHLD action back and stops the thread.
#pragma once

#include <signal.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

namespace orvtest {

class HostChildReaping {
 public:
  enum class Kind { ignored, reaper, noChildWait, reaperThread };

  explicit HostChildReaping(Kind kind);
  ~HostChildReaping();
  HostChildReaping(const HostChildReaping&) = delete;
  HostChildReaping& operator=(const HostChildReaping&) = delete;

  // For test names: "Ignored", "Reaper", "NoChildWait", "ReaperThread".
  static std::string name(Kind kind);

 private:
  struct sigaction saved_ {};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Prints the name, for test parameters.
void PrintTo(HostChildReaping::Kind kind, std::ostream* out);

}  // namespace orvtest
