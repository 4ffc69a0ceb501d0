// Host callbacks that ignore every event: no cancel is asked for and the handshake value comes back as
// it was sent. Tests derive from it to hear the events they check.
#pragma once

#include "api/TRUVOEvents.h"

namespace orvtest {

class QuietEvents : public ORVELKASTOSolver::TRUVOEvents {
 public:
  void processTick() override {}
  bool checkCancel() override { return false; }
  void setTextTop(const wchar_t*) override {}
  void setRange(int, int) override {}
  void setPercent(int) override {}
  void passThruXmlError(const wchar_t*) override {}
  void passThruWarning(const wchar_t*) override {}
  void warning(int) override {}
  void log(int, const wchar_t*) override {}
  void meshingStats(bool, unsigned, unsigned) override {}
  void passThruInfo(const wchar_t*) override {}
  void runtimeEstimation(double, double) override {}
  void intermediateResultsReady(int) override {}
  void unachievableMassTarget(double) override {}
  void unachievableMassTargetEx(double, double) override {}
  long handshake(bool, long value, const wchar_t*) override { return value; }
};

}  // namespace orvtest
