// Turns the solver program's local progress (a stage announced by a top-text code, a range and a percent
// within it) into one overall percent of the whole solve, with its phase and refinement cycle.
#pragma once

#include <cstddef>
#include <map>

namespace ORVELKASTOSolver {

// Stages of a solve as reported to the host (as unsigned numbers).
enum class Phase : unsigned {
  eRegularization = 0,
  eComputingContacts = 1,
  eComputingInitialMesh = 2,
  eComputingInitialSolve = 3,
  eAdaptiveRefinementSetup = 4,
  eAdaptiveRefinementMesh = 5,
  eAdaptiveRefinementSolve = 6,
};

// "Phase::<enumerator>", or "???" for a value outside the enumeration.
const char* phaseName(Phase phase);

// One stage's share of the overall scale. low/high keep the plan; the current bounds start equal to
// them and are replaced by the solver's ranges.
struct ProgressRange {
  int low = 0;
  int high = 0;
  int currentLow = 0;
  int currentHigh = 0;
  unsigned percent = 0;
};

// One per solve; used by one thread at a time (the listener's pipe thread during a run). The plan's
// ranges are computed from their index, so its memory does not grow with the number of steps; only the
// ranges the solver changed are kept.
class ProgressRangeTracker {
 public:
  // Plans 4 + 2 * refinementSteps ranges ending at 100.
  explicit ProgressRangeTracker(unsigned refinementSteps);

  // Moves to the stage that a solver top-text code announces and sets the phase; unusual orders and
  // unknown codes are logged, and the index never passes the last range.
  void advanceForTopTextCode(int code);
  void setRange(int low, int high);
  // Stores the percent of the current range; above 100 (also a negative one) stores 100.
  void setPercent(unsigned percent);

  unsigned percent() const;
  unsigned rangeMin() const;
  unsigned rangeMax() const;
  // currentLow + (currentHigh - currentLow) * percent / 100 of the current range, truncated and kept
  // within 0..100 (the solver's ranges may lie anywhere).
  unsigned overallPercent() const;
  Phase phase() const { return phase_; }
  // 0 before the first refinement range, then ((index - 3) / 2) + 1.
  unsigned refinementCycle() const;

  // 4 + 2 * refinementSteps.
  std::size_t rangeCount() const;
  // Range `i` (below rangeCount) with its current bounds and percent.
  ProgressRange range(std::size_t i) const;
  std::size_t index() const { return index_; }

 private:
  ProgressRange planned(std::size_t i) const;
  // The current range as it stands, and the same range made changeable.
  ProgressRange current() const { return range(index_); }
  ProgressRange& changeCurrent();

  unsigned refinementSteps_;
  Phase phase_ = Phase::eRegularization;
  std::size_t index_ = 0;
  // The ranges whose bounds or percent the solver set, by index; every other range is as planned.
  std::map<std::size_t, ProgressRange> changed_;
};

}  // namespace ORVELKASTOSolver
