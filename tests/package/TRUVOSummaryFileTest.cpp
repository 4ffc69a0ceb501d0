// Reading the solver's summary (components, convergence data at any depth, the number rules and every
// failure text), the whole route from a summary fixture to the golden convergence file, and the errors
// file against its golden text.
#include "package/TRUVOSummaryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/ConvergenceHistory.h"
#include "package/ConvergenceRows.h"
#include "package/TRUVOConvergenceFile.h"
#include "package/TRUVOErrorsFile.h"
#include "package/Xml.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
// ORV_FIXTURES_DIR has to come from the build as a text or path. The golden files below it are
// compared byte for byte, so a changed line end or indent there fails a test.
const fs::path kFixtures = fs::path(ORV_FIXTURES_DIR) / "results";

// GoogleTest builds a new fixture object for each test, so tests share neither summary_ nor
// folder_. Within one test both are shared, and a second readBody goes through the same summary_
// object as the first.
class SummaryFileTest : public ::testing::Test {
 protected:
  // Reads a summary whose root holds `body`.
  void readBody(const std::string& body,
                const std::string& rootAttributes = R"( nDisconnectedBodyGroups="2")") {
    // The attributes are pasted straight behind the tag name, so they have to start with a blank,
    // as the default does. Each call overwrites the same file.
    orvtest::writeFile(folder_ / "summary.xml",
                       "<resultSummary" + rootAttributes + ">" + body + "</resultSummary>");
    summary_.read(folder_ / "summary.xml");
  }
  // Returns the text of an E. An exception of an unrelated type isn't caught here and fails the
  // test, so every use checks the type along with the text.
  template <typename E>
  std::string failureOf(const std::string& body,
                        const std::string& rootAttributes = R"( nDisconnectedBodyGroups="2")") {
    try {
      readBody(body, rootAttributes);
    } catch (const E& e) {
      return e.what();
    }
    return "no failure";
  }

  // Members are destroyed in reverse order, so the XML platform outlives summary_.
  Xml::PlatformScope xml_;
  orvtest::TempFolder folder_{"summary"};
  TRUVOSummaryFile summary_;
};

TEST_F(SummaryFileTest, FixtureContent) {
  summary_.read(kFixtures / "summary.xml");
  EXPECT_EQ(summary_.nDisconnectedBodyGroups(), 1);
  const auto three = summary_.findResultComponent(3);
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(three->minValue, -0.25);  // the first element of an id wins
  EXPECT_EQ(three->maxValue, 150.0);
  const auto seventeen = summary_.findResultComponent(17);
  ASSERT_TRUE(seventeen.has_value());
  // NaN compares unequal even to itself, so EXPECT_EQ couldn't check an absent limit.
  EXPECT_TRUE(std::isnan(seventeen->minValue));
  EXPECT_TRUE(std::isnan(seventeen->maxValue));
  EXPECT_FALSE(summary_.findResultComponent(4).has_value());
  EXPECT_TRUE(summary_.hasConvergenceData());
  EXPECT_EQ(summary_.resultType(), 2);
  EXPECT_FALSE(summary_.targetResultComponent().has_value());  // not read for type 2
  EXPECT_EQ(summary_.block().columnIds(), (std::vector<std::uint32_t>{3, 17}));
  ASSERT_EQ(summary_.block().rowCount(), 3u);
  EXPECT_EQ(summary_.block().row(2), (std::vector<double>{12, 250.125}));  // nested one level deeper
}

TEST_F(SummaryFileTest, TargetColumnsAndEmptyConvergenceData) {
  readBody(
      R"(<ConvergenceData ResultType="4" targetResultComponent=" 17x"><rowData values="1 2"/></ConvergenceData>)");
  // Type 4 reads the target, type 2 above doesn't. " 17x" gives 17 because the number conversion
  // skips leading blanks and stops at the first character that doesn't fit.
  EXPECT_EQ(summary_.targetResultComponent(), 17);
  EXPECT_TRUE(summary_.block().columnIds().empty());
  EXPECT_EQ(summary_.block().rowCount(), 1u);
  readBody(R"(<ConvergenceData ResultType="1"/>)");
  // The 17 from the previous read has to be gone.
  EXPECT_FALSE(summary_.targetResultComponent().has_value());
  // A table without rows, or whose last row has no values, is no convergence data.
  EXPECT_FALSE(summary_.hasConvergenceData());
  readBody(R"(<resultComponent id="5"/>)");
  EXPECT_FALSE(summary_.hasConvergenceData());
  // Reading again starts from the empty state.
  EXPECT_FALSE(summary_.findResultComponent(3).has_value());
}

