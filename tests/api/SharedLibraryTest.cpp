// A host's view: only the public header and the shared library. Deriving from every interface and
// using the records here fails to link when a class or an operation is not exported.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/ORVELKASTOSolver.h"
#include "tests/api/ExportedSymbols.h"
#include "tests/api/QuietEvents.h"

namespace {

using namespace ORVELKASTOSolver;

class HostEvents : public orvtest::QuietEvents {
 public:
  void processTick() override { ++ticks; }
  // Returns something other than the inherited callback, which gives the value back unchanged, so
  // 41 coming back as 42 shows that a call through the base pointer reached this override.
  long handshake(bool, long value, const wchar_t*) override { return value + 1; }
  int ticks = 0;
};

class HostProgress : public TRUVOProgressReport {
 public:
  void progress(unsigned overall, unsigned, unsigned) override { last = overall; }
  unsigned last = 0;
};

class HostJob : public SimulationComputeManager::Job {
 public:
  explicit HostJob(bool* deleted) : deleted_(deleted) {}
  ~HostJob() override { *deleted_ = true; }
  const char* environmentName() override { return "dev"; }
  std::int64_t startTimeMs() override { return 0; }

 private:
  // Points at a flag owned by the test, which must outlive the job because the destructor writes
  // through it.
  bool* deleted_;
};

class HostManager : public SimulationComputeManager {
 public:
  void jobStarted() override {}
  void setCancelCallback(void (*)()) override {}
  void resultsAvailable(bool) override {}
  void setProgress(unsigned short) override {}
  void jobSucceeded() override {}
  void jobShutdown() override {}
  void setError(int, const char*) override {}
  void logMessage(const char*, const char*) override {}
  Job* currentJob() override { return nullptr; }
  void logAnalyticsEvent(const std::string&, const std::string&) override {}
};

TEST(SharedLibrary, HostClassesDeriveFromTheExportedInterfaces) {
  std::unique_ptr<TRUVOEvents> events = std::make_unique<HostEvents>();
  events->processTick();
  EXPECT_EQ(events->handshake(true, 41, L""), 42);
  HostEvents other;
  // The cast is valid because events was created as a HostEvents. The assignment also copies
  // ticks, so other goes from 0 to the 1 counted by the single processTick call above.
  other = static_cast<HostEvents&>(*events);  // links only with the exported base assignment
  EXPECT_EQ(other.ticks, 1);

  HostProgress progress;
  TRUVOProgressReport& report = progress;
  report.progress(50, 1, 0);
  EXPECT_EQ(progress.last, 50u);

  HostManager manager;
  simulationComputeManagerImplementation(&manager);
  // The manager is a local object, so null is passed before it goes out of scope; a pointer held
  // from the call above would otherwise dangle.
  simulationComputeManagerImplementation(nullptr);

  bool deleted = false;
  // The new expression picks up the operator new that Job declares, since HostJob inherits it.
  // Deleting through the base pointer relies on Job's virtual destructor, and the flag proves that
  // ~HostJob ran.
  SimulationComputeManager::Job* job = new HostJob(&deleted);  // the library's heap
  delete job;
  EXPECT_TRUE(deleted);
}

TEST(SharedLibrary, RecordsWorkAcrossTheLibraryBoundary) {
  ExecutionSetup setup;
  setup.solveFolder(L"/tmp/solve").addTRUVOEnvironmentVariable("A=1");
  ExecutionSetup copy = setup;
  // The folder went in as a wide string and is read back as a narrow one, here from the copy
  // rather than the original.
  EXPECT_STREQ(copy.solveFolder(), "/tmp/solve");
  EXPECT_EQ(copy.truvoEnvironmentVariables().first, 1u);

  ExecutionResult result;
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.asserts, 0);
  EXPECT_EQ(result.bugAlerts, 0);
  // Both changed fields differ from the defaults checked above (false and 0), so the later
  // expectations hold only if the assignment carried them over.
  ExecutionResult other;
  other.success = true;
  other.bugAlerts = 2;
  result = other;
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.bugAlerts, 2);
  // Pins the exact version text, so this line has to change together with the library's version.
  EXPECT_STREQ(versionString(), "3.22.0");
}

// Everything the library exports belongs to its namespace; internal and third-party code stays hidden.
TEST(SharedLibrary, ExportsOnlyItsNamespace) {
  const std::optional<std::vector<std::string>> names = orvtest::definedDynamicSymbols(ORV_SHARED_LIBRARY);
  ASSERT_TRUE(names.has_value());
  // An empty list would let the loop below pass without checking a single name.
  ASSERT_FALSE(names->empty());
  for (const std::string& name : *names) EXPECT_TRUE(orvtest::isInExportedNamespace(name)) << name;
  // Entries are compared as whole demangled names, so parameter types must be spelled exactly;
  // operator new(unsigned long) assumes a platform where size_t is that type.
  for (const char* expected :
       {"vtable for ORVELKASTOSolver::TRUVOEvents",
        "vtable for ORVELKASTOSolver::SimulationComputeManager::Job",
        "ORVELKASTOSolver::SimulationComputeManager::Job::operator new(unsigned long)",
        "ORVELKASTOSolver::interruptExecution()", "ORVELKASTOSolver::provideCrashReporting()",
        "ORVELKASTOSolver::execute(ORVELKASTOSolver::ExecutionSetup const&)"}) {
    EXPECT_NE(std::find(names->begin(), names->end(), expected), names->end()) << expected;
  }
}

}  // namespace
