// Solver events that ignore every notice and give fixed answers to the solver's queries: for drivers
// of the pipe protocol that only need it to be served (benchmarks, fuzz targets).
#pragma once

#include <string>

#include "Solver/TRUVOExecutor.h"

namespace orvtest {

class FixedAnswerEvents : public ORVELKASTOSolver::TRUVOExecutor::Events {
 public:
  FixedAnswerEvents(unsigned rangeMin, unsigned rangeMax, unsigned percent, long handshakeReply)
      : rangeMin_(rangeMin), rangeMax_(rangeMax), percent_(percent), handshakeReply_(handshakeReply) {}

  void tick() override {}
  bool isCancelRequested() override { return false; }
  void setTopText(const std::wstring&) override {}
  void setRange(int, int) override {}
  unsigned rangeMin() override { return rangeMin_; }
  unsigned rangeMax() override { return rangeMax_; }
  unsigned percent() override { return percent_; }
  void setPercent(int) override {}
  void passThroughXmlError(const std::wstring&) override {}
  void passThroughWarning(const std::wstring&) override {}
  void warning(int) override {}
  void log(int, const std::wstring&) override {}
  void meshingStatistics(bool, unsigned, unsigned) override {}
  void passThroughInfo(const std::wstring&) override {}
  void runtimeEstimation(double, double) override {}
  void intermediateResultsReady(int) override {}
  void unachievableMassTarget(double) override {}
  void unachievableMassTargetEx(double, double) override {}
  long handshake(int, long, const std::wstring&) override { return handshakeReply_; }

 private:
  unsigned rangeMin_;
  unsigned rangeMax_;
  unsigned percent_;
  long handshakeReply_;
};

}  // namespace orvtest
