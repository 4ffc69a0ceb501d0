// Receives the convergence rows published for the results project, one row at a time, in order. The
// data-model project wrapper implements it.
#pragma once

#include <vector>

namespace ORVELKASTOSolver {

class ConvergenceRowSink {
 public:
  virtual ~ConvergenceRowSink() = default;
  virtual void addConvergenceRow(const std::vector<double>& values) = 0;
};

}  // namespace ORVELKASTOSolver
