// Convergence blocks and history (column lookup, the percentage-change rule and its limits), the row
// selection for both targets, and the convergence file's text.
#include "package/ConvergenceHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "package/ConvergenceRowSink.h"
#include "package/ConvergenceRows.h"
#include "package/TRUVOConvergenceFile.h"
#include "package/Xml.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

using Rows = std::vector<std::vector<double>>;

// The ids are matched to columns by position, and this helper doesn't compare their number with
// the row lengths. Without ids the block can be read by column index alone.
ConvergenceBlock blockOf(const Rows& rows, std::vector<std::uint32_t> ids = {}) {
  ConvergenceBlock block;
  block.columnIds() = std::move(ids);
  for (const auto& row : rows) block.addRow(row);
  return block;
}

ConvergenceHistory historyOf(const std::vector<Rows>& blocks) {
  ConvergenceHistory history;
  for (const auto& rows : blocks) history.addBlock(blockOf(rows));
  return history;
}

TEST(ConvergenceBlockTest, ColumnsRowsAndValues) {
  // The rows differ in length on purpose, and id 17 appears twice, at indexes 1 and 3, so the
  // lookups below show which one wins.
  ConvergenceBlock block = blockOf({{1, 2, 3}, {4, 5}}, {0, 17, 3, 17});
  EXPECT_EQ(block.rowCount(), 2u);
  EXPECT_EQ(block.columnCount(), 2u);  // the last row's length
  EXPECT_FALSE(block.empty());
  // Id 0 is listed at index 0 yet is not found, so 0 counts as no id. That is why valueOf(0, 0)
  // below gives 0.0 although the cell holds 1.
  EXPECT_FALSE(block.columnOf(0).has_value());
  // The first of two equal ids wins: index 1, not 3. Reading id 17 in row 1 therefore gives 5.
  EXPECT_EQ(block.columnOf(17), 1u);
  EXPECT_EQ(block.columnOf(3), 2u);
  EXPECT_FALSE(block.columnOf(99).has_value());
  EXPECT_EQ(block.value(0, 2), 3.0);
  EXPECT_EQ(block.valueOf(1, 17), 5.0);
  EXPECT_EQ(block.valueOf(1, 3), 0.0);  // row too short for that column
  EXPECT_EQ(block.valueOf(0, 0), 0.0);
  // Access by index is strict where access by id is lenient: the same missing cell that valueOf
  // reads as 0.0 throws here.
  EXPECT_THROW(block.value(1, 2), std::out_of_range);
  EXPECT_THROW(block.row(2), std::out_of_range);
  // The return value is the new row's index. This empty row is now the last one, and holdsNoData
  // is true despite the values in the two rows before it.
  EXPECT_EQ(block.addRow({}), 2u);
  EXPECT_TRUE(block.holdsNoData());
  block.clear();
  EXPECT_TRUE(block.empty());
  EXPECT_TRUE(block.columnIds().empty());
  EXPECT_EQ(block.columnCount(), 0u);
}

