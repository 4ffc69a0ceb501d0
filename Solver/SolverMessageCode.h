// The English texts of the solver program's numeric message codes: one table for errors, warnings and
// stage announcements, one for information lines. The caller decides which table a code belongs to.
#pragma once

#include <ostream>
#include <string>

namespace ORVELKASTOSolver {

// A solver code and the piece of UTF-8 text that came with it (may be empty).
struct SolverMessageCode {
  int code = 0;
  std::string data;
};

// Writes the error-table text of `message` into `out` and returns `out`. A code missing from the table
// gives "Unknown message <code>". Keeps no state; any thread.
std::ostream& printSolverErrorText(std::ostream& out, const SolverMessageCode& message);
// The same for the information table.
std::ostream& printSolverInfoText(std::ostream& out, const SolverMessageCode& message);

}  // namespace ORVELKASTOSolver
