// Makes the system refuse every thread the process starts while an object lives: how a test sees what
// the library does where no more threads are to be had (a process or container at its thread limit).
#pragma once

#include <pthread.h>

namespace orvtest {

class RefusedThreads {
 public:
  // New threads get a stack larger than the address space, which no start can map; `held` tells
  // whether that could be set.
  RefusedThreads();
  // Restores the stack size new threads got before.
  ~RefusedThreads();
  RefusedThreads(const RefusedThreads&) = delete;
  RefusedThreads& operator=(const RefusedThreads&) = delete;

  bool held() const { return held_; }

 private:
  pthread_attr_t before_;
  bool held_ = false;
};

}  // namespace orvtest
