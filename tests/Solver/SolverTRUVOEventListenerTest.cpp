// The listener's work for each event (message-file entries, tracker, hooks, host calls in order), its
// handling of odd solver texts, and a scripted stand-in run through the real pipe whose message file
// equals a golden file and whose host calls arrive in order on the threads they belong to.
#include "Solver/SolverTRUVOEventListener.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <locale>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <json/writer.h>

#include "Solver/InterruptionMonitor.h"
#include "Solver/ProgressRangeTracker.h"
#include "Solver/TRUVOExecutor.h"
#include "api/TRUVOEvents.h"
#include "api/TRUVOProgressReport.h"
#include "diagnostics/ForegroundTaskQueue.h"
#include "diagnostics/TextConversion.h"
#include "package/MessageFile.h"
#include "package/Xml.h"
#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
// ORV_FIXTURES_DIR has to be a string literal supplied by the build. The golden run takes both its
// scenario and its expected message file from this folder, while the many-frames run goes to the
// sibling folder named solver.
const fs::path kFixtures = fs::path(ORV_FIXTURES_DIR) / "results";

// Every call of the host's two objects as text, with the thread it came on.
class RecordingHost : public TRUVOEvents, public TRUVOProgressReport {
 public:
  struct Call {
    std::string text;
    std::thread::id thread;
  };

  void processTick() override { add("processTick"); }
  // Records before it answers, so a test can tell a question put to the host from one the listener
  // settled itself. The flag is a plain bool outside the lock, so set it before another thread can
  // ask.
  bool checkCancel() override {
    add("checkCancel");
    return cancel;
  }
  void setTextTop(const wchar_t* text) override { add("setTextTop " + toUtf8(text)); }
  void setRange(int low, int high) override {
    add("setRange " + std::to_string(low) + " " + std::to_string(high));
  }
  void setPercent(int percent) override { add("setPercent " + std::to_string(percent)); }
  void passThruXmlError(const wchar_t* text) override { add("passThruXmlError " + toUtf8(text)); }
  void passThruWarning(const wchar_t* text) override { add("passThruWarning " + toUtf8(text)); }
  void warning(int code) override { add("warning " + std::to_string(code)); }
  void log(int code, const wchar_t* text) override {
    add("log " + std::to_string(code) + " " + toUtf8(text));
  }
  void meshingStats(bool isBaseMesh, unsigned nodes, unsigned elements) override {
    add("meshingStats " + std::to_string(isBaseMesh) + " " + std::to_string(nodes) + " " +
        std::to_string(elements));
  }
  void passThruInfo(const wchar_t* text) override { add("passThruInfo " + toUtf8(text)); }
  // A stream is used because its six significant digits keep the texts short: 0.00125 stays
  // 0.00125, where std::to_string would give 0.001250.
  void runtimeEstimation(double limit, double seconds) override {
    std::ostringstream text;
    text << "runtimeEstimation " << limit << " " << seconds;
    add(text.str());
  }
  void intermediateResultsReady(int value) override {
    add("intermediateResultsReady " + std::to_string(value));
  }
  void unachievableMassTarget(double minimum) override {
    std::ostringstream text;
    text << "unachievableMassTarget " << minimum;
    add(text.str());
  }
  void unachievableMassTargetEx(double minimum, double requested) override {
    std::ostringstream text;
    text << "unachievableMassTargetEx " << minimum << " " << requested;
    add(text.str());
  }
  // The fixed 42 lets a test tell the host's own answer from the 0 the listener gives when it has
  // no host answer to pass on.
  long handshake(bool matches, long value, const wchar_t* text) override {
    add("handshake " + std::to_string(matches) + " " + std::to_string(value) + " " + toUtf8(text));
    return 42;
  }
  void progress(unsigned overall, unsigned phase, unsigned cycle) override {
    add("progress " + std::to_string(overall) + " " + std::to_string(phase) + " " + std::to_string(cycle));
  }

  // Returns a copy made under the lock, so a caller can walk it while another thread is still
  // adding calls.
  std::vector<Call> calls() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // The texts of all calls except ticks.
  std::vector<std::string> texts() const {
    // Ticks are left out because their number in a real run depends on timing, which would make
    // exact comparisons fail. The lock is taken inside calls(); locking here as well would
    // deadlock, since std::mutex is not recursive.
    std::vector<std::string> out;
    for (const Call& call : calls()) {
      if (call.text != "processTick") out.push_back(call.text);
    }
    return out;
  }
  void clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

  bool cancel = false;

