/*
 * Threads draw bytes from one shared atomic count, which is never refilled.
 */
#include "package/ZipWriteBudget.h"

#include <utility>

namespace ORVELKASTOSolver {

ZipWriteBudget::ZipWriteBudget(std::uint64_t bytes, StopPredicate stop)
    : total_(bytes), left_(bytes), stop_(std::move(stop)) {}

bool ZipWriteBudget::take(std::uint64_t bytes) {
  std::uint64_t left = left_.load();
  do {
    // Tested again after a failed exchange, which reloads `left`, so the subtraction cannot wrap.
    if (bytes > left) return false;
  } while (!left_.compare_exchange_weak(left, left - bytes));
  return true;
}

}  // namespace ORVELKASTOSolver
