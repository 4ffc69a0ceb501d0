/*
 * Decides when to stop reading a pipe whose writer has ended. The reader reports what it takes
 * through noteBytes, and both stop tests go through endSeen, which fixes the end time and the
 * bytes owed once.
 */
#include "Solver/DrainAfterEnd.h"

#include <algorithm>
#include <utility>

#include "process/PosixCompat.h"

namespace ORVELKASTOSolver {

DrainAfterEnd::DrainAfterEnd(std::function<bool()> ended, int fd, std::chrono::milliseconds silence,
                             std::chrono::milliseconds limit)
    : ended_(std::move(ended)), fd_(fd), silence_(silence), limit_(limit) {}

void DrainAfterEnd::noteBytes(std::size_t n) {
  taken_ += n;
  lastByte_ = Clock::now();
}

bool DrainAfterEnd::endSeen() {
  if (endSeen_) return true;
  if (!ended_ || !ended_()) return false;
  endSeen_ = Clock::now();
  const long waiting = PosixCompat::bytesAvailable(fd_);
  owedAtEnd_ = taken_ + (waiting > 0 ? static_cast<std::uint64_t>(waiting) : 0);
  return true;
}

bool DrainAfterEnd::silenceReached() {
  if (!endSeen()) return false;
  return Clock::now() - std::max(*endSeen_, lastByte_) >= silence_;
}

bool DrainAfterEnd::limitReached(std::size_t unhandled) {
  if (!endSeen()) return false;
  if (Clock::now() - *endSeen_ < limit_) return false;
  // With 100 bytes owed, 120 taken and 30 unhandled, 90 is too few, so reading continues past the
  // limit.
  return taken_ - std::min<std::uint64_t>(unhandled, taken_) >= owedAtEnd_;
}

}  // namespace ORVELKASTOSolver
