// Without a mode, the initial solve's first row is a setup value; the published curve then starts from
// half the first real value so that the first step shows a change.
#include "package/ConvergenceRows.h"

#include "package/ConvergenceHistory.h"
#include "package/ConvergenceRowSink.h"
#include "package/TRUVOConvergenceFile.h"

namespace ORVELKASTOSolver {

std::vector<std::vector<double>> ConvergenceRows::selectedRows() const {
  std::vector<std::vector<double>> rows;
  if (history == nullptr || history->blockCount() == 0) return rows;
  const ConvergenceBlock& first = history->block(0);
  for (std::size_t j = 0; j < first.rowCount(); ++j) {
    if (j == 0) {
      if (modeResultType || singleInitialRow) rows.push_back(first.row(0));
      continue;
    }
    if (j == 1 && !modeResultType) {
      std::vector<double> half = first.row(1);
      for (double& value : half) value *= 0.5;
      rows.push_back(std::move(half));
    }
    rows.push_back(first.row(j));
  }
  for (std::size_t b = 1; b < history->blockCount(); ++b) {
    const ConvergenceBlock& block = history->block(b);
    if (!block.empty()) rows.push_back(block.row(block.rowCount() - 1));
  }
  return rows;
}

void ConvergenceRows::addToConvergenceFile(TRUVOConvergenceFile& file) const {
  for (const auto& row : selectedRows()) file.block().addRow(row);
}

void ConvergenceRows::addToProject(ConvergenceRowSink& project) const {
  for (const auto& row : selectedRows()) project.addConvergenceRow(row);
}

}  // namespace ORVELKASTOSolver
