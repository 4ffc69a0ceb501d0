/*
 * Checks the record kept about a run and the two JSON texts made from it: a short failure report
 * sent through setError and a full summary sent as an analytics event. A test fills the
 * process-wide Analytics object through its setters, or lets startRun and finishRun frame a run,
 * and the text then travels through ComputeClientAPI to a recording job manager. The tests read it
 * back from that manager's list of calls, either as exact text or parsed. A job has to be started
 * first, since the bridge drops events outside a job.
 */
#include "Solver/Analytics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <json/reader.h>

#include "Solver/ComputeClientAPI.h"
#include "Solver/Stopwatch.h"
#include "tests/support/RecordingJobManager.h"
#include "tests/support/TempFolder.h"

using namespace ORVELKASTOSolver;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The recording manager notes a call as its name followed by its arguments, so whatever follows
// one of these prefixes is the JSON text itself.
const std::string kSummaryCall = "logAnalyticsEvent tavrel-scm-orvelkasto-worker ";
const std::string kFailureCall = "setError 2 ";

// Gives each test a started job with an empty call list, and removes both environment variables so
// that values from the calling shell cannot leak into the expected texts.
class AnalyticsTest : public ::testing::Test {
 protected:
  AnalyticsTest() {
    unsetenv("QRN_ENVIRONMENT");
    unsetenv("QRN_EXECUTION_ID");
    ComputeClientAPI::setManager(&manager);
    ComputeClientAPI::setUseSCM(true);
    ComputeClientAPI::JMJobStarted();
    // Drops the "jobStarted" entry, so that exact comparisons of the call list see only what the
    // test itself sends.
    manager.clear();
  }
  ~AnalyticsTest() override {
    ComputeClientAPI::JMJobShutdown();
    ComputeClientAPI::setUseSCM(false);
    ComputeClientAPI::setManager(nullptr);
  }

  // The JSON text of the only summary event sent so far.
  std::string onlySummary() {
    std::vector<std::string> summaries;
    for (const std::string& call : manager.calls()) {
      // rfind with position 0 can match at the start only, which makes this a prefix test that
      // does not search the rest of a long call.
      if (call.rfind(kSummaryCall, 0) == 0) summaries.push_back(call.substr(kSummaryCall.size()));
    }
    // An ASSERT cannot be used in a function that returns a value, so the check records the
    // failure and the next line guards against front() on an empty vector.
    EXPECT_EQ(summaries.size(), 1u);
    return summaries.empty() ? std::string() : summaries.front();
  }

  // Parses the summary for tests that care about single fields. Going through onlySummary() means
  // that each use also checks that exactly one summary was sent.
  Json::Value summaryValue() {
    Json::Value value;
    std::string errors;
    const std::string text = onlySummary();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
  }

  orvtest::RecordingJobManager manager;
  Analytics& analytics = Analytics::instance();
};