 private:
  // Runs on the thread that made the host call, so the id stored is the caller's. Every override
  // goes through here, which makes the order of the vector the order of the calls, even across
  // threads.
  void add(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({text, std::this_thread::get_id()});
  }
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

class SolverTRUVOEventListenerTest : public ::testing::Test {
 protected:
  SolverTRUVOEventListenerTest() { messages_.muteEcho(); }

  // Builds a listener on the fixture's own members; the hooks capture this, so it must not outlive
  // the test. Either host pointer may be null. The three hooks write into one vector, which shows
  // their order relative to each other but not relative to the host calls.
  SolverTRUVOEventListener listener(TRUVOEvents* events, TRUVOProgressReport* progress) {
    return SolverTRUVOEventListener(
        messages_, tracker_, events, progress, [this] { hooks_.push_back("tick"); },
        [this](unsigned overall) { hooks_.push_back("progress " + std::to_string(overall)); },
        [this](bool alive) { hooks_.push_back(std::string("keepAlive ") + (alive ? "true" : "false")); },
        &monitor_);
  }
  // Each entry as "type code text", with its raw object in one-line JSON when it has one.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // Held in a named const value so that the loop does not run over part of a temporary. On a
    // const value a missing key reads as null, which loops zero times, so a file without messages
    // gives an empty list.
    const Json::Value document = messages_.document();
    for (const Json::Value& e : document["messages"]) {
      std::string line =
          e["type"].asString() + " " + std::to_string(e["code"].asInt()) + " " + e["text"].asString();
      if (e.isMember("raw")) line += " | " + Json::writeString(builder, e["raw"]);
      out.push_back(line);
    }
    return out;
  }

  // Members are built in this order and destroyed in reverse: the XML platform is up before
  // anything can parse and goes down last, and the folder exists before the message file takes a
  // path inside it.
  Xml::PlatformScope xml_;
  orvtest::TempFolder folder_{"listener"};
  MessageFile messages_{folder_ / "ORVELKASTOSolver-messages.json"};
  // With 2 as the argument the first stage covers 0 to 3 overall, which the percent tests rely on.
  // The run tests pass 0 and get other ranges.
  ProgressRangeTracker tracker_{2};
  InterruptionMonitor monitor_;
  RecordingHost host_;
  std::vector<std::string> hooks_;
};

using Texts = std::vector<std::string>;

// Shows two different filters: setPercent is passed to the host for each call, the hook and
// progress only when the overall value moves. With the range 0 to 3, the inputs 0, 1, 100 and 250
// give 0, 0, 3 and 3, so two of the four calls get through. The first 0 counts as a change.
TEST_F(SolverTRUVOEventListenerTest, PercentReachesHookAndProgressOnlyWhenTheOverallPercentChanges) {
  auto l = listener(&host_, &host_);
  l.setPercent(0);
  l.setPercent(1);  // [0, 3]: 1 % is still overall 0
  l.setPercent(100);
  l.setPercent(250);
  EXPECT_EQ(hooks_, (Texts{"progress 0", "progress 3"}));
  EXPECT_EQ(host_.texts(), (Texts{"progress 0 0 0", "setPercent 0", "setPercent 1", "progress 3 0 0",
                                  "setPercent 100", "setPercent 250"}));
  // The listener keeps 250 as 100, although the host was handed the raw 250.
  EXPECT_EQ(l.percent(), 100u);
  EXPECT_TRUE(entries().empty());
}

TEST_F(SolverTRUVOEventListenerTest, TopTexts) {
  auto l = listener(&host_, &host_);
  l.setTopText(L"Computing contacts...");
  EXPECT_EQ(tracker_.index(), 0u);
  // Half of the range 0 to 3 is 1.5, cut down to 1. That 1 is what the two stage changes below
  // report, because a new stage repeats the last overall value until the next percent arrives.
  l.setPercent(50);
  l.setTopText(L"<message code=\"4500\"/>");
  l.setTopText(L"<message code=\"4502\"/>");
  // This text and the two after it have another root element, no code and a code that is not a
  // number. They make no entry and leave the tracker where it is, but the host still receives them
  // unchanged.
  l.setTopText(L"<other code=\"4503\"/>");
  l.setTopText(L"<message/>");
  l.setTopText(L"<message code=\"x\"/>");
  EXPECT_EQ(tracker_.index(), 2u);
  EXPECT_EQ(entries(), (Texts{R"(info 4500 Computing contacts... | {"truvoMessageType":"topText"})",
                              R"(info 4502 Computing mesh... | {"truvoMessageType":"topText"})"}));
  // For a recognised stage, progress comes before setTextTop, so the host knows the new phase
  // number when the text arrives.
  EXPECT_EQ(host_.texts(), (Texts{"setTextTop Computing contacts...", "progress 1 0 0", "setPercent 50",
                                  "progress 1 1 0", "setTextTop <message code=\"4500\"/>", "progress 1 2 0",
                                  "setTextTop <message code=\"4502\"/>", "setTextTop <other code=\"4503\"/>",
                                  "setTextTop <message/>", "setTextTop <message code=\"x\"/>"}));
  EXPECT_EQ(hooks_, Texts{"progress 1"});
}

