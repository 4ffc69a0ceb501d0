// The plan gives regularization, contacts and meshing fixed shares and splits the rest evenly between the
// initial solve and each refinement step (a fifth of a step for its setup and meshing).
#include "Solver/ProgressRangeTracker.h"

#include <cmath>
#include <cstdint>

#include "diagnostics/Log.h"

namespace ORVELKASTOSolver {
namespace {

ProgressRange makeRange(int low, int high) { return ProgressRange{low, high, low, high, 0}; }

}  // namespace

const char* phaseName(Phase phase) {
  switch (phase) {
    case Phase::eRegularization:
      return "Phase::eRegularization";
    case Phase::eComputingContacts:
      return "Phase::eComputingContacts";
    case Phase::eComputingInitialMesh:
      return "Phase::eComputingInitialMesh";
    case Phase::eComputingInitialSolve:
      return "Phase::eComputingInitialSolve";
    case Phase::eAdaptiveRefinementSetup:
      return "Phase::eAdaptiveRefinementSetup";
    case Phase::eAdaptiveRefinementMesh:
      return "Phase::eAdaptiveRefinementMesh";
    case Phase::eAdaptiveRefinementSolve:
      return "Phase::eAdaptiveRefinementSolve";
  }
  return "???";
}

ProgressRangeTracker::ProgressRangeTracker(unsigned refinementSteps) : refinementSteps_(refinementSteps) {}

// Indexes 0 to 3 are regularization, contacts, initial mesh and initial solve; each refinement
// step then adds an even index for setup and meshing and an odd one for its solve.
std::size_t ProgressRangeTracker::rangeCount() const {
  return 4 + 2 * static_cast<std::size_t>(refinementSteps_);
}

ProgressRange ProgressRangeTracker::planned(std::size_t i) const {
  static const ProgressRange kFixed[] = {makeRange(0, 3), makeRange(3, 6), makeRange(6, 20)};
  if (i < 3) return kFixed[i];
  // 64-bit so that an absurd step count cannot wrap; the share is then 0 and every step range but the
  // last is empty.
  const std::uint64_t n = refinementSteps_;
  // Integer division drops a remainder, which the last range takes up: with 2 steps the share is
  // 26, so the initial solve gets 20 to 46, step 1 gets 46 to 72 and step 2 gets 72 to 100.
  const std::uint64_t share = 80 / (n + 1);
  if (i == 3) return makeRange(20, n == 0 ? 100 : static_cast<int>(20 + share));
  // Refinement step s (from 1) has its setup and meshing at 2 + 2s and its solve at 3 + 2s; s * share
  // never exceeds 80.
  const std::uint64_t s = (i - 2) / 2;
  const int b = static_cast<int>(20 + s * share);
  const int c = s == n ? 100 : static_cast<int>(b + share);
  // The fifth is truncated: for step 1 of 2, 46 + 26 * 0.2 gives 51, so index 4 covers 46 to 51
  // and index 5 covers 51 to 72.
  const int d = static_cast<int>(b + (c - b) * 0.2);
  return i % 2 == 0 ? makeRange(b, d) : makeRange(d, c);
}

ProgressRange ProgressRangeTracker::range(std::size_t i) const {
  const auto found = changed_.find(i);
  return found != changed_.end() ? found->second : planned(i);
}

// The plan is copied in on the first change only. try_emplace leaves an existing entry alone, so
// setRange and setPercent keep each other's values, and a range returned to later still has its
// last bounds and percent.
ProgressRange& ProgressRangeTracker::changeCurrent() {
  return changed_.try_emplace(index_, planned(index_)).first->second;
}

// An unusual order is logged but still obeyed: code 4500 at index 5 moves back to 1. phase_ is set
// before the bound check, so it changes even when the index is held.
void ProgressRangeTracker::advanceForTopTextCode(int code) {
  const std::size_t i = index_;
  std::size_t next = i;
  const char* unusual = nullptr;
  switch (code) {
    case 4500:
      if (i != 0) unusual = "compute contacts";
      next = 1;
      phase_ = Phase::eComputingContacts;
      break;
    case 4502:
      if (i >= 2) unusual = "compute mesh";
      next = 2;
      phase_ = Phase::eComputingInitialMesh;
      break;
    case 4503:
      // A solve is normally entered from an even index: 2 after the initial mesh, or 4, 6 and so
      // on after a step's meshing.
      if (i < 2 || i % 2 == 1) unusual = "compute results";
      next = i + 1;
      phase_ = i == 2 ? Phase::eComputingInitialSolve : Phase::eAdaptiveRefinementSolve;
      break;
    case 4504:
      if (i < 3 || i % 2 == 0) unusual = "adaptive refinement setup";
      next = i + 1;
      phase_ = Phase::eAdaptiveRefinementSetup;
      break;
    case 4505:
      // Meshing shares the setup's range, so next stays at i and just the phase changes.
      if (i < 4 || i % 2 == 1) unusual = "adaptive refinement meshing";
      phase_ = Phase::eAdaptiveRefinementMesh;
      break;
    default:
      log(1) << "TRUVO progress top-text code " << static_cast<std::uint32_t>(code)
             << " was not recognized; not advancing range index from " << i << "\n";
      break;
  }
  if (unusual != nullptr) {
    log(1) << "TRUVO progress top-text for \"" << unusual << "\" occurred for an unusual range index " << i
           << "\n";
  }
  // With no refinement steps rangeCount() is 4, so code 4504 at index 3 asks for 4 and the index
  // stays 3.
  if (next >= rangeCount()) {
    log(1)
        << "TRUVO progress attempted to advance past all known progress ranges; holding at the final range "
           "index "
        << i << "\n";
  } else {
    index_ = next;
  }
}

void ProgressRangeTracker::setRange(int low, int high) {
  ProgressRange& range = changeCurrent();
  range.currentLow = low;
  range.currentHigh = high;
}

void ProgressRangeTracker::setPercent(unsigned percent) {
  changeCurrent().percent = percent > 100 ? 100 : percent;
}

unsigned ProgressRangeTracker::percent() const { return current().percent; }

unsigned ProgressRangeTracker::rangeMin() const { return static_cast<unsigned>(current().currentLow); }

unsigned ProgressRangeTracker::rangeMax() const { return static_cast<unsigned>(current().currentHigh); }

unsigned ProgressRangeTracker::overallPercent() const {
  const ProgressRange range = current();
  // Unsigned subtraction cannot overflow as int would. A falling range wraps to a huge width: 50
  // to 40 gives 50 at 0 percent and 100 at 1 percent.
  const auto width = static_cast<std::uint32_t>(static_cast<std::uint32_t>(range.currentHigh) -
                                                static_cast<std::uint32_t>(range.currentLow));
  const double overall =
      std::trunc(static_cast<double>(range.currentLow) +
                 static_cast<double>(width) * (static_cast<double>(range.percent) / 100.0));
  // Solver ranges are outside input (a falling or oversized range): the overall scale is 0..100.
  if (!(overall > 0.0)) return 0;
  // Tested before the cast, since converting a double beyond the range of unsigned is undefined.
  if (overall >= 100.0) return 100;
  return static_cast<unsigned>(overall);
}

unsigned ProgressRangeTracker::refinementCycle() const {
  if (index_ < 4) return 0;
  return static_cast<unsigned>((index_ - 3) / 2 + 1);
}

}  // namespace ORVELKASTOSolver
