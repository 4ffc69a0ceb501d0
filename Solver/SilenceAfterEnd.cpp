/*
 * Polls the ended callback until it first returns true, then keeps that moment and stops asking;
 * each noteBytes() call restarts the silence, even after the end.
 */
#include "Solver/SilenceAfterEnd.h"

#include <algorithm>
#include <utility>

namespace ORVELKASTOSolver {

SilenceAfterEnd::SilenceAfterEnd(std::function<bool()> ended, std::chrono::milliseconds silence)
    : ended_(std::move(ended)), silence_(silence) {}

void SilenceAfterEnd::noteBytes() { lastByte_ = Clock::now(); }

bool SilenceAfterEnd::reached() {
  if (!endSeen_) {
    if (!ended_ || !ended_()) return false;
    endSeen_ = Clock::now();
  }
  return Clock::now() - std::max(*endSeen_, lastByte_) >= silence_;
}

}  // namespace ORVELKASTOSolver