// Before any percent the host gets the start of the announced stage (contacts: 3), never a value off
// its 0..100 scale; the first percent still reaches the hook.
TEST_F(SolverTRUVOEventListenerTest, FirstTopTextReportsTheStageStartBeforeAnyPercent) {
  // Without an events object the recorded calls come from the progress object alone.
  auto l = listener(nullptr, &host_);
  l.setTopText(L"<message code=\"4500\"/>");
  // Zero percent of the contacts stage is overall 3, the value already reported on the stage
  // change. It is reported again and reaches the hook, because a stage report does not count as
  // the last percent seen.
  l.setPercent(0);
  EXPECT_EQ(host_.texts(), (Texts{"progress 3 1 0", "progress 3 1 0"}));
  EXPECT_EQ(hooks_, Texts{"progress 3"});
}

TEST_F(SolverTRUVOEventListenerTest, LogCodes) {
  auto l = listener(&host_, nullptr);
  // Code 201 gets a decimal text because its entry shows the value as seconds; the others share
  // the text 3.
  for (const int code : {19, 205, 204, 201, 207, 0, 42}) l.log(code, code == 201 ? L"12.5" : L"3");
  // Codes 19 and 205 are missing here on purpose: they make no entry. For 0 and 42 the solver's
  // text becomes the entry as it stands, while 207 has its own sentence with the text added after
  // a dash.
  EXPECT_EQ(
      entries(),
      (Texts{
          R"(warning 204 Model separates into 3 independent groups of bodies | {"extractedText":"3","truvoMessageType":"log"})",
          R"(info 201 Solution time: 12.5s | {"extractedText":"12.5","truvoMessageType":"log"})",
          "warning 207 The deformation is large compared to the model size. Please verify that load and "
          "constraint settings are appropriately scaled. - 3 | "
          R"({"extractedText":"3","truvoMessageType":"log"})",
          R"(info 0 3 | {"extractedText":"3","truvoMessageType":"log"})",
          R"(info 42 3 | {"extractedText":"3","truvoMessageType":"log"})",
      }));
  // The host gets the codes unfiltered and in order, including the two that made no entry.
  EXPECT_EQ(host_.texts(), (Texts{"log 19 3", "log 205 3", "log 204 3", "log 201 12.5", "log 207 3",
                                  "log 0 3", "log 42 3"}));
}

TEST_F(SolverTRUVOEventListenerTest, PassThroughWarnings) {
  // An entry and a warning call with a code need an error element whose type is exactly warning,
  // in lower case, and a usable code. The next three texts each break one of these conditions and
  // are merely forwarded. Text that is not XML is kept as an entry with code -1.
  auto l = listener(&host_, nullptr);
  l.passThroughWarning(L"<error type=\"warning\" code=\"2503\" data=\"Body1\"/>");
  l.passThroughWarning(L"<error type=\"Warning\" code=\"2503\"/>");
  l.passThroughWarning(L"<error code=\"2503\"/>");
  l.passThroughWarning(L"<error type=\"warning\" code=\"\"/>");
  l.passThroughWarning(L"Thin walls ahead");
  EXPECT_EQ(
      entries(),
      (Texts{
          R"(warning 2503 Body '' is thin. | {"truvoMessageType":"warning"})",
          R"(warning -1 Thin walls ahead | {"extractedText":"Thin walls ahead","truvoMessageType":"warning"})"}));
  EXPECT_EQ(
      host_.texts(),
      (Texts{"warning 2503", "passThruWarning <error type=\"warning\" code=\"2503\" data=\"Body1\"/>",
             "passThruWarning <error type=\"Warning\" code=\"2503\"/>",
             "passThruWarning <error code=\"2503\"/>", "passThruWarning <error type=\"warning\" code=\"\"/>",
             "passThruWarning Thin walls ahead"}));
}

