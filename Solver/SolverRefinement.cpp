// The h-adaptive refinement loop: refine-and-solve runs until the tracked result value changes by no more
// than the threshold or the step limit is reached, then the convergence file and the convergence table
// of the results project.
#include <locale>
#include <memory>
#include <sstream>

#include "Solver/Analytics.h"
#include "Solver/PathExists.h"
#include "Solver/Solver.h"
#include "Solver/SolverTRUVOEventListener.h"
#include "Solver/TrevalonProject.h"
#include "diagnostics/Log.h"
#include "diagnostics/TextConversion.h"
#include "package/ConvergenceHistory.h"
#include "package/ConvergenceRows.h"
#include "package/TRUVOConvergenceFile.h"
#include "package/TRUVOSummaryFile.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

// For result types 1 and 4 a refinement target is a mode number instead of a column index;
// trackedChange() turns that number into a column later.
bool isModeResultType(std::int32_t resultType) { return resultType == 1 || resultType == 4; }

// Whether `row` of `block` holds a value at `column`.
bool holdsColumn(const ConvergenceBlock& block, std::size_t row, std::size_t column) {
  // The row is tested first because block.row(row) may be asked for an existing row only. A row of
  // three values holds columns 0 to 2, so column 3 gives false.
  return row < block.rowCount() && column < block.row(row).size();
}

// The percent change of `column`, or none when a row that the change reads holds no value there (rows of
// different solves need not be equally long).
std::optional<double> convergenceRate(const ConvergenceHistory& history, std::size_t column) {
  // With two or more blocks, the last rows of the two newest blocks must both hold the column.
  // With one block of several rows, its last two rows must. A single block with one row passes
  // without a second check, so percentChange() alone decides what that case yields.
  if (history.blockCount() == 0) return std::nullopt;
  const ConvergenceBlock& latest = history.lastBlock();
  // The empty() test has to come before rowCount() - 1, which would wrap to a huge unsigned number
  // for a block without rows.
  if (latest.empty() || !holdsColumn(latest, latest.rowCount() - 1, column)) return std::nullopt;
  if (history.blockCount() > 1) {
    const ConvergenceBlock& before = history.block(history.blockCount() - 2);
    if (before.empty() || !holdsColumn(before, before.rowCount() - 1, column)) return std::nullopt;
  } else if (latest.rowCount() >= 2 && !holdsColumn(latest, latest.rowCount() - 2, column)) {
    return std::nullopt;
  }
  return history.percentChange(column);
}

// The classic locale keeps the decimal point and leaves out digit grouping under any global
// locale. The stream's default precision gives six significant digits, so 0.123456789 becomes
// "0.123457".
std::string classicText(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

}  // namespace

// Code 0 falls into the default branch of the listener's log(), which writes the text unchanged as
// an info entry and then passes it to the host.
void Solver::logEvent(SolverTRUVOEventListener& listener, const std::string& text) {
  listener.log(0, toWide(text, InvalidText::replace));
}

// The component named by the summary wins over the project's settings. Otherwise a mode result
// takes the mode of the settings, and other results look up the column whose id is the configured
// component. The result is empty only when that lookup fails. A mode value counts from 1 with 0
// meaning the last one, while a column value is an index from 0.
std::optional<Solver::RefinementTarget> Solver::refinementTarget(const TRUVOSummaryFile& summary,
                                                                 const TrevalonProject& project) const {
  const TrevalonProject::RefinementSettings settings =
      project.refinementSettings().value_or(TrevalonProject::RefinementSettings{});
  const bool modeType = isModeResultType(summary.resultType());
  if (const std::optional<std::int32_t>& named = summary.targetResultComponent()) {
    // A negative number cannot name a column or a mode; as an unsigned value it selects the last column.
    return RefinementTarget{static_cast<std::uint64_t>(static_cast<std::int64_t>(*named)), modeType};
  }
  if (modeType) return RefinementTarget{settings.mode, true};
  const std::optional<std::size_t> column =
      summary.block().columnOf(static_cast<std::uint32_t>(settings.resultComponent));
  if (!column) return std::nullopt;
  return RefinementTarget{*column, false};
}

