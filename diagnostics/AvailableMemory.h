// The memory this process could still get, as the kernel estimates it: what bounds a file or an
// archive entry that a read is about to hold whole.
#pragma once

#include <cstdint>

namespace ORVELKASTOSolver {

// Available memory and free swap (/proc/meminfo), or the physical memory when that cannot be read; the
// largest value when neither can. Any thread.
std::uint64_t availableMemory();

}  // namespace ORVELKASTOSolver