TEST_F(SolverTRUVOEventListenerTest, PassThroughXmlErrors) {
  auto l = listener(&host_, nullptr);
  // Cases in order: data wins over description; description stands in when data is absent; neither
  // gives no entry; a code is read like a C number, so a leading blank and plus are skipped and 12
  // is taken from +12abc; a code too large for an int gives no entry; a wrong root element gives
  // none; broken XML and empty text are kept whole under code -1.
  const std::vector<std::wstring> texts = {
      L"<error code=\"706\" data=\"Body2\" description=\"not used\"/>",
      L"<error type=\"warning\" code=\"500\" description=\"Unknown meshing error\"/>",
      L"<error type=\"warning\" code=\"500\"/>",
      L"<error code=\" +12abc\" data=\"\"/>",
      L"<error code=\"99999999999\" data=\"x\"/>",
      L"<message code=\"706\" data=\"x\"/>",
      L"Größe <b>not closed",
      L"",
  };
  for (const auto& text : texts) l.passThroughXmlError(text);
  // Eight texts give five entries. A type of warning lowers the entry's severity and sets
  // errorActuallyWarning, while truvoMessageType stays error because that names the event it came
  // in by.
  EXPECT_EQ(
      entries(),
      (Texts{
          R"(error 706 Mesh failed: Face failure - Body2 | {"errorActuallyWarning":false,"extractedText":"Body2","truvoMessageType":"error"})",
          R"(warning 500 Unknown message 500 - Unknown meshing error | {"errorActuallyWarning":true,"extractedText":"Unknown meshing error","truvoMessageType":"error"})",
          R"(error 12 Error opening the debug output file | {"errorActuallyWarning":false,"extractedText":"","truvoMessageType":"error"})",
          R"(error -1 Größe <b>not closed | {"errorActuallyWarning":false,"extractedText":"Gr\u00f6\u00dfe <b>not closed","truvoMessageType":"error"})",
          R"(error -1  | {"errorActuallyWarning":false,"extractedText":"","truvoMessageType":"error"})",
      }));
  // The three texts without an entry still reach the host, so one call is expected per text.
  ASSERT_EQ(host_.texts().size(), texts.size());
  EXPECT_EQ(host_.texts()[0], "passThruXmlError " + toUtf8(texts[0]));
}

// The solver's plain texts are ordinary: they make their entries and host calls without a word in the
// run log; only a text that carries a document type declaration is logged as refused.
TEST_F(SolverTRUVOEventListenerTest, PlainTextsLeaveNoLineInTheRunLog) {
  // The recorder is in place before the first text is sent, so a line logged by any of them would
  // be seen.
  orvtest::RecordedLog log(folder_.path());
  auto l = listener(&host_, nullptr);
  l.setTopText(L"Computing contacts...");
  l.setTopText(L"");
  l.passThroughXmlError(L"Plain failure text");
  l.passThroughWarning(L"  ");
  l.passThroughInfo(L"Solving 4560 equations");
  // Five texts give five host calls but two entries; a plain top text, for one, makes none.
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(host_.texts().size(), 5u);
  EXPECT_TRUE(orvtest::loggedTexts().empty());
  l.passThroughXmlError(L"<!DOCTYPE error><error code=\"706\"/>");
  // The comparison is with the whole log, so it also proves that the refusal is logged once and
  // that nothing else is.
  EXPECT_EQ(orvtest::loggedTexts(), Texts{"Refused the XML text: it carries a document type declaration"});
}

TEST_F(SolverTRUVOEventListenerTest, MeshingStatisticsLabels) {
  auto l = listener(&host_, nullptr);
  // Sent before a refinement step is set, so the label is Solver mesh and hRefinement is null.
  // After step 3 the same call is labelled with the step number.
  l.meshingStatistics(false, 10, 20);
  l.setRefinementStep(3);
  l.meshingStatistics(false, 10234, 51200);
  // The largest unsigned value shows the two forms of a count: the entry text and the host call
  // keep 4294967295, the raw object holds it as a signed number, -1. A base mesh keeps its own
  // label even when a refinement step is set.
  l.meshingStatistics(true, 4294967295u, 1);
  EXPECT_EQ(
      entries(),
      (Texts{
          R"(info -1 Solver mesh: 10 nodes, 20 elements | {"elements":20,"hRefinement":null,"meshType":"solver","nodes":10,"truvoMessageType":"meshingStatistics"})",
          R"(info -1 h refinement #3: 10234 nodes, 51200 elements | {"elements":51200,"hRefinement":3,"meshType":"solver","nodes":10234,"truvoMessageType":"meshingStatistics"})",
          R"(info -1 Base mesh: 4294967295 nodes, 1 elements | {"elements":1,"hRefinement":3,"meshType":"base","nodes":-1,"truvoMessageType":"meshingStatistics"})",
      }));
  EXPECT_EQ(host_.texts(),
            (Texts{"meshingStats 0 10 20", "meshingStats 0 10234 51200", "meshingStats 1 4294967295 1"}));
}

