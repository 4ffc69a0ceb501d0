// The platform crash reporter: installs the fault-signal and terminate handlers and writes the call
// stacks of all threads of the process.
#pragma once

#include "diagnostics/CrashReporter.h"

namespace ORVELKASTOSolver {

class CrashReporterLinux : public CrashReporter {
 public:
  // Installs the fault handlers (keeping those it replaces) and, once per process, the terminate handler.
  CrashReporterLinux();
  // Puts back the fault handlers that were in place before this installation.
  ~CrashReporterLinux() override;

  // One section per thread (the calling thread first, as "Main thread ID: "), then the thread count.
  // Never throws; a file that cannot be opened gets nothing.
  void dumpCallstackForOS(const std::filesystem::path& path) override;
};

}  // namespace ORVELKASTOSolver
