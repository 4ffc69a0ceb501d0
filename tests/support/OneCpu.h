// Holds the calling thread, and the threads it starts, to one CPU while an object lives: how a test
// sees what the library does on a machine, a taskset or a container with a single CPU.
#pragma once

#include <sched.h>

namespace orvtest {

class OneCpu {
 public:
  // Restricts the calling thread's affinity mask to the CPU it runs on; `held` tells whether it could.
  OneCpu();
  // Restores the mask it found.
  ~OneCpu();
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;

  bool held() const { return held_; }

 private:
  cpu_set_t before_;
  bool held_ = false;
};

}  // namespace orvtest
