// The result record's exported members.
#include "api/ExecutionResult.h"

namespace ORVELKASTOSolver {

// A fresh record reads as a failed solve with zero counts until its fields are assigned.
ExecutionResult::ExecutionResult() : success(false), asserts(0), bugAlerts(0) {}

ExecutionResult& ExecutionResult::operator=(const ExecutionResult& other) {
  success = other.success;
  asserts = other.asserts;
  bugAlerts = other.bugAlerts;
  return *this;
}

// Moving plain scalars copies them, so the source keeps its values and self-assignment changes
// nothing.
ExecutionResult& ExecutionResult::operator=(ExecutionResult&& other) {
  success = other.success;
  asserts = other.asserts;
  bugAlerts = other.bugAlerts;
  return *this;
}

}  // namespace ORVELKASTOSolver
