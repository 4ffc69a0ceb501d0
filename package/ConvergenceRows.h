// The selection of convergence rows that a refinement run publishes, the same for the convergence file
// and the results project: the initial solve's rows (with a synthetic half-value start when the tracked
// quantity is not a mode) and the last row of every refinement step.
#pragma once

#include <vector>

namespace ORVELKASTOSolver {

class ConvergenceHistory;
class ConvergenceRowSink;
class TRUVOConvergenceFile;

struct ConvergenceRows {
  const ConvergenceHistory* history = nullptr;  // borrowed
  bool modeResultType = false;                  // the summary's result type is 1 or 4
  bool singleInitialRow = false;                // the first block has exactly one row

  // The selected rows, in order; none without a history.
  std::vector<std::vector<double>> selectedRows() const;
  // Appends the selected rows to the file's block.
  void addToConvergenceFile(TRUVOConvergenceFile& file) const;
  // Hands the selected rows to the sink one by one; the sink's exceptions pass to the caller.
  void addToProject(ConvergenceRowSink& project) const;
};

}  // namespace ORVELKASTOSolver
