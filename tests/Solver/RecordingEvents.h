// A solver-run listener for tests: records every call as one line of text, in arrival order, and
// answers the queries with settable values.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Solver/TRUVOExecutor.h"
#include "diagnostics/TextConversion.h"

namespace orvtest {

// Lets a test follow a solver run from the listener's side. The overrides turn their arguments
// into text and hand it to `record`, which appends one line under the lock and then calls
// `onCall`; `tick` goes round that path and only moves its counter. The list and the two counters
// are guarded for use from several threads. The answers and the two callbacks are plain fields, so
// a test has to set them before the run begins to call.
class RecordingEvents : public ORVELKASTOSolver::TRUVOExecutor::Events {
 public:
  // The calls so far, except `tick`, e.g. "setRange 0 99" or "log 7 text".
  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> hold(lock_);
    // The copy is made while the lock is still held, so lines recorded later do not change what
    // the caller got.
    return calls_;
  }
  int ticks() const { return ticks_; }

  // Answers; cancelAfter: isCancelRequested is true from that call on (0 = never).
  unsigned percentAnswer = 55;
  unsigned rangeMinAnswer = 5;
  unsigned rangeMaxAnswer = 95;
  long handshakeAnswer = 4242;
  int cancelAfter = 0;
  // Called on every tick and by each recorded call (with its line), on the calling thread.
  std::function<void()> onTick;
  std::function<void(const std::string&)> onCall;

  void tick() override {
    ++ticks_;
    if (onTick) onTick();
  }
  bool isCancelRequested() override {
    const int n = ++cancelChecks_;
    // With cancelAfter = 3 the first two calls answer false, the third and those after it true.
    const bool cancel = cancelAfter > 0 && n >= cancelAfter;
    record("isCancelRequested", cancel ? "true" : "false");
    return cancel;
  }
  void setTopText(const std::wstring& text) override { record("setTopText", utf8(text)); }
  void setRange(int min, int max) override {
    record("setRange", std::to_string(min) + " " + std::to_string(max));
  }
  // The comma operator records the query first and then yields the answer; the empty values make
  // the line the bare name, "rangeMin".
  unsigned rangeMin() override { return record("rangeMin", ""), rangeMinAnswer; }
  unsigned rangeMax() override { return record("rangeMax", ""), rangeMaxAnswer; }
  unsigned percent() override { return record("percent", ""), percentAnswer; }
  void setPercent(int percent) override { record("setPercent", std::to_string(percent)); }
  void passThroughXmlError(const std::wstring& text) override { record("passThroughXmlError", utf8(text)); }
  void passThroughWarning(const std::wstring& text) override { record("passThroughWarning", utf8(text)); }
  void warning(int code) override { record("warning", std::to_string(code)); }
  void log(int code, const std::wstring& text) override {
    record("log", std::to_string(code) + " " + utf8(text));
  }
  void meshingStatistics(bool isBase, unsigned nodes, unsigned elements) override {
    // For example "meshingStatistics base 120 80" or "meshingStatistics solver 120 80".
    record("meshingStatistics", std::string(isBase ? "base " : "solver ") + std::to_string(nodes) + " " +
                                    std::to_string(elements));
  }
  void passThroughInfo(const std::wstring& text) override { record("passThroughInfo", utf8(text)); }
  void runtimeEstimation(double limit, double seconds) override {
    record("runtimeEstimation", number(limit) + " " + number(seconds));
  }
  void intermediateResultsReady(int ready) override {
    record("intermediateResultsReady", std::to_string(ready));
  }
  void unachievableMassTarget(double minimum) override { record("unachievableMassTarget", number(minimum)); }
  void unachievableMassTargetEx(double minimum, double requested) override {
    record("unachievableMassTargetEx", number(minimum) + " " + number(requested));
  }
  long handshake(int h1, long h2, const std::wstring& h3) override {
    record("handshake", std::to_string(h1) + " " + std::to_string(h2) + " " + utf8(h3));
    return handshakeAnswer;
  }

 private:
  static std::string utf8(const std::wstring& text) {
    return ORVELKASTOSolver::toUtf8(text, ORVELKASTOSolver::InvalidText::replace);
  }
  static std::string number(double v) {
    std::ostringstream out;
    // Default stream formatting keeps six significant digits and drops trailing zeros: 0.25 gives
    // "0.25", 1234567 gives "1.23457e+06".
    out << v;
    return out.str();
  }
  void record(const std::string& name, const std::string& values) {
    const std::string line = values.empty() ? name : name + " " + values;
    {
      // The lock ends with this block, before `onCall` runs: the mutex is not recursive, so a
      // callback that asks for `calls()` would otherwise deadlock.
      std::lock_guard<std::mutex> hold(lock_);
      calls_.push_back(line);
    }
    if (onCall) onCall(line);
  }

  // Mutable because the const `calls()` locks it too.
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
  std::atomic<int> ticks_{0};
  std::atomic<int> cancelChecks_{0};
};

}  // namespace orvtest
