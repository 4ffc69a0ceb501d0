// How many CPUs this process may run its threads on, and how many threads a piece of work gets on
// them: the one rule for every part of the library that decides how many threads to start.
#pragma once

#include <cstddef>

namespace ORVELKASTOSolver {

// The CPUs the calling thread may run on (a taskset or a container's CPU set counts); the machine's
// hardware threads when that cannot be told; at least 1. Any thread.
std::size_t usableCpus();

// One thread for each `perThread` (more than 0) pieces of `count`, at most `most` and usableCpus, at
// least 1. Any thread.
std::size_t threadsFor(std::size_t count, std::size_t perThread, std::size_t most);

}  // namespace ORVELKASTOSolver
