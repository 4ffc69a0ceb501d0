// The outcome of one solve.
#pragma once

#include "Export.h"

namespace ORVELKASTOSolver {

// A plain record: whether the solve succeeded and how many assertion failures and bug alerts it raised.
class ORVELKASTO_API ExecutionResult {
 public:
  // false, 0, 0.
  ExecutionResult();
  ExecutionResult(const ExecutionResult&) = default;
  ExecutionResult(ExecutionResult&&) = default;
  // Field by field.
  ExecutionResult& operator=(const ExecutionResult&);
  ExecutionResult& operator=(ExecutionResult&&);

  bool success;
  int asserts;
  int bugAlerts;
};

}  // namespace ORVELKASTOSolver
