// The rule compares each solve's final value with the previous solve's, so refinements that did not
// move the tracked result any more count as converged.
#include "package/ConvergenceHistory.h"

#include <cmath>
#include <stdexcept>

namespace ORVELKASTOSolver {

std::size_t ConvergenceHistory::addBlock(const ConvergenceBlock& block) {
  // Growing the vector may move the blocks, so references obtained from block() or lastBlock()
  // must not be kept across this call.
  blocks_.push_back(block);
  return blocks_.size() - 1;
}

const ConvergenceBlock& ConvergenceHistory::block(std::size_t position) const {
  if (position >= blocks_.size()) throw std::out_of_range("convergence block out of range");
  return blocks_[position];
}

const ConvergenceBlock& ConvergenceHistory::lastBlock() const {
  if (blocks_.empty()) throw std::out_of_range("convergence history is empty");
  return blocks_.back();
}

double ConvergenceHistory::percentChange(std::size_t column) const {
  // Checked first because blocks_.size() - 1 would wrap around on an empty history.
  if (blocks_.empty()) throw std::out_of_range("convergence history is empty");
  return percentChange(column, blocks_.size() - 1);
}

double ConvergenceHistory::percentChange(std::size_t column, std::size_t blockPosition) const {
  const ConvergenceBlock& latest = block(blockPosition);
  if (latest.empty()) throw std::out_of_range("convergence block has no rows");
  // The column is a position, not an id, and the same position is read in both blocks, so their
  // columns must be in the same order.
  const double last = latest.value(latest.rowCount() - 1, column);
  double previous = 0.0;
  if (blockPosition > 0) {
    const ConvergenceBlock& before = blocks_[blockPosition - 1];
    if (before.empty()) throw std::out_of_range("convergence block has no rows");
    previous = before.value(before.rowCount() - 1, column);
  } else if (latest.rowCount() >= 2) {
    previous = latest.value(latest.rowCount() - 2, column);
  } else {
    // With a single row there is nothing to compare, so a nonzero value counts as a 50 percent
    // change: 8 against 4 gives 50.
    previous = last * 0.5;
  }
  if (last == 0.0) return 0.0;
  // The latest value is the divisor: going from 8 to 10 gives 20, not 25.
  const double change = std::fabs((last - previous) / last * 100.0);
  return std::isfinite(change) ? change : 0.0;
}

}  // namespace ORVELKASTOSolver
