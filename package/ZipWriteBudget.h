// What the extraction of one archive, with the archives nested in it, may write to disk in all, shared
// by every thread that writes for it, and whether its owner asked it to stop. A crafted archive of a
// few kilobytes can inflate to gigabytes; the budget turns that into a clear failure naming the entry.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace ORVELKASTOSolver {

class ZipWriteBudget {
 public:
  using StopPredicate = std::function<bool()>;

  // `bytes` may be written in all; `stop` (may be empty) says when to give up, and must be safe to call
  // from any thread.
  explicit ZipWriteBudget(std::uint64_t bytes, StopPredicate stop = {});
  ZipWriteBudget(const ZipWriteBudget&) = delete;
  ZipWriteBudget& operator=(const ZipWriteBudget&) = delete;

  // Takes `bytes` of what is left; false, taking nothing, when less is left. Any thread.
  bool take(std::uint64_t bytes);
  std::uint64_t left() const { return left_.load(); }
  std::uint64_t total() const { return total_; }
  // Whether the owner asked the extraction to stop. Any thread.
  bool stopRequested() const { return stop_ && stop_(); }

 private:
  const std::uint64_t total_;
  std::atomic<std::uint64_t> left_;
  StopPredicate stop_;
};

}  // namespace ORVELKASTOSolver