// A host that installed a global locale with digit grouping and a decimal comma.
struct GroupingPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds one character of value 3, not the digit: groups of three digits. A stream
  // using this locale would write 10234 as 10.234 and 0.25 as 0,25.
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(SolverTRUVOEventListenerTest, EntryTextsIgnoreTheGlobalLocale) {
  // The locale object owns the new facet and deletes it. It has to be installed before the calls
  // below, because a stream takes the global locale at the moment it is constructed.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
  auto l = listener(nullptr, nullptr);
  l.meshingStatistics(false, 10234, 51200);
  l.unachievableMassTargetEx(0.25, 0.505);
  l.runtimeEstimation(1234.5, 10);
  l.warning(123456);
  // Put back before the first assertion: the ASSERT below can leave the test early, and later
  // tests in this process must not inherit the changed locale.
  std::locale::global(previous);
  const auto texts = entries();
  ASSERT_EQ(texts.size(), 4u);
  // Cuts off the raw object, so the comparison covers the readable text alone.
  EXPECT_EQ(texts[0].substr(0, texts[0].find(" |")), "info -1 Solver mesh: 10234 nodes, 51200 elements");
  EXPECT_EQ(texts[1].substr(0, texts[1].find(" |")),
            "error 6021 The minimum Target Mass is 25%. The requested Target Mass was 50.5%.");
  EXPECT_EQ(
      texts[2].substr(0, texts[2].find(" |")),
      "info -1 Initial Courant Stability Limit : 1234.5\nEstimated Solve Time : 0 00:00:10(dd hh:mm:ss)");
  EXPECT_EQ(texts[3].substr(0, texts[3].find(" |")), "warning 123456 Unknown message 123456");
}

TEST_F(SolverTRUVOEventListenerTest, EstimationsMassTargetsAndKeepAlive) {
  auto l = listener(&host_, nullptr);
  // 93784.6 seconds are 1 day (86400), 2 hours (7200), 3 minutes (180) and 4.6 seconds, and the
  // fraction is dropped: 1 02:03:04. In the same way 59.9 below shows as 59 and does not round up
  // to a minute.
  l.runtimeEstimation(0.00125, 93784.6);
  l.runtimeEstimation(2, 59.9);
  l.intermediateResultsReady(1);
  // The single-value form rounds up to a whole percent, 34.1 to 35, so the stated minimum is never
  // below the real one. The form with two values keeps its fractions: 25 and 50.5.
  l.unachievableMassTarget(0.341);
  l.unachievableMassTargetEx(0.25, 0.505);
  EXPECT_EQ(
      entries(),
      (Texts{
          "info -1 Initial Courant Stability Limit : 0.00125\nEstimated Solve Time : 1 02:03:04(dd hh:mm:ss) "
          "| "
          R"({"courantStabilityLimit":0.00125,"solveTimeSeconds":93784.600000000006,"truvoMessageType":"runtimeEstimation"})",
          "info -1 Initial Courant Stability Limit : 2\nEstimated Solve Time : 0 00:00:59(dd hh:mm:ss) | "
          R"({"courantStabilityLimit":2.0,"solveTimeSeconds":59.899999999999999,"truvoMessageType":"runtimeEstimation"})",
          R"(error 6010 The minimum Target Mass is 35% | {"minMassTargetPercent":35,"truvoMessageType":"unachievableMassTarget"})",
          R"(error 6021 The minimum Target Mass is 25%. The requested Target Mass was 50.5%. | {"minMassTargetPercent":25.0,"reqMassTargetPercent":50.5,"truvoMessageType":"unachievableMassTargetEx"})",
      }));
  // The two estimations give the two true values; a single false follows them.
  EXPECT_EQ(hooks_, (Texts{"keepAlive true", "keepAlive true", "keepAlive false"}));
  EXPECT_EQ(host_.texts(), (Texts{"runtimeEstimation 0.00125 93784.6", "runtimeEstimation 2 59.9",
                                  "intermediateResultsReady 1", "unachievableMassTarget 0.341",
                                  "unachievableMassTargetEx 0.25 0.505"}));
}

