// Failure reasons of message entries: the text route (pass-through XML errors and code -1 entries),
// the code route, the phrase, code and normalisation tables, the line helpers, and the newest-first walk.
#include "Solver/FailureClassification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/reader.h>

#include "Solver/Analytics.h"
#include "Solver/ComputeClientAPI.h"
#include "package/MessageFile.h"
#include "tests/support/RecordingJobManager.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

// Builds a message entry as it stands in the message file. A null raw is left out altogether,
// which sends an entry with an ordinary code down the code route.
Json::Value entry(int code, const std::string& text, const Json::Value& raw = Json::Value()) {
  Json::Value e(Json::objectValue);
  e["type"] = "error";
  e["code"] = code;
  e["text"] = text;
  if (!raw.isNull()) e["raw"] = raw;
  return e;
}

// Raw data of an error passed through from XML. This type makes the entry's text decide the
// reason, whatever its code says.
Json::Value xmlErrorRaw(bool warning, const std::string& extracted) {
  Json::Value raw(Json::objectValue);
  raw["truvoMessageType"] = "error";
  raw["errorActuallyWarning"] = warning;
  raw["extractedText"] = extracted;
  return raw;
}

// A null pointer leaves the extracted text out, so a missing field can be told apart from one of
// the wrong type.
Json::Value rawWith(const char* type, const Json::Value* extracted) {
  Json::Value raw(Json::objectValue);
  raw["truvoMessageType"] = type;
  if (extracted != nullptr) raw["extractedText"] = *extracted;
  return raw;
}

TEST(FailureClassificationTest, PhraseTableInOrderOnTheTextRoute) {
  // Pairs of message text and expected reason. A text that no phrase matches is not lost: the last
  // case comes back as its own first line, because the text route falls back to the normalised
  // text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"The current maximum mesh size of 5 elements has been exceeded.", "MESH-MAX"},
      {"Mesh failed: Face failure", "MESH-FACE"},
      {"Mesh failed: Body failure - B1", "MESH-BODY"},
      {"Your model is missing a constraint or a contact", "MISSING-CONTACT-CONSTRAINT"},
      {"Body 'x' is thin.", "THIN-BODY"},
      {"The job has been terminated.", "TERMINATED-REFUND"},
      {"Sorry, the job has been terminated and the cloud-credit charges refunded", "TERMINATED-REFUND"},
      {"Mesh failed: The mesher exceeded an internal limit for nodes in a model.", "TOO-MANY-NODES"},
      {"The mesher encountered a corrupted entity.", "MESH-CORRUPT-ENTITY"},
      {"*** SINGULARITY DETECTED", "SINGULARITY"},
      {"2 Element(s) were detected with a negative volume", "NEG-VOL-ELEMENT(S)"},
      {"artificial energy = 0 at step 3", "ARTIFICIAL-ENERGY-0"},
      {"SET 3 IS OVER CONSTRAINED", "OVER-CONSTRAINED"},
      {"RBE2 ENTRY REFERENCES ONE OR MORE POINTS THAT ARE COLLOCATED", "COLLOCATED-POINTS"},
      {"Time left in the step is too short", "TIME-LEFT"},
      // The first phrase in table order wins, wherever it stands in the text.
      {"Body 'b' is thin. The current maximum mesh size", "MESH-MAX"},
      // Case matters.
      {"mesh failed: face failure", "mesh failed: face failure"},
  };
  for (const auto& [text, reason] : cases) {
    // Code 706 is used throughout to show that an XML error ignores it. The same code without raw
    // data takes the other route in the next test.
    EXPECT_EQ(failureReasonOf(entry(706, text, xmlErrorRaw(false, text))), reason) << text;
  }
}

TEST(FailureClassificationTest, CodeRouteUsesTheCodeTableThenTheShortPhrases) {
  // On the text route this very text gives MESH-FACE. Code 706 has no entry in the code table, as
  // the last line of this test shows, so the reason comes from the shorter phrase list, which is
  // coarser.
  EXPECT_EQ(failureReasonOf(entry(706, "Mesh failed: Face failure")), "MESH-FAILED");
  EXPECT_EQ(failureReasonOf(entry(6010, "anything")), "UNACHIEVABLE-MASS-TARGET");
  EXPECT_EQ(failureReasonOf(entry(2503, "Body 'B' is thin.")), "THIN-BODY");
  // Without a match the code route yields nothing, whereas the text route would return the text
  // itself as the reason.
  EXPECT_EQ(failureReasonOf(entry(1, "Internal solver error")), "");
  Json::Value topText(Json::objectValue);
  // Raw data alone does not select the text route; its type has to be that of an error. This
  // progress message therefore stays on the code route and gives no reason.
  topText["truvoMessageType"] = "topText";
  EXPECT_EQ(failureReasonOf(entry(4502, "Computing mesh...", topText)), "");
  EXPECT_EQ(failureReasonForCode(6010), "UNACHIEVABLE-MASS-TARGET");
  for (const int code : {0, -1, 6011, 6021, 706}) EXPECT_EQ(failureReasonForCode(code), "") << code;
}