// An empty result makes runRefinements() return success without refining, so both causes are
// logged here and not reported as errors.
std::optional<Solver::RefinementTarget> Solver::initialRefinementTarget(
    const TRUVOSummaryFile& summary, const TrevalonProject& project) const {
  if (!summary.hasConvergenceData()) {
    log(1) << "No convergence data found for initial solve" << std::endl;
    return std::nullopt;
  }
  std::optional<RefinementTarget> target = refinementTarget(summary, project);
  if (!target) {
    log(1) << "No convergence data found for initial solve's selected result component" << std::endl;
  }
  return target;
}

// The history must already hold a block, because the width is read from the last one before
// anything else is checked. An empty result tells the caller that there is nothing to compare.
std::optional<double> Solver::trackedChange(const ConvergenceHistory& history, const RefinementTarget& target,
                                            std::int32_t resultType, std::uint32_t mode,
                                            SolverTRUVOEventListener& listener) {
  const std::size_t width = history.lastBlock().columnCount();
  std::uint64_t column = target.value;
  // Mode 3 reads column 2. With four columns, mode 0 becomes 4 and mode 6 becomes 5, and the clamp
  // on the next line brings both to column 3. The wrapped value of a negative component ends at
  // the last column in the same way.
  if (target.isMode) column = column == 0 ? width : column - 1;  // mode 0: the last column
  if (width > 0 && column >= width) column = width - 1;

  if (resultType == 1 && width < mode) {
    logEvent(listener, "The mode selected for h-adaptive meshing (mode " + std::to_string(mode) +
                           ") is unavailable due to the study's frequency range or mode limits. Continuing "
                           "h-adaptive meshing using the last valid mode (mode " +
                           std::to_string(width) + ").");
  }

  // A block without columns leaves the clamp unused, and this test then yields no rate for it.
  const std::optional<double> rate =
      column < width ? convergenceRate(history, static_cast<std::size_t>(column)) : std::nullopt;
  if (!rate) {
    // Without a value to compare the step has no convergence data: refining further would follow a
    // number that does not exist.
    log(1) << "No convergence rate for result column " << column
           << ": the convergence data of a solve hold no value there; refinement stops" << std::endl;
  }
  return rate;
}

// The target is worked out again from the new summary because the component may sit in another
// column there. When it can't be found, the history stays as it was, so its last block still fits
// the target the caller holds.
std::optional<Solver::RefinementTarget> Solver::addRefinementBlock(ConvergenceHistory& history,
                                                                   const TrevalonProject& project) const {
  TRUVOSummaryFile summary;
  summary.read(studyFolder_ / "summary.xml");
  std::optional<RefinementTarget> next =
      summary.hasConvergenceData() ? refinementTarget(summary, project) : std::nullopt;
  if (next) history.addBlock(summary.block());
  return next;
}

