// Bug alerts (a condition that should not happen, from which the run goes on) and failed assertions.
// Both are counted for the run. There is no interactive box on this platform: a bug alert's text goes to
// the output stream of AlertSettings, an assertion is only counted.
#pragma once

namespace ORVELKASTOSolver {

// Writes the alert's text block (message, function, file, line and the standard advice, ending with an
// empty line) to the alert output stream when one is set, and counts the alert. Never fails; any thread.
// `signature` is not shown anywhere. Null texts count as empty.
void bugAlert(const char* message, const char* function, const char* signature, const char* file, int line);

// Nothing when `condition` holds; else counts one failed assertion (nothing is written). Any thread.
void assertFailed(bool condition, const char* expression, const char* function, const char* signature,
                  const char* file, int line);

// The counters of the process; `execute` zeroes them at a run's start. Any thread.
int bugAlertCount();
void resetBugAlertCount();
int assertCount();
void resetAssertCount();

}  // namespace ORVELKASTOSolver

// Call-site forms that pass the caller's function, signature, file and line.
#define ORV_BUG_ALERT(message) \
  ::ORVELKASTOSolver::bugAlert((message), __func__, __PRETTY_FUNCTION__, __FILE__, __LINE__)
#define ORV_ASSERT(condition)                                                                               \
  ::ORVELKASTOSolver::assertFailed(static_cast<bool>(condition), #condition, __func__, __PRETTY_FUNCTION__, \
                                   __FILE__, __LINE__)
