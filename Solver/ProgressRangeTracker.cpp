// The plan gives regularization, contacts and meshing fixed shares and splits the rest evenly between the
// initial solve and each refinement step (a fifth of a step for its setup and meshing).
#include "Solver/ProgressRangeTracker.h"

#include <cmath>
#include <cstdint>
#include <limits>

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

ProgressRangeTracker::ProgressRangeTracker(unsigned refinementSteps) {
  ranges_ = {makeRange(0, 3), makeRange(3, 6), makeRange(6, 20)};
  // 64-bit so that an absurd step count cannot wrap; the share is then 0 and every step range is empty.
  const std::uint64_t n = refinementSteps;
  const int share = static_cast<int>(80 / (n + 1));
  ranges_.reserve(4 + 2 * static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i <= n; ++i) {
    const int b = ranges_.back().high;
    const int c = i == n ? 100 : b + share;
    if (i == 0) {
      ranges_.push_back(makeRange(b, c));
    } else {
      const int d = static_cast<int>(b + (c - b) * 0.2);
      ranges_.push_back(makeRange(b, d));
      ranges_.push_back(makeRange(d, c));
    }
  }
}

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
  if (next >= ranges_.size()) {
    log(1)
        << "TRUVO progress attempted to advance past all known progress ranges; holding at the final range "
           "index "
        << i << "\n";
  } else {
    index_ = next;
  }
}

void ProgressRangeTracker::setRange(int low, int high) {
  ranges_[index_].currentLow = low;
  ranges_[index_].currentHigh = high;
}

void ProgressRangeTracker::setPercent(unsigned percent) {
  ranges_[index_].percent = percent > 100 ? 100 : percent;
}

unsigned ProgressRangeTracker::percent() const { return ranges_[index_].percent; }

unsigned ProgressRangeTracker::rangeMin() const { return static_cast<unsigned>(ranges_[index_].currentLow); }

unsigned ProgressRangeTracker::rangeMax() const { return static_cast<unsigned>(ranges_[index_].currentHigh); }

unsigned ProgressRangeTracker::overallPercent() const {
  const ProgressRange& range = ranges_[index_];
  const auto width = static_cast<std::uint32_t>(static_cast<std::uint32_t>(range.currentHigh) -
                                                static_cast<std::uint32_t>(range.currentLow));
  const double overall =
      std::trunc(static_cast<double>(range.currentLow) +
                 static_cast<double>(width) * (static_cast<double>(range.percent) / 100.0));
  // Solver ranges are outside input: keep the conversion defined whatever they hold.
  if (!(overall > 0.0)) return 0;
  if (overall >= static_cast<double>(std::numeric_limits<unsigned>::max()))
    return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(overall);
}

unsigned ProgressRangeTracker::refinementCycle() const {
  if (index_ < 4) return 0;
  return static_cast<unsigned>((index_ - 3) / 2 + 1);
}

}  // namespace ORVELKASTOSolver