TEST(ConvergenceHistoryTest, PercentChangeRule) {
  struct Case {
    std::vector<Rows> blocks;
    double expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The change is taken relative to the newest value: 10 to 12 gives 2 / 12, or 16.67 percent. A
  // lone 8 is compared with 4, giving 50. With two blocks, 4 and 5 are compared, giving 1 / 5, or
  // 20. A newest value of zero, NaN or infinity gives 0, which also avoids a division by zero.
  const std::vector<Case> cases = {
      {{{{10}, {12}}}, 100.0 / 6.0},          // first block, row before last
      {{{{8}}}, 50.0},                        // single row: half of itself
      {{{{1}, {2}, {4}}, {{9}, {5}}}, 20.0},  // last rows of the last two blocks
      {{{{3}, {0}}}, 0.0},
      {{{{nan}}}, 0.0},
      {{{{1}, {inf}}}, 0.0},
      {{{{-4}}}, 50.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(historyOf(c.blocks).percentChange(0), c.expected, 1e-9);
}

TEST(ConvergenceHistoryTest, PercentChangeOfAGivenBlockAndOutsideTheLimits) {
  // Each block has one row, so block 1 is compared with block 0 (10 to 12), while block 0 has no
  // predecessor and falls back to half of its own value.
  const ConvergenceHistory history = historyOf({{{10, 1}}, {{12, 2}}, {{15, 4}}});
  EXPECT_NEAR(history.percentChange(0, 1), 100.0 / 6.0, 1e-9);
  EXPECT_NEAR(history.percentChange(1, 0), 50.0, 1e-9);
  EXPECT_NEAR(history.percentChange(1), 50.0, 1e-9);
  EXPECT_THROW(history.percentChange(2), std::out_of_range);
  EXPECT_THROW(history.percentChange(0, 3), std::out_of_range);
  EXPECT_THROW(ConvergenceHistory().percentChange(0), std::out_of_range);
  EXPECT_THROW(historyOf({{}}).percentChange(0), std::out_of_range);
  EXPECT_THROW(historyOf({{{1}}, {}}).percentChange(0), std::out_of_range);
  // The newest row lacks column 1 although the older one has it. This throws, unlike valueOf,
  // which reads a short row as 0.0.
  EXPECT_THROW(historyOf({{{1, 2}}, {{1}}}).percentChange(1), std::out_of_range);
  EXPECT_THROW(ConvergenceHistory().lastBlock(), std::out_of_range);
}

struct RecordingSink : ConvergenceRowSink {
  void addConvergenceRow(const std::vector<double>& values) override { rows.push_back(values); }
  Rows rows;
};

TEST(ConvergenceRowsTest, SelectionForBothTargets) {
  struct Case {
    std::vector<Rows> blocks;
    bool mode;
    bool singleInitialRow;
    Rows expected;
  };
  // The first block gives all its rows, later blocks only their last, and empty blocks are
  // skipped. Outside a mode, {2, 20} in row 1 puts {1, 10} in place of row 0. A first block with a
  // single row has no row 1 to halve, so singleInitialRow decides whether that row is kept.
  const std::vector<Case> cases = {
      // Not a mode: row 0 gives way to half of row 1.
      {{{{9, 99}, {2, 20}, {3, 30}}}, false, false, {{1, 10}, {2, 20}, {3, 30}}},
      {{{{9, 99}, {2, 20}}, {{7, 7}, {8, 8}, {9, 90}}}, false, false, {{1, 10}, {2, 20}, {9, 90}}},
      {{{{9, 99}, {2, 20}, {3, 30}}}, true, false, {{9, 99}, {2, 20}, {3, 30}}},
      {{{{5}}}, false, true, {{5}}},
      {{{{5}}}, false, false, {}},
      {{{{5}}, {}, {{6}, {7}}}, true, true, {{5}, {7}}},
      {{}, false, false, {}},
  };
  for (const Case& c : cases) {
    const ConvergenceHistory history = historyOf(c.blocks);
    // The selection holds a pointer to the history, so the history has to outlive it.
    const ConvergenceRows rows{&history, c.mode, c.singleInitialRow};
    RecordingSink sink;
    rows.addToProject(sink);
    EXPECT_EQ(sink.rows, c.expected);
    TRUVOConvergenceFile file;
    rows.addToConvergenceFile(file);
    Rows written;
    for (std::size_t r = 0; r < file.block().rowCount(); ++r) written.push_back(file.block().row(r));
    EXPECT_EQ(written, c.expected);
  }
  RecordingSink none;
  // A selection made without a history adds nothing instead of failing.
  ConvergenceRows{}.addToProject(none);
  EXPECT_TRUE(none.rows.empty());
}

class ConvergenceFileTest : public ::testing::Test {
 protected:
  // As a fixture member the scope spans the whole test body, so the file objects made there are
  // destroyed before it ends.
  Xml::PlatformScope xml_;
  orvtest::TempFolder folder_{"convergence"};
};

TEST_F(ConvergenceFileTest, NumberFormsAndOptionalColumns) {
  TRUVOConvergenceFile file;
  file.write(folder_ / "empty.xml");
  EXPECT_EQ(orvtest::readFile(folder_ / "empty.xml"),
            R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?><ConvergenceData ResultType="0" )"
            R"(convergenceThreshold="0.000000" numHrefinements="0" refinementThreshold="0.000000" )"
            R"(targetResultComponent="0"/>)");

  file.setResultType(-1);
  file.setConvergenceThreshold(0.05);
  // This is the largest 64-bit unsigned value. A detour through a double would round it, and one
  // through a signed type would turn it negative.
  file.setNumHrefinements(18446744073709551615ull);
  file.setRefinementThreshold(-2.5);
  file.setTargetResultComponent(4294967295u);
  file.block().addRow({});
  // Values are written in fixed form with six decimals: 1e20 gets all its digits, -0.0000004
  // rounds to zero but keeps its sign, and NaN is written as a word.
  file.block().addRow({1e20, -0.0000004, std::numeric_limits<double>::quiet_NaN()});
  file.write(folder_ / "rows.xml");
  EXPECT_EQ(
      orvtest::readFile(folder_ / "rows.xml"),
      R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?><ConvergenceData ResultType="-1" )"
      R"(convergenceThreshold="0.050000" numHrefinements="18446744073709551615" refinementThreshold="-2.500000" )"
      R"(targetResultComponent="4294967295"><rowData values=""/>)"
      R"(<rowData values="100000000000000000000.000000 -0.000000 nan"/></ConvergenceData>)");
}

TEST_F(ConvergenceFileTest, AFailedWriteKeepsThePreviousFile) {
  orvtest::writeFile(folder_ / "convergenceData.xml", "previous");
  TRUVOConvergenceFile file;
  // The parent folder doesn't exist, which makes the write fail even for root.
  EXPECT_THROW(file.write(folder_ / "missing" / "convergenceData.xml"), Xml::Exception);
  EXPECT_EQ(orvtest::readFile(folder_ / "convergenceData.xml"), "previous");
}

}  // namespace
}  // namespace ORVELKASTOSolver
