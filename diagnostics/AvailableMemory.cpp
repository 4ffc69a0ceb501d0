/*
 * Adds two kilobyte counters of the kernel's memory listing and turns the sum into bytes, falling
 * back to page count times page size; a result too large for 64 bits stops at the largest value
 * instead of wrapping.
 */
#include "diagnostics/AvailableMemory.h"

#include <unistd.h>

#include <cstdio>
#include <limits>

namespace ORVELKASTOSolver {

std::uint64_t availableMemory() {
  std::uint64_t available = 0;
  std::uint64_t swapFree = 0;
  bool found = false;
  if (FILE* info = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, info) != nullptr) {
      unsigned long long kilobytes = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
        available = kilobytes;
        found = true;
      } else if (std::sscanf(line, "SwapFree: %llu kB", &kilobytes) == 1) {
        swapFree = kilobytes;
      }
    }
    std::fclose(info);
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // MemAvailable alone decides: without it a SwapFree already read is dropped, while a missing
  // SwapFree just adds 0. For example, 8000 kB and 2000 kB give 10000 * 1024 = 10240000 bytes.
  if (found) {
    const std::uint64_t kilobytes = available > kMax - swapFree ? kMax : available + swapFree;
    return kilobytes > kMax / 1024 ? kMax : kilobytes * 1024;
  }
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kMax;
  const auto count = static_cast<std::uint64_t>(pages);
  const auto size = static_cast<std::uint64_t>(pageSize);
  return count > kMax / size ? kMax : count * size;
}

}  // namespace ORVELKASTOSolver