TEST_F(SolverTRUVOEventListenerTest, QueriesHandshakeAndCancel) {
  auto l = listener(&host_, &host_);
  EXPECT_EQ(l.handshake(SolverTRUVOEventListener::kHandshakeConstant, 7, L"text"), 42);
  // A first argument that differs from the constant does not stop the call: the host is told 0 for
  // no match, and its answer is still returned.
  EXPECT_EQ(l.handshake(SolverTRUVOEventListener::kHandshakeConstant + 1, 8, L""), 42);
  EXPECT_FALSE(l.isCancelRequested());
  host_.cancel = true;
  EXPECT_TRUE(l.isCancelRequested());
  host_.cancel = false;
  monitor_.interrupt();
  // The monitor already holds the interruption, which is why the list below has two checkCancel
  // calls for three questions.
  EXPECT_TRUE(l.isCancelRequested());  // without asking the host
  l.setRange(10, 30);
  EXPECT_EQ(l.rangeMin(), 10u);
  EXPECT_EQ(l.rangeMax(), 30u);
  l.passThroughInfo(L"<info/>");
  l.tick();
  EXPECT_EQ(host_.texts(), (Texts{"handshake 1 7 text", "handshake 0 8 ", "checkCancel", "checkCancel",
                                  "setRange 10 30", "passThruInfo <info/>"}));
  // texts() leaves ticks out, so the tick is looked up in the full list.
  EXPECT_EQ(host_.calls().back().text, "processTick");
  EXPECT_EQ(hooks_, Texts{"tick"});
  EXPECT_TRUE(entries().empty());
}

// The host's objects, throwing from the queries and from a notice after recording the call.
class ThrowingHost : public RecordingHost {
 public:
  bool checkCancel() override {
    RecordingHost::checkCancel();
    throw std::runtime_error("checkCancel refused");
  }
  long handshake(bool matches, long value, const wchar_t* text) override {
    RecordingHost::handshake(matches, value, text);
    throw std::logic_error("handshake refused");
  }
  void progress(unsigned overall, unsigned phase, unsigned cycle) override {
    RecordingHost::progress(overall, phase, cycle);
    // Forces the listener to handle exceptions of any type; a handler for std::exception alone
    // would let this one escape the pipe thread and end the process.
    throw 7;  // not even a std::exception
  }
  void log(int code, const wchar_t* text) override {
    RecordingHost::log(code, text);
    throw std::runtime_error("log refused");
  }
};

// On a pipe thread a throwing callback keeps the listener going: the queries get the answers they have
// without a host object, the listener's own work goes on, and the first exception comes out of the next
// tick on the solve's thread, once. On the solve's thread it comes out at once.
TEST_F(SolverTRUVOEventListenerTest, WhatAHostCallbackThrowsFailsTheSolvesThread) {
  ThrowingHost host;
  auto l = listener(&host, &host);
  // Stands in for the pipe thread. Three callbacks throw here, in the order checkCancel,
  // handshake, progress; an exception leaving the lambda would call std::terminate.
  std::thread pipe([&] {
    EXPECT_FALSE(l.isCancelRequested());
    EXPECT_EQ(l.handshake(SolverTRUVOEventListener::kHandshakeConstant, 7, L"x"), 0);
    l.setPercent(50);
  });
  pipe.join();
  // setPercent comes after the progress call that threw, so one failing callback does not cost the
  // host the next one. The hook ran as well.
  EXPECT_EQ(host.texts(), (Texts{"checkCancel", "handshake 1 7 x", "progress 1 0 0", "setPercent 50"}));
  EXPECT_EQ(hooks_, (Texts{"progress 1"}));
  try {
    l.tick();
    // Reached only when the tick returns normally; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "the tick did not throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "checkCancel refused");
  }
  // The first failure was handed over and cleared, and the two that followed it were not kept, so
  // nothing is left to throw.
  EXPECT_NO_THROW(l.tick());
  EXPECT_NO_THROW(l.rethrowHostFailure());

  // After the hand-over the listener can store a new failure. rethrowHostFailure delivers it
  // without a tick, for a failure that arrives when no further tick will come.
  std::thread late([&] { l.handshake(0, 1, L""); });
  late.join();
  EXPECT_THROW(l.rethrowHostFailure(), std::logic_error);

  // Marks this thread as the solve's thread, so the exception from log passes straight through and
  // is not stored.
  ForegroundTaskQueue::instance().setMainThread();
  EXPECT_THROW(l.log(0, L"convergence"), std::runtime_error);
  // The queue is shared by the whole process, so the mark is removed for later tests. EXPECT is
  // used above, not ASSERT, so that this line is reached even on failure.
  ForegroundTaskQueue::instance().clearMainThread();
  // The entry exists although the host's log threw out of the same call, so a failing host does
  // not lose the message.
  EXPECT_EQ(entries().back(),
            "info 0 convergence | {\"extractedText\":\"convergence\",\"truvoMessageType\":\"log\"}");
}

