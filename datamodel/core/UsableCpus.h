// The number of CPUs this process may run its threads on, for choosing how many threads to start.
// Any thread may call it.
#pragma once

#include <cstddef>

namespace TrevalonDataModel {

// The CPUs the calling thread may run on (a taskset or a container's CPU set counts); the machine's
// hardware threads when that cannot be told; at least 1.
size_t usableCpus();

}  // namespace TrevalonDataModel