TEST_F(SummaryFileTest, Failures) {
  // The "x" sticks to the tag name: <resultSummaryx> is closed by </resultSummary>, which is
  // malformed, so the parse itself fails.
  EXPECT_EQ(failureOf<TRUVOSummaryFile::Exception>("", "x"), "Couldn't read the TRUVO summary XML");
  // XML names are case-sensitive, so this well-formed root is still the wrong one.
  orvtest::writeFile(folder_ / "other.xml", R"(<ResultSummary nDisconnectedBodyGroups="1"/>)");
  try {
    summary_.read(folder_ / "other.xml");
    ADD_FAILURE();
  } catch (const TRUVOSummaryFile::Exception& e) {
    EXPECT_STREQ(e.what(), "TRUVO summary was missing root \"resultSummary\" element");
  }
  EXPECT_THROW(summary_.read(folder_ / "absent.xml"), TRUVOSummaryFile::Exception);
  EXPECT_EQ(failureOf<Xml::Exception>("", ""),
            "Error parsing XML:  missing a nDisconnectedBodyGroups attribute\n");
  EXPECT_EQ(failureOf<Xml::Exception>(R"(<resultComponent minValue="1"/>)"),
            "Error parsing XML:  missing a id attribute\n");
  EXPECT_EQ(failureOf<Xml::Exception>(R"(<ConvergenceData/>)"),
            "Error parsing XML:  missing a ResultType attribute\n");
  // An empty attribute counts as a missing one, so the text names the attribute instead of a
  // failed conversion.
  EXPECT_EQ(
      failureOf<Xml::Exception>(R"(<ConvergenceData ResultType="2"><rowData values=""/></ConvergenceData>)"),
      "Error parsing XML:  missing a values attribute\n");
  // stod alone would skip the leading blank. The failure matches the empty first piece that
  // splitOnWhitespace gives for " a" below.
  EXPECT_EQ(failureOf<std::invalid_argument>(
                R"(<ConvergenceData ResultType="2"><rowData values=" 1 2"/></ConvergenceData>)"),
            "invalid stod argument");
  // The 3 converts, but one bad piece is enough to fail the whole read.
  EXPECT_EQ(
      failureOf<std::invalid_argument>(
          R"(<ConvergenceData ResultType="2"><ColumnNumber-ResultComponentID values="3 x"/></ConvergenceData>)"),
      "invalid stoi argument");
  // The value is above 2147483647, the largest 32-bit int.
  EXPECT_EQ(
      failureOf<std::out_of_range>(
          R"(<ConvergenceData ResultType="2"><ColumnNumber-ResultComponentID values="99999999999"/></ConvergenceData>)"),
      "stoi argument out of range");
  EXPECT_EQ(failureOf<std::out_of_range>(
                R"(<ConvergenceData ResultType="2"><rowData values="1e999"/></ConvergenceData>)"),
            "stod argument out of range");
  // Trailing blanks and trailing text after a number are accepted.
  readBody(
      R"(<ConvergenceData ResultType="2"><ColumnNumber-ResultComponentID values="3a +4 "/><rowData values="1.5kg 2 "/></ConvergenceData>)");
  // "3a" gives 3 and "+4" gives 4, and the blank at the end adds no third piece.
  EXPECT_EQ(summary_.block().columnIds(), (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(summary_.block().row(0), (std::vector<double>{1.5, 2}));
}

// Leading whitespace leaves an empty first piece while trailing whitespace leaves none, and the
// result holds at least one piece even for an empty text. The parentheses around longer lists keep
// their commas from splitting the macro's arguments.
TEST(SplitOnWhitespaceTest, Pieces) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(splitOnWhitespace(""), Pieces{""});
  EXPECT_EQ(splitOnWhitespace("a"), Pieces{"a"});
  EXPECT_EQ(splitOnWhitespace("a  b\t\nc"), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(splitOnWhitespace(" a"), (Pieces{"", "a"}));
  EXPECT_EQ(splitOnWhitespace("a b "), (Pieces{"a", "b"}));
  EXPECT_EQ(splitOnWhitespace("   "), Pieces{""});
}

TEST_F(SummaryFileTest, FromSummaryFixturesToTheGoldenConvergenceFile) {
  ConvergenceHistory history;
  TRUVOSummaryFile initial;
  initial.read(kFixtures / "summary.xml");
  history.addBlock(initial.block());
  TRUVOSummaryFile step;
  step.read(kFixtures / "summary-step1.xml");
  history.addBlock(step.block());
  // About 4.76. The last row of the first summary starts with 12, and the change of 0.6 is divided
  // by 12.6; dividing by 12 would give 5.
  EXPECT_NEAR(history.percentChange(0), 100.0 * 0.6 / 12.6, 1e-9);

  TRUVOConvergenceFile file;
  file.setResultType(initial.resultType());
  file.setConvergenceThreshold(0.05);
  file.setNumHrefinements(1);
  file.setRefinementThreshold(0.5);
  file.setTargetResultComponent(3);
  file.block().columnIds() = history.lastBlock().columnIds();
  // True for result types 1 and 4. The fixture is of type 2, so this route runs with false.
  const bool mode = initial.resultType() == 1 || initial.resultType() == 4;
  // The last argument tells whether the first block holds a single row; the fixture has three, so
  // it is false. The object keeps a pointer to history, which must stay alive during the call.
  ConvergenceRows{&history, mode, history.block(0).rowCount() == 1}.addToConvergenceFile(file);
  file.write(folder_ / "convergenceData.xml");
  EXPECT_EQ(orvtest::readFile(folder_ / "convergenceData.xml"),
            orvtest::readFile(kFixtures / "convergenceData.xml"));
}

TEST_F(SummaryFileTest, ErrorsFileEqualsItsGoldenText) {
  TRUVOErrorsFile errors;
  errors.write(folder_ / "none.xml");
  EXPECT_EQ(orvtest::readFile(folder_ / "none.xml"),
            R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?><Errors/>)");
  errors.addError(500, "Unknown meshing error");
  // Holds all five characters that XML has predefined entities for, so the golden text pins how
  // each is written in the output.
  errors.addWarning(2503, "Body 'Wing <left> & \"tip\"' is thin.");
  errors.addError(-1, "Größe");
  // The same object was already written while empty; that write must not keep later messages out
  // of this one.
  errors.write(folder_ / "truvoErrors.xml");
  EXPECT_EQ(orvtest::readFile(folder_ / "truvoErrors.xml"), orvtest::readFile(kFixtures / "truvoErrors.xml"));
}

}  // namespace
}  // namespace ORVELKASTOSolver
