// The convergence tables of one refinement run, in the order of its solves (the initial solve first),
// and the percentage change of a tracked column that decides whether the solution has converged.
#pragma once

#include <cstddef>
#include <vector>

#include "package/ConvergenceBlock.h"

namespace ORVELKASTOSolver {

class ConvergenceHistory {
 public:
  // Appends a copy; returns its position.
  std::size_t addBlock(const ConvergenceBlock& block);
  std::size_t blockCount() const { return blocks_.size(); }
  // Throw std::out_of_range outside the history.
  const ConvergenceBlock& block(std::size_t position) const;
  const ConvergenceBlock& lastBlock() const;

  // |(latest - previous) / latest| x 100 of the column, the previous value being the last row of the
  // block before, else the first block's row before last, else half the latest; 0 when the latest value
  // is 0 or the result is not finite. Throws std::out_of_range when the history, the block or a row it
  // reads lacks that position.
  double percentChange(std::size_t column) const;
  // The same with the block at `blockPosition` as the latest one.
  double percentChange(std::size_t column, std::size_t blockPosition) const;

 private:
  std::vector<ConvergenceBlock> blocks_;
};

}  // namespace ORVELKASTOSolver