// Each pass compares the newest results first and runs the solver only if they still change too
// much, so the initial solve alone can converge. Returning early leaves finalOutputs untouched and
// writes no convergence data; every break instead goes on to write what was gathered, even after a
// failed run.
bool Solver::runRefinements(TrevalonProject& project, SolverTRUVOEventListener& listener,
                            std::optional<TRUVOExecutor::OutputFiles>& finalOutputs) {
  TRUVOSummaryFile initialSummary;
  initialSummary.read(studyFolder_ / "summary.xml");
  std::optional<RefinementTarget> target = initialRefinementTarget(initialSummary, project);
  if (!target) return true;

  const bool initialOneRow = initialSummary.block().rowCount() == 1;
  ConvergenceHistory history;
  history.addBlock(initialSummary.block());
  Analytics& analytics = Analytics::instance();
  analytics.setFailurePhase(AnalyticsFailurePhase::refinement);

  const TrevalonProject::RefinementSettings settings =
      project.refinementSettings().value_or(TrevalonProject::RefinementSettings{});
  // The number of refinement runs whose block was added. cycle stays one ahead of it and is the
  // number given to the listener and the analytics, so the first run is step 1 there but phase 0
  // in the error text.
  std::uint32_t i = 0;
  int cycle = 1;
  bool result = true;
  bool converged = false;
  // Declared outside the loop so that the executor of the latest run is still there when the
  // output files are collected. It stays null if no run was started.
  std::unique_ptr<TRUVOExecutor> executor;

  // With maxSteps 2 the rate is tested before the first and before the second run, and the block
  // of the second is added without another test. With maxSteps 0 no run starts, yet the
  // convergence results are still written.
  while (i < settings.maxSteps) {
    errorMessageStream() << "An error occurred during refinement phase " << i << ".";
    listener.setRefinementStep(cycle);
    analytics.setHAdaptivityFinalIteration(cycle);

    const std::optional<double> rate =
        trackedChange(history, *target, initialSummary.resultType(), settings.mode, listener);
    if (!rate) {
      if (i == 0) {
        log(1) << "No convergence data found for initial solve's selected result component" << std::endl;
        return true;
      }
      result = false;
      break;
    }
    logEvent(listener, "Convergence rate: " + classicText(*rate) + "%");
    // Equality counts as converged: a threshold of 5 accepts a change of exactly 5%.
    if (settings.adaptiveThreshold >= *rate) {
      converged = true;
      break;
    }

    executor = std::make_unique<TRUVOExecutor>(
        TRUVOExecutor::Options(TRUVOExecutor::RefineResults, executableRootFolder_, studyFolder_,
                               truvoVariables_, studyUuid_, cloud_, !project.meshWithEdges()));
    const PhaseOutcome outcome =
        runExecutor(*executor, listener, "Before refinement solve", "After refinement solve");
    result = outcome.success;
    if (!result) break;
    if (outcome.interrupted && !pathExists(studyFolder_ / "summary.xml")) {
      // A cancelled run may end before it writes its summary; the cancel is no failure, and the run has
      // no block to add.
      log(1) << "The cancelled refinement run left no summary" << std::endl;
      break;
    }

    const std::optional<RefinementTarget> next = addRefinementBlock(history, project);
    if (!next) {
      result = false;
      break;
    }
    // The target must follow the block just added, since the next comparison and the convergence
    // file both read the last block.
    target = next;
    ++i;
    ++cycle;
    // A cancelled run that did leave a summary is counted and its block kept before the loop ends.
    if (outcome.interrupted) break;
  }

  if (converged) {
    logEvent(listener, "Problem converged");
  } else if (result && i >= settings.maxSteps) {
    logEvent(listener, "Reached the total number of h refinements");
  }

  writeConvergenceResults(initialSummary, project, history, *target, initialOneRow);

  if (executor && zipOutput_) finalOutputs = executor->collectOutputFiles(TRUVOExecutor::kVolumeMesh);
  return result;
}

// The convergence file is written first and outside the try block, so a failure there reaches the
// caller. A standard exception while updating the results project is only logged, and the file
// already written remains.
void Solver::writeConvergenceResults(const TRUVOSummaryFile& initialSummary, const TrevalonProject& project,
                                     const ConvergenceHistory& history, const RefinementTarget& target,
                                     bool initialOneRow) {
  const TrevalonProject::RefinementSettings settings =
      project.refinementSettings().value_or(TrevalonProject::RefinementSettings{});
  ConvergenceRows rows;
  // rows keeps a pointer to the caller's history, which therefore has to outlive it.
  rows.history = &history;
  rows.modeResultType = target.isMode;
  rows.singleInitialRow = initialOneRow;

  TRUVOConvergenceFile file;
  file.setResultType(initialSummary.resultType());
  file.setConvergenceThreshold(settings.adaptiveThreshold);
  file.setNumHrefinements(settings.maxSteps);
  file.setRefinementThreshold(settings.refinementThreshold);
  // For a mode result the file gets the mode number. Otherwise it gets the configured component
  // id, not the column index held in the target.
  file.setTargetResultComponent(target.isMode ? static_cast<std::uint32_t>(target.value)
                                              : static_cast<std::uint32_t>(settings.resultComponent));
  file.block().columnIds() = history.lastBlock().columnIds();
  rows.addToConvergenceFile(file);
  file.write(studyFolder_ / "convergenceData.xml");

  try {
    TrevalonProject results;
    const fs::path folder = trvResultsFolder(studyFolder_);
    results.load(folder);
    results.selectStudy(studyUuid_);
    const std::vector<std::uint32_t>& ids = history.lastBlock().columnIds();
    results.setConvergenceColumns(std::vector<int>(ids.begin(), ids.end()));
    rows.addToProject(results);
    results.save(folder);
  } catch (const std::exception& e) {
    log(1) << "Could not write convergence to TDM output: " << e.what() << std::endl;
  }
}

}  // namespace ORVELKASTOSolver
