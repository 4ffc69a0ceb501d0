// Scope lines of worker threads carry the time at which the main thread writes them.
#include "diagnostics/LogScope.h"

#include <ostream>
#include <utility>

#include "diagnostics/ForegroundTaskQueue.h"
#include "diagnostics/Log.h"

namespace ORVELKASTOSolver {

namespace {

void writeScopeLine(const char* what, const std::string& name) {
  ForegroundTaskQueue& queue = ForegroundTaskQueue::instance();
  if (queue.isMainThread()) {
    log(17) << what << name << std::endl;
  } else {
    queue.post([what, name] { log(17) << what << name << std::endl; });
  }
}

}  // namespace

LogScope::LogScope(std::string name) : name_(std::move(name)) { writeScopeLine("START ", name_); }

LogScope::~LogScope() {
  try {
    writeScopeLine("END ", name_);
  } catch (...) {
    // A scope may end during unwinding; it must not end the process.
  }
}

}  // namespace ORVELKASTOSolver
