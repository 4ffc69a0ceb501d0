// How many CPUs this process may run its threads on: the one rule for every part of the library that
// decides how many threads to start.
#pragma once

#include <cstddef>

namespace ORVELKASTOSolver {

// The CPUs the calling thread may run on (a taskset or a container's CPU set counts); the machine's
// hardware threads when that cannot be told; at least 1. Any thread.
std::size_t usableCpus();

}  // namespace ORVELKASTOSolver
