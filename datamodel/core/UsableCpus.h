// The number of CPUs this process may run its threads on, how many threads a piece of work is worth,
// and running it on them. Any thread may call these.
#pragma once

#include <cstddef>
#include <functional>

#include "diagnostics/UsableCpus.h"

namespace TrevalonDataModel {

// The library's one rule for the CPUs the calling thread may run on (diagnostics/UsableCpus.h).
using ORVELKASTOSolver::usableCpus;

// One thread for each `perThread` pieces of `count`, at most `most` and usableCpus, at least 1.
size_t threadsFor(size_t count, size_t perThread, size_t most);

// Runs work(thread) on the calling thread (thread 0) and on `threads` - 1 helpers, and waits for them
// all; when the system cannot start a helper, the threads started share the work. `work` takes its
// pieces itself and must not throw.
void runOnThreads(size_t threads, const std::function<void(size_t)>& work);

}  // namespace TrevalonDataModel