TEST_F(SolverTRUVOEventListenerTest, WithoutHostObjectsEverythingElseHappens) {
  auto l = listener(nullptr, nullptr);
  EXPECT_EQ(l.handshake(SolverTRUVOEventListener::kHandshakeConstant, 7, L"x"), 0);
  EXPECT_FALSE(l.isCancelRequested());
  l.tick();
  // Ten percent of the range 0 to 3 is 0.3, cut down to 0, and as the first percent it reaches the
  // hook. The stage change after it adds no hook call.
  l.setPercent(10);
  l.setTopText(L"<message code=\"4500\"/>");
  l.warning(2);
  EXPECT_EQ(hooks_, (Texts{"tick", "progress 0"}));
  EXPECT_EQ(entries(), (Texts{R"(info 4500 Computing contacts... | {"truvoMessageType":"topText"})",
                              R"(warning 2 Load not defined | {"truvoMessageType":"warning"})"}));
}

// A whole run of the stand-in solver through the real pipe and TRUVOExecutor.
class ListenerRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory must exist before TMPDIR points to it, and both must be set up before the
    // solver starts, since a child process inherits its environment at launch.
    fs::create_directories(folder_ / "tmp");
    fs::create_directories(work_);
    ::setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
  }

  Xml::PlatformScope xml_;
  orvtest::TempFolder folder_{"listener-run"};
  // Built from folder_, so it has to stay declared after it.
  fs::path work_ = folder_ / "work";
  InterruptionMonitor monitor_;
};

TEST_F(ListenerRunTest, ScriptedRunGivesTheGoldenMessageFileAndHostCallsOnTheirThreads) {
  const fs::path messagePath = folder_ / "ORVELKASTOSolver-messages.json";
  RecordingHost host;
  std::vector<unsigned> progressHook;
  std::vector<bool> keepAlive;
  int ticks = 0;
  {
    // The inner scope ends before the file is compared. Executor, listener, tracker and message
    // file are destroyed in that order, so nothing still refers to the message file when it goes
    // away.
    MessageFile messages(messagePath);
    messages.muteEcho();
    ProgressRangeTracker tracker(0);
    SolverTRUVOEventListener listener(
        messages, tracker, &host, &host, [&ticks] { ++ticks; },
        [&progressHook](unsigned overall) { progressHook.push_back(overall); },
        [&keepAlive](bool alive) { keepAlive.push_back(alive); }, &monitor_);
    const TRUVOExecutor::Options options(
        TRUVOExecutor::Results, ORV_TOOLS_DIR, work_,
        {"TRUVO_StandInScenario=" + (kFixtures / "listener-run.scenario").string()},
        "0b7c3e1e-5a8d-4f5e-9c51-2f1d8e7a6b40", false, false);
    TRUVOExecutor executor(options, &monitor_);
    // Returns when the solver's run is over, so the exit code is read afterwards. Meanwhile this
    // thread delivers the ticks and the pipe thread the other events.
    executor.run(listener);
    EXPECT_EQ(executor.exitCode(), 0);
  }
  // Compared byte for byte: a change to an entry's wording, order or JSON layout also needs a new
  // golden file.
  EXPECT_EQ(orvtest::readFile(messagePath), orvtest::readFile(kFixtures / "listener-run.messages.json"));

  // The overall value drops from 50 to 13 because setRange 0 100 had widened the contacts stage,
  // while the mesh stage then uses its own range. Each stage change in between repeats the last
  // value: 50 2 0 comes before 13 2 0. The line with Größe and a check mark shows that non-ASCII
  // text survives the pipe.
  EXPECT_EQ(host.texts(), (Texts{
                              "handshake 1 7 hello",
                              "progress 3 1 0",
                              "setTextTop <message code=\"4500\"/>",
                              "setRange 0 100",
                              "progress 50 1 0",
                              "setPercent 50",
                              "progress 50 2 0",
                              "setTextTop <message code=\"4502\"/>",
                              "progress 13 2 0",
                              "setPercent 50",
                              "meshingStats 1 1000 4000",
                              "meshingStats 0 10234 51200",
                              "log 204 3",
                              "log 19 ignored",
                              "warning 2503",
                              "passThruWarning <error type=\"warning\" code=\"2503\" data=\"Body1\"/>",
                              "passThruXmlError <error code=\"706\" data=\"Body2\"/>",
                              "passThruXmlError Plain failure text",
                              "setTextTop Computing geometry...",
                              "progress 13 3 0",
                              "setTextTop <message code=\"4503\"/>",
                              "progress 100 3 0",
                              "setPercent 100",
                              "runtimeEstimation 0.00125 93784.6",
                              "intermediateResultsReady 1",
                              "unachievableMassTarget 0.341",
                              "unachievableMassTargetEx 0.25 0.5",
                              "passThruInfo <info/>",
                              "warning 2501",
                              "log 0 Größe ✓",
                              "checkCancel",
                          }));
  // The first stage report, 3, and the later stage changes are absent: the hook follows percent
  // events alone.
  EXPECT_EQ(progressHook, (std::vector<unsigned>{50, 13, 100}));
  EXPECT_EQ(keepAlive, (std::vector<bool>{true, false}));

  // Ticks on the thread that ran the solver; every other call on one other thread, the pipe thread.
  const std::thread::id caller = std::this_thread::get_id();
  // A default id stands for no thread. The first call that is not a tick sets it, and the rest are
  // compared with it.
  std::thread::id pipeThread;
  int hostTicks = 0;
  for (const auto& call : host.calls()) {
    if (call.text == "processTick") {
      ++hostTicks;
      EXPECT_EQ(call.thread, caller);
    } else {
      EXPECT_NE(call.thread, caller) << call.text;
      if (pipeThread == std::thread::id()) pipeThread = call.thread;
      EXPECT_EQ(call.thread, pipeThread) << call.text;
    }
  }
  // Without at least one tick, the thread check for ticks above would pass without testing
  // anything.
  EXPECT_GT(hostTicks, 0);
  // A tick must reach the host and the hook alike, so the two counts agree however many there
  // were.
  EXPECT_EQ(hostTicks, ticks);

  // Checks the answers sent back over the pipe: 42 is the host's own handshake value, and false
  // comes from its cancel flag. The lower end 20 cannot stem from the one setRange 0 100, so a
  // stage change replaced that range. The search ignores order.
  const std::string transcript = orvtest::readFile(work_ / "transcript.txt");
  for (const char* reply : {"reply handshake 42", "reply get-percent 50", "reply check-cancel false",
                            "reply get-range-min 20", "reply get-range-max 100"}) {
    EXPECT_NE(transcript.find(reply), std::string::npos) << reply << "\n" << transcript;
  }
}

