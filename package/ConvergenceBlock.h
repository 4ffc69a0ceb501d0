// One convergence table of a solve: the result-component id of each column and rows of values (rows
// need not have equal lengths). Positions are 0-based; row and value access is bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ORVELKASTOSolver {

class ConvergenceBlock {
 public:
  using Row = std::vector<double>;

  std::vector<std::uint32_t>& columnIds() { return columnIds_; }
  const std::vector<std::uint32_t>& columnIds() const { return columnIds_; }

  std::size_t rowCount() const { return rows_.size(); }
  // Number of values in the last row; 0 without rows.
  std::size_t columnCount() const { return rows_.empty() ? 0 : rows_.back().size(); }
  bool empty() const { return rows_.empty(); }
  // True when the block holds no usable table: no rows, or a last row without values.
  bool holdsNoData() const { return columnCount() == 0; }

  // Position of the first column of `id`; none for id 0 or an id not among the columns.
  std::optional<std::size_t> columnOf(std::uint32_t id) const;
  // Throw std::out_of_range outside the block.
  const Row& row(std::size_t position) const;
  double value(std::size_t row, std::size_t column) const;
  // The value in the column of `id`; 0.0 for id 0 or an id not found (or a row too short to hold it).
  double valueOf(std::size_t row, std::uint32_t id) const;

  // Appends a copy; returns its position.
  std::size_t addRow(const Row& values);
  void clear();

 private:
  std::vector<std::uint32_t> columnIds_;
  std::vector<Row> rows_;
};

}  // namespace ORVELKASTOSolver