TEST(FailureClassificationTest, TextRouteTakesTheFirstLineNormalised) {
  // Only the text up to the first line break counts. In it, 12 after COMPONENT becomes "n" and 3
  // after SUBCASE becomes "id", while the asterisks stay.
  const std::string fatal = "*FATAL ERROR IN COMPONENT 12 OF SUBCASE 3*\nmore\r\nlines";
  EXPECT_EQ(failureReasonOf(entry(-1, fatal, xmlErrorRaw(false, fatal))),
            "*FATAL ERROR IN COMPONENT n OF SUBCASE id*");
  // A warning that came as XML is classified by its text as well.
  EXPECT_EQ(failureReasonOf(entry(500, "  GRID 4 MISSING  ", xmlErrorRaw(true, ""))), "GRID id MISSING");
  // A first line of white space only yields nothing.
  EXPECT_EQ(failureReasonOf(entry(-1, " \t\nSECOND", xmlErrorRaw(false, ""))), "");
  // Empty text yields an empty reason, which callers take as no reason found.
  EXPECT_EQ(failureReasonOf(entry(-1, "", xmlErrorRaw(false, ""))), "");
}

TEST(FailureClassificationTest, CodeMinusOneOutsideXmlErrorsNeedsAnExtractedText) {
  const Json::Value text("SINGULARITY DETECTED in set");
  const Json::Value number(5);
  // The extracted text is classified here, not the entry's own text: "entry text" would otherwise
  // have come back as the reason.
  EXPECT_EQ(failureReasonOf(entry(-1, "entry text", rawWith("warning", &text))), "SINGULARITY");
  EXPECT_EQ(failureReasonOf(entry(-1, "SINGULARITY DETECTED", rawWith("meshingStatistics", nullptr))), "");
  // An extracted text that is not a string counts as missing. It is neither converted to "5" nor
  // replaced by the entry's text.
  EXPECT_EQ(failureReasonOf(entry(-1, "SINGULARITY DETECTED", rawWith("log", &number))), "");
  EXPECT_EQ(failureReasonOf(entry(-1, "SINGULARITY DETECTED")), "");
}

TEST(FailureClassificationTest, OddEntriesYieldNothing) {
  Json::Value stringCode = entry(6010, "x");
  // The code must be a number. The string "6010" is not converted, although the number 6010 would
  // give a reason.
  stringCode["code"] = "6010";
  EXPECT_EQ(failureReasonOf(stringCode), "");
  EXPECT_EQ(failureReasonOf(Json::Value("text")), "");
  EXPECT_EQ(failureReasonOf(Json::Value()), "");
  Json::Value numberText = entry(706, "");
  // A text of the wrong type must give no reason and must not throw, since the entries come from a
  // file.
  numberText["text"] = 7;
  EXPECT_EQ(failureReasonOf(numberText), "");
}

TEST(FailureClassificationTest, NormalisationTable) {
  // Replacing the numbers lets failures that differ only in an id or a count share one reason. A
  // number before a plural noun is a count and becomes "n", while one after a noun such as GRID
  // becomes "id". MODULE keeps the module's name behind a prefix, and RANGE swallows the rest of
  // the line.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"COMPONENT 12", "COMPONENT n"},
      {"DESIGN REGION 7 EMPTY", "DESIGN REGION id EMPTY"},
      {"ELEMENT 55", "ELEMENT id"},
      {"42 ELEMENTS", "n ELEMENTS"},
      {"FIELD 3", "FIELD field"},
      {"GRID 4", "GRID id"},
      {"GRIDS 4 AND 7", "GRIDS id AND id"},
      {"MATERIAL 2", "MATERIAL id"},
      {"MODULE SDCOMP FAILED", "MODULE moduleSDCOMP FAILED"},
      {"RANGE 1 THRU 20 IS BAD", "RANGE range"},
      {"SEGMENT 9", "SEGMENT id"},
      {"12 SEGMENT", "n SEGMENT"},
      {"SET 100", "SET id"},
      {"SUBCASE 3", "SUBCASE id"},
      {"COMPONENT 1 AND COMPONENT 22", "COMPONENT n AND COMPONENT n"},
      {"no numbers here", "no numbers here"},
  };
  for (const auto& [text, normalised] : cases) EXPECT_EQ(normalizeFailureText(text), normalised) << text;
}

TEST(FailureClassificationTest, AHugeLineIsCutBeforeTheExpressionsSeeIt) {
  const std::string huge = "RANGE " + std::string(2000000, 'x');
  EXPECT_EQ(normalizeFailureText(huge), "RANGE range");
  // The cut falls inside the number: after kMaxNormalizedLength - 6 letters there is room for
  // "GRID 1", and "234" is dropped. That the result still ends in "GRID id" shows that the cut
  // comes before the replacement.
  const std::string grid = std::string(kMaxNormalizedLength - 6, 'a') + "GRID 1234";
  EXPECT_EQ(normalizeFailureText(grid), std::string(kMaxNormalizedLength - 6, 'a') + "GRID id");
  // " ELEMENT" lies beyond the cut, so nothing is left to replace and the result has exactly the
  // maximum length.
  EXPECT_EQ(normalizeFailureText(std::string(3000000, '7') + " ELEMENT").size(), kMaxNormalizedLength);
}

