// Access by position goes through at(), so a caller's off-by-one is a clear exception, never a read
// outside the table.
#include "package/ConvergenceBlock.h"

#include <algorithm>
#include <stdexcept>

namespace ORVELKASTOSolver {

// The search runs from the front, so with ids {7, 9, 7} the id 7 gives position 0. The position
// refers to the id list alone; a row may be shorter, so callers must still check it against the
// row.
std::optional<std::size_t> ConvergenceBlock::columnOf(std::uint32_t id) const {
  if (id == 0) return std::nullopt;
  const auto found = std::find(columnIds_.begin(), columnIds_.end(), id);
  if (found == columnIds_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - columnIds_.begin());
}

const ConvergenceBlock::Row& ConvergenceBlock::row(std::size_t position) const {
  // The returned reference points into rows_, so a later addRow or clear can leave it dangling.
  if (position >= rows_.size()) throw std::out_of_range("convergence row out of range");
  return rows_[position];
}

double ConvergenceBlock::value(std::size_t row, std::size_t column) const {
  const Row& values = this->row(row);
  if (column >= values.size()) throw std::out_of_range("convergence column out of range");
  return values[column];
}

double ConvergenceBlock::valueOf(std::size_t row, std::uint32_t id) const {
  const auto column = columnOf(id);
  // An unknown id returns before the row is looked up, so a bad row position throws only when the
  // id is known.
  if (!column) return 0.0;
  const Row& values = this->row(row);
  return *column < values.size() ? values[*column] : 0.0;
}

std::size_t ConvergenceBlock::addRow(const Row& values) {
  rows_.push_back(values);
  return rows_.size() - 1;
}

void ConvergenceBlock::clear() {
  columnIds_.clear();
  rows_.clear();
}

}  // namespace ORVELKASTOSolver