// The error a solver sends last, after a thousand log lines and just before it exits, is the one that
// tells why the solve failed: it reaches the host and the message file.
TEST_F(ListenerRunTest, ErrorAfterManyFramesReachesTheHostAndTheMessageFile) {
  const fs::path messagePath = folder_ / "ORVELKASTOSolver-messages.json";
  RecordingHost host;
  {
    MessageFile messages(messagePath);
    messages.muteEcho();
    ProgressRangeTracker tracker(0);
    SolverTRUVOEventListener listener(
        messages, tracker, &host, &host, [] {}, [](unsigned) {}, [](bool) {}, &monitor_);
    const TRUVOExecutor::Options options(
        TRUVOExecutor::Results, ORV_TOOLS_DIR, work_,
        {"TRUVO_StandInScenario=" +
         (fs::path(ORV_FIXTURES_DIR) / "solver" / "many-frames.scenario").string()},
        "0b7c3e1e-5a8d-4f5e-9c51-2f1d8e7a6b40", false, false);
    TRUVOExecutor executor(options, &monitor_);
    executor.run(listener);
    EXPECT_EQ(executor.exitCode(), 0);
  }
  const Texts texts = host.texts();
  // An exact count, so neither a lost nor a repeated frame goes unnoticed under load.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "log 7 solver line"), 1000);
  // Stops the test here if nothing arrived, because back() on an empty vector is undefined.
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "passThruXmlError <error code=\"706\" data=\"Body2\"/>");
  // Searches for one complete entry in its compact form. The JSON library writes keys in sorted
  // order, so code, raw, text and type must stand in this sequence.
  EXPECT_NE(
      orvtest::readFile(messagePath)
          .find(R"({"code":706,"raw":{"errorActuallyWarning":false,"extractedText":"Body2",)"
                R"("truvoMessageType":"error"},"text":"Mesh failed: Face failure - Body2","type":"error"})"),
      std::string::npos);
}

}  // namespace
}  // namespace ORVELKASTOSolver
