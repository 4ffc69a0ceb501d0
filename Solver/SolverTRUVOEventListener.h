// The solve's receiver of the solver program's pipe messages: it moves the progress tracker, records
// user-facing entries in the message file, runs the Solver's tick, progress and keep-alive hooks, answers
// the solver's queries and, last, forwards every event unchanged to the host's callback objects.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "Solver/TRUVOExecutor.h"

namespace ORVELKASTOSolver {

class InterruptionMonitor;
class MessageFile;
class ProgressRangeTracker;
class TRUVOEvents;
class TRUVOProgressReport;

class SolverTRUVOEventListener : public TRUVOExecutor::Events {
 public:
  // The value of the solver's first handshake argument that the library expects (a build setting).
  static const int kHandshakeConstant;

  // Borrows the message file, the tracker and the host objects (either host object may be null); the
  // hooks are required. `monitor` defaults to the process-wide interruption monitor.
  SolverTRUVOEventListener(MessageFile& messageFile, ProgressRangeTracker& tracker, TRUVOEvents* truvoEvents,
                           TRUVOProgressReport* truvoProgressReport, std::function<void()> tickHook,
                           std::function<void(unsigned)> progressHook,
                           std::function<void(bool)> keepAliveHook, InterruptionMonitor* monitor = nullptr);

  // Number used in the meshing-statistics label; 0 outside refinement. Caller's thread, between runs.
  void setRefinementStep(int step) { refinementStep_ = step; }

  // Caller's thread, about every 50 ms during a run. Throws what a host callback threw on the pipe
  // thread since the last tick, so that the run stops and the solve fails with it.
  void tick() override;
  // Throws what a host callback threw on the pipe thread and no tick has thrown yet. The caller's thread,
  // after a run.
  void rethrowHostFailure();
  // Every operation below runs on the run's pipe thread, or on the caller's thread between runs. An
  // exception of a host callback is kept for `tick` on the pipe thread and thrown at once on the
  // caller's thread; a query then gets the answer it has without a host object.
  bool isCancelRequested() override;
  void setTopText(const std::wstring& text) override;
  void setRange(int low, int high) override;
  unsigned rangeMin() override;
  unsigned rangeMax() override;
  unsigned percent() override;
  void setPercent(int percent) override;
  void passThroughXmlError(const std::wstring& text) override;
  void passThroughWarning(const std::wstring& text) override;
  void warning(int code) override;
  void log(int code, const std::wstring& text) override;
  void meshingStatistics(bool isBase, unsigned nodes, unsigned elements) override;
  void passThroughInfo(const std::wstring& text) override;
  void runtimeEstimation(double initialCourantStabilityLimit, double solveTimeSeconds) override;
  void intermediateResultsReady(int ready) override;
  void unachievableMassTarget(double minimum) override;
  void unachievableMassTargetEx(double minimum, double requested) override;
  long handshake(int h1, long h2, const std::wstring& h3) override;

 private:
  MessageFile& messageFile_;
  ProgressRangeTracker& tracker_;
  TRUVOEvents* truvoEvents_;
  TRUVOProgressReport* truvoProgressReport_;
  std::function<void()> tickHook_;
  std::function<void(unsigned)> progressHook_;
  std::function<void(bool)> keepAliveHook_;
  InterruptionMonitor* monitor_;
  std::mutex hostFailureLock_;
  std::exception_ptr hostFailure_;
  int refinementStep_ = 0;
  // The overall percent last reported; kNoPercent before the first, so that one always counts as a change.
  static constexpr unsigned kNoPercent = 99999;
  unsigned lastOverallPercent_ = kNoPercent;

  // Calls the host's objects through `call`; see keepHostFailure for an exception.
  template <typename Call>
  auto callHost(Call&& call) -> decltype(call());
  // Keeps `failure` for the caller's thread (the first one only), or throws it there at once.
  void keepHostFailure(std::exception_ptr failure);
};

}  // namespace ORVELKASTOSolver
