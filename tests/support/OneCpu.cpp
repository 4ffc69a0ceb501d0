/*
 * Pins the calling thread to one CPU, then restores its mask.
 */
#include "tests/support/OneCpu.h"

#include <algorithm>

namespace orvtest {

OneCpu::OneCpu() {
  CPU_ZERO(&before_);
  cpu_set_t one;
  CPU_ZERO(&one);
  // sched_getcpu gives -1 on failure, which becomes CPU 0.
  CPU_SET(std::max(::sched_getcpu(), 0), &one);
  held_ =
      ::sched_getaffinity(0, sizeof before_, &before_) == 0 && ::sched_setaffinity(0, sizeof one, &one) == 0;
}

OneCpu::~OneCpu() {
  if (held_) ::sched_setaffinity(0, sizeof before_, &before_);
}

}  // namespace orvtest