TEST(FailureClassificationTest, LineAndTrimHelpers) {
  using Lines = std::vector<std::string>;
  // An empty text has no lines, and a final newline ends the last line without opening another.
  // Empty lines before some text are kept.
  EXPECT_EQ(splitLines(""), Lines{});
  EXPECT_EQ(splitLines("a"), Lines{"a"});
  EXPECT_EQ(splitLines("a\n"), Lines{"a"});
  EXPECT_EQ(splitLines("a\r\nb\nc"), (Lines{"a", "b", "c"}));
  EXPECT_EQ(splitLines("\n\nb"), (Lines{"", "", "b"}));
  // A carriage return belongs to a line break only directly before a newline. On its own it stays
  // in the line, and of two in a row just the second is removed, as the next case shows.
  EXPECT_EQ(splitLines("a\rb\r"), Lines{"a\rb\r"});
  EXPECT_EQ(splitLines("a\r\r\nb"), (Lines{"a\r", "b"}));
  EXPECT_EQ(trimTrailing(" a b \t\r\n"), " a b");
  EXPECT_EQ(trimLeading("\v\f a b "), "a b ");
  EXPECT_EQ(trimText("  a  "), "a");
  EXPECT_EQ(trimText(" \t "), "");
}

TEST(FailureClassificationTest, NewestEntryWithAReasonWinsAndTheWalkStops) {
  orvtest::TempFolder folder("classify");
  MessageFile file(folder / "messages.json");
  // Entries are appended oldest first, while the walk goes backwards. It sees C, then the warning,
  // and stops there, so the error with code 6010 is not visited.
  file.messageStream(MessageFile::kError, 6010, Json::Value()) << "A";                    // yields a reason
  file.messageStream(MessageFile::kWarning, 2503, Json::Value()) << "Body 'x' is thin.";  // yields a reason
  file.messageStream(MessageFile::kInfo, 0, Json::Value()) << "C";                        // yields nothing
  std::vector<std::string> seen;
  std::vector<std::string> reasons;
  file.classifyFailure([&](const Json::Value& e) {
    seen.push_back(e["text"].asString());
    const std::string reason = failureReasonOf(e);
    if (!reason.empty()) reasons.push_back(reason);
    // Returning true ends the walk; false moves on to the next older entry.
    return !reason.empty();
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"C", "Body 'x' is thin."}));
  EXPECT_EQ(reasons, std::vector<std::string>{"THIN-BODY"});
}

TEST(FailureClassificationTest, ClassifyingAFileRecordsOneReasonInAnalytics) {
  orvtest::RecordingJobManager manager;
  ComputeClientAPI::setManager(&manager);
  ComputeClientAPI::setUseSCM(true);
  // The summary read at the end reaches the manager only through a started job.
  ComputeClientAPI::JMJobStarted();
  orvtest::TempFolder folder("classify-analytics");
  {
    MessageFile file(folder / "messages.json");
    file.muteEcho();
    file.messageStream(MessageFile::kError, 6010, Json::Value()) << "older reason";
    file.messageStream(MessageFile::kWarning, 2503, Json::Value()) << "Body 'x' is thin.";
    file.messageStream(MessageFile::kInfo, 4503, Json::Value()) << "Computing results...";
    // Passes over the newest entry, which has no reason, and records THIN-BODY from the one before
    // it. The older error would give a reason too but must not be counted.
    classifyFailure(file);
    classifyFailure(MessageFile(folder / "empty.json"));  // no messages: no reason
  }
  manager.clear();
  Analytics::instance().writeSummary();
  ComputeClientAPI::JMJobShutdown();
  ComputeClientAPI::setUseSCM(false);
  ComputeClientAPI::setManager(nullptr);

  const std::string prefix = "logAnalyticsEvent tavrel-scm-orvelkasto-worker ";
  std::string summaryText;
  for (const std::string& call : manager.calls()) {
    // Strips the prefix to leave the JSON text. If no summary arrived, the text stays empty and
    // the parse below fails the test.
    if (call.rfind(prefix, 0) == 0) summaryText = call.substr(prefix.size());
  }
  Json::Value summary;
  std::istringstream in(summaryText);
  std::string errors;
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &summary, &errors)) << summaryText;
  EXPECT_EQ(summary["firstExtractedFailureReason"].asString(), "THIN-BODY");
  // A size of 1 shows both that the older error added no reason and that the file without messages
  // did not record an empty one.
  EXPECT_EQ(summary["extractedFailureReasons"].size(), 1u);
  EXPECT_EQ(summary["extractedFailureReasons"]["THIN-BODY"].asInt(), 1);
}

}  // namespace
}  // namespace ORVELKASTOSolver