// Fixes both texts byte for byte. Keys come out sorted by byte value, which puts "solveDuration"
// before "solverADPChunk" because 'D' sorts before 'r'. The failure report carries "version" but
// no durations, while the summary has the durations and no "version". No run is started here, so
// "overallDuration" stays 0.
TEST_F(AnalyticsTest, KnownRunGivesExactEventTexts) {
  setenv("QRN_ENVIRONMENT", "cloud-test", 1);
  setenv("QRN_EXECUTION_ID", "abc", 1);
  analytics.setEnvironmentFromProcess();
  analytics.setGroupId("group-1");
  analytics.setAnalyticsIdFromExecutionId();
  analytics.setFamily("fam");
  analytics.setStudyType("LinearStatic");
  analytics.setFailurePhase(AnalyticsFailurePhase::meshing);
  analytics.setCrashed();
  analytics.setTruvoExitCode(3);
  analytics.setFinalizerFailed();
  analytics.setRegularizationDuration(10);
  analytics.setContactGenerationDuration(20);
  analytics.setMeshingDuration(30);
  analytics.setSolveDuration(99);
  analytics.setSolveDuration(40);  // a later report replaces
  analytics.addRefinementDuration(1000);
  analytics.addRefinementDuration(2000);  // refinements add up
  analytics.setHAdaptivityFinalIteration(4);
  // Larger than 32 bits can hold, so a narrower type anywhere on the way would change the number
  // in the text.
  analytics.setUploadedResultSize(123'456'789'012);
  analytics.setTrevalonUploadedResultSize(42);
  analytics.setMesher(AnalyticsMesher::zelm);
  // A repeated reason raises its count, giving MESH-FACE 2 and THIN-BODY 1, while the first reason
  // reported stays the first.
  analytics.addExtractedFailureReason("MESH-FACE");
  analytics.addExtractedFailureReason("MESH-FACE");
  analytics.addExtractedFailureReason("THIN-BODY");
  analytics.setSolverAdpChunk(ORV_FIXTURES_DIR "/analytics/plindo_adp.json");
  // The report leaves the record as it is: the summary written next still carries the same phase,
  // reasons and exit code.
  analytics.reportFailure();
  analytics.writeSummary();

  EXPECT_THAT(
      manager.calls(),
      ElementsAre(
          kFailureCall +
              R"({"analyticsId":"900150983cd24fb0d6963f7d28e17f72","crashed":true,)"
              R"("extractedFailureReasons":{"MESH-FACE":2,"THIN-BODY":1},"failurePhase":"meshing",)"
              R"("finalizerFailed":true,"firstExtractedFailureReason":"MESH-FACE",)"
              R"("hAdaptivityFinalIteration":4,"mesher":"ZELM","studyType":"LinearStatic",)"
              R"("truvoExitCode":3,"version":1})",
          kSummaryCall +
              R"({"allRefinementsDuration":3000,"analyticsFamily":"fam",)"
              R"("analyticsId":"900150983cd24fb0d6963f7d28e17f72","cancelled":false,)"
              R"("contactGenerationDuration":20,"crashed":true,"environment":"cloud-test",)"
              R"("extractedFailureReasons":{"MESH-FACE":2,"THIN-BODY":1},"failurePhase":"meshing",)"
              R"("finalizerFailed":true,"firstExtractedFailureReason":"MESH-FACE",)"
              R"("groupAnalyticsId":"group-1","hAdaptivityFinalIteration":4,"mesher":"ZELM",)"
              R"("meshingDuration":30,"overallDuration":0,"regularizationDuration":10,"solveDuration":40,)"
              R"("solverADPChunk":{"a":"x","b":[1,2]},"studyType":"LinearStatic",)"
              R"("trevalonUploadedResultSize":42,"truvoExitCode":3,"uploadedResultSize":123456789012})"));
}

TEST_F(AnalyticsTest, StartRunBeginsAFreshRecordAndFinishRunSendsTheSummary) {
  // These two values are set before the run opens and have to be gone afterwards: the family
  // returns to "default" and the crash mark to false.
  analytics.setFamily("left over");
  analytics.setCrashed();
  analytics.startRun();
  analytics.finishRun();
  const Json::Value summary = summaryValue();
  EXPECT_EQ(summary["environment"].asString(), "unknown");
  EXPECT_EQ(summary["groupAnalyticsId"].asString(), "unknown");
  EXPECT_EQ(summary["analyticsId"].asString(), "unknown");
  EXPECT_EQ(summary["analyticsFamily"].asString(), "default");
  EXPECT_EQ(summary["studyType"].asString(), "unknown");
  EXPECT_EQ(summary["failurePhase"].asString(), "other");
  EXPECT_EQ(summary["mesher"].asString(), "unknown");
  EXPECT_FALSE(summary["crashed"].asBool());
  // The elapsed time varies from run to run, so only its type and sign are checked.
  EXPECT_TRUE(summary["overallDuration"].isInt64());
  EXPECT_GE(summary["overallDuration"].asInt64(), 0);
  EXPECT_EQ(summary["solverADPChunk"], Json::Value(Json::objectValue));
  EXPECT_FALSE(summary.isMember("version"));
}

TEST_F(AnalyticsTest, SecondStartKeepsTheOpenRunAndSecondFinishSendsNothing) {
  analytics.startRun();
  analytics.setFamily("first");
  // Had this call opened a new record, the family would be back at "default" in the summary. That
  // the second finish sends nothing is proved by the count check inside onlySummary().
  analytics.startRun();
  analytics.finishRun();
  analytics.finishRun();
  EXPECT_EQ(summaryValue()["analyticsFamily"].asString(), "first");
}

TEST_F(AnalyticsTest, OverallStopwatchReportsThroughTheContext) {
  analytics.startRun();
  // The stopwatch has to store its time before the summary is written. If the order were reversed,
  // the event would go out with the duration still unset and miss the 20 ms expected here.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  analytics.finishRun();
  EXPECT_GE(summaryValue()["overallDuration"].asInt64(), 20);
}

TEST_F(AnalyticsTest, FailingManagerStillClosesTheRun) {
  class Refusing : public orvtest::RecordingJobManager {
   public:
    void logAnalyticsEvent(const std::string&, const std::string&) override {
      throw std::runtime_error("down");
    }
  } refusing;
  // The job is not started again after the managers are swapped, yet the event still reaches the
  // new one: whether a job is running is kept apart from which manager is registered.
  ComputeClientAPI::setManager(&refusing);
  analytics.startRun();
  // The exception reaches the caller, but the run counts as finished all the same. If it stayed
  // open, the next finishRun would send a second summary and the startRun after it would keep the
  // old record.
  EXPECT_THROW(analytics.finishRun(), std::runtime_error);
  ComputeClientAPI::setManager(&manager);
  analytics.finishRun();  // closed already: nothing more is sent
  analytics.startRun();   // a new run opens
  analytics.setFamily("next");
  analytics.finishRun();
  EXPECT_EQ(summaryValue()["analyticsFamily"].asString(), "next");
}

TEST_F(AnalyticsTest, CancelledClearsTheSolversExitCode) {
  analytics.setTruvoExitCode(3);
  // The order matters: the exit code 3 is already stored when the cancellation arrives, and it is
  // set back to 0.
  analytics.setCancelled();
  analytics.writeSummary();
  const Json::Value summary = summaryValue();
  EXPECT_EQ(summary["truvoExitCode"].asUInt(), 0u);
  EXPECT_TRUE(summary["cancelled"].asBool());
}

TEST_F(AnalyticsTest, AnalyticsIdIsTheExecutionIdsDigest) {
  struct Case {
    const char* executionId;  // null: unset
    const char* analyticsId;
  };
  // The texts are the well-known MD5 test values. An unset variable gives "unknown", whereas one
  // that is set but empty is still hashed.
  const Case cases[] = {
      {nullptr, "unknown"},
      {"", "d41d8cd98f00b204e9800998ecf8427e"},  // digest bytes below 16 keep their leading zero
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (const Case& c : cases) {
    if (c.executionId != nullptr) {
      setenv("QRN_EXECUTION_ID", c.executionId, 1);
    } else {
      unsetenv("QRN_EXECUTION_ID");
    }
    analytics.setAnalyticsIdFromExecutionId();
    manager.clear();
    analytics.reportFailure();
    // ElementsAre with a single matcher also checks that the failure report is exactly one call.
    EXPECT_THAT(manager.calls(),
                ElementsAre(HasSubstr(std::string("\"analyticsId\":\"") + c.analyticsId + "\"")));
  }
}

TEST_F(AnalyticsTest, EnvironmentDefaultsToLocal) {
  // With the variable unset the result is "local", which differs from the "unknown" that a fresh
  // record holds until this method has been called.
  analytics.setEnvironmentFromProcess();
  analytics.writeSummary();
  EXPECT_EQ(summaryValue()["environment"].asString(), "local");
}

// The work folder may be open to others: a link or a FIFO under the file's name is refused, not
// followed (a FIFO must not stall the solve), and a missing file leaves the chunk as it was.
TEST_F(AnalyticsTest, AdpChunkIsReadOnlyFromARegularFileUnderItsName) {
  orvtest::TempFolder folder("adp-planted");
  // Loads a known chunk first, so that the last check can tell a kept chunk from one that was
  // emptied or replaced.
  analytics.setSolverAdpChunk(ORV_FIXTURES_DIR "/analytics/plindo_adp.json");
  const std::filesystem::path link = folder / "link.json";
  std::filesystem::create_symlink(ORV_FIXTURES_DIR "/analytics/plindo_adp.json", link);
  EXPECT_THROW(analytics.setSolverAdpChunk(link), std::filesystem::filesystem_error);
  const std::filesystem::path fifo = folder / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. An
  // implementation that simply opened the file would hang at this line.
  EXPECT_THROW(analytics.setSolverAdpChunk(fifo), std::filesystem::filesystem_error);
  analytics.setSolverAdpChunk(folder / "missing.json");
  manager.clear();
  analytics.writeSummary();
  EXPECT_THAT(onlySummary(), HasSubstr(R"("solverADPChunk":{"a":"x","b":[1,2]},)"))
      << "a refused file keeps the chunk read before";
}

TEST_F(AnalyticsTest, AdpChunkFilesAsTheJsonReaderTakesThem) {
  orvtest::TempFolder folder("adp");
  struct Case {
    const char* content;
    const char* chunk;  // the summary's "solverADPChunk" after reading; null: the reader refuses
  };
  const Case cases[] = {
      {R"({"k": 1})", R"({"k":1})"},
      {"[]", "{}"},  // an empty array is sent as an empty object
      {"{}", "{}"},
      {"[1]", "[1]"},
      {"{\"k\": 1} // comment", R"({"k":1})"},  // the default reader takes comments
      {"{\"k\": 1} trailing", R"({"k":1})"},    // and ignores what follows the value
      {"{\"k\": ", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Back to the known chunk on each pass, so a case cannot pass on what an earlier one left
    // behind.
    analytics.setSolverAdpChunk(ORV_FIXTURES_DIR "/analytics/plindo_adp.json");
    orvtest::writeFile(folder / "plindo_adp.json", c.content);
    if (c.chunk == nullptr) {
      // Content that does not parse is reported as a JSON error, unlike the filesystem_error for a
      // file of the wrong kind.
      EXPECT_THROW(analytics.setSolverAdpChunk(folder / "plindo_adp.json"), Json::RuntimeError);
    } else {
      analytics.setSolverAdpChunk(folder / "plindo_adp.json");
    }
    manager.clear();
    analytics.writeSummary();
    const std::string expected = c.chunk != nullptr ? c.chunk : R"({"a":"x","b":[1,2]})";  // refused: kept
    // The trailing comma closes the match: the chunk has to end there, so a longer value that
    // merely begins with the expected text fails.
    EXPECT_THAT(onlySummary(), HasSubstr("\"solverADPChunk\":" + expected + ","));
  }
  // A file that cannot be opened changes nothing either.
  analytics.setSolverAdpChunk(folder / "missing.json");
  manager.clear();
  analytics.writeSummary();
  EXPECT_THAT(onlySummary(), HasSubstr(R"("solverADPChunk":{"a":"x","b":[1,2]},)"));
}

TEST_F(AnalyticsTest, PhaseStopwatchesStoreTheirDurations) {
  {
    // The stopwatch reports when it goes out of scope. The added 1000 makes the stored value
    // differ from an unset 0 even if the measured time rounds to 0 ms.
    Stopwatch meshing([this](std::int64_t ms) { analytics.setMeshingDuration(ms + 1000); });
  }
  analytics.writeSummary();
  EXPECT_GE(summaryValue()["meshingDuration"].asInt64(), 1000);
}

TEST_F(AnalyticsTest, ReasonsFromSeveralThreadsAreAllCounted) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      // Four threads adding 250 each must give exactly 1000, so one lost update is enough to fail
      // the test. All threads are joined before the summary reads the record.
      for (int i = 0; i < 250; ++i) analytics.addExtractedFailureReason("THIN-BODY");
    });
  }
  for (std::thread& thread : threads) thread.join();
  analytics.writeSummary();
  const Json::Value summary = summaryValue();
  EXPECT_EQ(summary["extractedFailureReasons"]["THIN-BODY"].asUInt(), 1000u);
  EXPECT_EQ(summary["firstExtractedFailureReason"].asString(), "THIN-BODY");
}

TEST(AnalyticsNames, EveryValueHasItsNameAndOthersAreUnknownMarks) {
  // The values on either side of the valid ones, 9 and -1, are included because a name lookup
  // without a range check would read outside its table.
  const std::pair<int, const char*> phases[] = {
      {0, "success"},          {1, "other"},      {2, "regularization"}, {3, "contactGeneration"},
      {4, "meshing"},          {5, "jobLimiter"}, {6, "solving"},        {7, "refinement"},
      {8, "resultsPackaging"}, {9, "???"},        {-1, "???"},
  };
  for (const auto& [value, name] : phases) {
    EXPECT_STREQ(analyticsName(static_cast<AnalyticsFailurePhase>(value)), name) << value;
  }
  const std::pair<int, const char*> meshers[] = {
      {0, "unknown"}, {1, "RQX"}, {2, "ZELM"}, {3, "???"}, {-1, "???"}};
  for (const auto& [value, name] : meshers) {
    EXPECT_STREQ(analyticsName(static_cast<AnalyticsMesher>(value)), name) << value;
  }
}

}  // namespace
