// Runs of the stand-in solver program through TRUVOExecutor with a recording listener: the command line
// and environment it gets, message order and replies, the console copy, cancellation and the faults a
// real solver shows.
#include "Solver/TRUVOExecutor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Solver/InterruptionMonitor.h"
#include "Solver/IsolationTempFolder.h"
#include "Solver/TimeTicks.h"
#include "diagnostics/AlertSettings.h"
#include "diagnostics/BugAlert.h"
#include "diagnostics/Log.h"
#include "tests/Solver/RecordingEvents.h"
#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/ProcessGroups.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

const fs::path kScenarios = fs::path(ORV_FIXTURES_DIR) / "solver";

using orvtest::splitLines;

using orvtest::loggedTexts;

// The value of "<key> <value>" in the transcript, empty when absent.
std::string transcriptValue(const std::vector<std::string>& transcript, const std::string& key) {
  for (const std::string& line : transcript) {
    if (line.starts_with(key + " ")) return line.substr(key.size() + 1);
  }
  return {};
}

bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class TRUVOExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Grandchildren of the stand-in become this process's children when it ends, so that the group
    // checks see them reaped rather than lingering.
    orvtest::adoptOrphans();
    fs::create_directories(temp_ / "tmp");
    fs::create_directories(work_);
    // The system temporary folder of this test process, so that runs never meet each other's files.
    ::setenv("TMPDIR", (temp_ / "tmp").c_str(), 1);
    orvtest::clearLoggedLines();
    setLogLineHandler(orvtest::recordLogLine);
    openLogFile(temp_.path(), false);
  }
  void TearDown() override {
    closeLogFile();
    setLogLineHandler(nullptr);
  }

  TRUVOExecutor::Options options(TRUVOExecutor::JobType jobType, const std::string& scenario,
                                 std::vector<std::string> extraVariables = {}) const {
    std::vector<std::string> variables = {"TRUVO_StandInScenario=" + (kScenarios / scenario).string()};
    variables.insert(variables.end(), extraVariables.begin(), extraVariables.end());
    return TRUVOExecutor::Options(jobType, ORV_TOOLS_DIR, work_, variables,
                                  "0b7c3e1e-5a8d-4f5e-9c51-2f1d8e7a6b40", false, false);
  }
  std::vector<std::string> transcript() const {
    return splitLines(orvtest::readFile(work_ / "transcript.txt"));
  }

  orvtest::TempFolder temp_{"driver"};
  fs::path work_ = temp_ / "work";
  InterruptionMonitor monitor_;
};

TEST_F(TRUVOExecutorTest, CommandLineAndEnvironmentOfAMeshingJob) {
  AlertSettings::instance().setQaMode(false);
  TRUVOExecutor::Options o = options(TRUVOExecutor::Meshes, "silent.scenario", {"TMP=/d/t", "TRUVO_Flag"});
  o.noEdges = true;
  TRUVOExecutor executor(o, &monitor_);
  ProcessExecutor::Options launch = executor.buildProcessOptions();

  const auto& args = launch.arguments();
  ASSERT_EQ(args.size(), 12u);
  EXPECT_EQ(args[0], (fs::path(ORV_TOOLS_DIR) / "TRUVOCommandLine.exe").string());
  EXPECT_TRUE(std::regex_match(args[1], std::regex("/ind:[0-9]+,[0-9]+"))) << args[1];
  const std::vector<std::string> rest(args.begin() + 2, args.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"/clientdataversion:1", "/meshes", "/meshoutput:3", "/tavrel",
                                            "/trevalon", "0b7c3e1e-5a8d-4f5e-9c51-2f1d8e7a6b40", "/noedges",
                                            "/muteasserts", "/folder", work_.string()}));

  auto value = [&](const std::string& name) -> std::string {
    for (const std::string& entry : launch.environment()) {
      if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
    }
    return "<unset>";
  };
  const char* path = std::getenv("PATH");
  EXPECT_EQ(value("PATH"), std::string(ORV_TOOLS_DIR) + (path != nullptr ? std::string(":") + path : ""));
  EXPECT_EQ(value("TMP"), "/d/t");  // the caller's variables come last
  EXPECT_EQ(value("TEMP"), (temp_ / "tmp").string());
  EXPECT_EQ(value("TMPDIR"), (temp_ / "tmp").string());
  EXPECT_EQ(value("TEMPDIR"), (temp_ / "tmp").string());
  EXPECT_EQ(value("IPCDIR"), (temp_ / "tmp").string());
  EXPECT_EQ(value("TRUVO_Flag"), "TRUVO_Flag");
  EXPECT_EQ(value("TRUVO_RunningOnCloud"), "<unset>");
  EXPECT_EQ(launch.outputMode(), ProcessExecutor::SharedPipe);
  EXPECT_TRUE(launch.killOnCrash());
  EXPECT_EQ(launch.inheritedDescriptors().size(), 2u);

  AlertSettings::instance().setQaMode(true);
  o.cloud = true;
  o.noEdges = false;
  TRUVOExecutor cloudExecutor(o, &monitor_);
  launch = cloudExecutor.buildProcessOptions();
  EXPECT_EQ(std::count(launch.arguments().begin(), launch.arguments().end(), "/muteasserts"), 0);
  EXPECT_EQ(std::count(launch.arguments().begin(), launch.arguments().end(), "/noedges"), 0);
  EXPECT_EQ(value("TRUVO_RunningOnCloud"), "1");
  EXPECT_EQ(value("TRUVO_DebugInfo"), "1");
}

TEST_F(TRUVOExecutorTest, MissingProgramIsReportedBeforeAnythingStarts) {
  TRUVOExecutor::Options o = options(TRUVOExecutor::Results, "silent.scenario");
  o.executableRootFolder = temp_ / "nowhere";
  TRUVOExecutor executor(o, &monitor_);
  orvtest::RecordingEvents events;
  try {
    executor.run(events);
    FAIL() << "no exception";
  } catch (const TRUVOExecutor::Exception& e) {
    EXPECT_STREQ(e.what(), "TRUVO not found");
  }
  EXPECT_EQ(executor.exitCode(), -3);
  EXPECT_TRUE(executor.assertsFile().empty());
}

// Each job type: the stand-in recognises its arguments, every message arrives in order, the replies are
// those of the listener, and the console copy has one time stamp a line.
TEST_F(TRUVOExecutorTest, EachJobTypeDeliversEveryMessageInOrder) {
  const std::vector<std::pair<TRUVOExecutor::JobType, std::string>> jobs = {
      {TRUVOExecutor::Breps, "breps"},     {TRUVOExecutor::Contacts, "contacts"},
      {TRUVOExecutor::Meshes, "meshes"},   {TRUVOExecutor::BrepsContactsMeshes, "brepscontactsmeshes"},
      {TRUVOExecutor::Results, "results"}, {TRUVOExecutor::RefineResults, "refineresults"},
  };
  const std::vector<std::string> expectedCalls = {
      "handshake 3 7 x",
      "setTopText Gr\u00f6\u00dfe \u2713 \U0001D11E",
      "setRange 0 99",
      "setPercent 37",
      "percent",
      "rangeMin",
      "rangeMax",
      "isCancelRequested false",
      "passThroughXmlError <Error code=\"12\"><Text>Maschenweite zu gro\u00df</Text></Error>",
      "warning 5",
      "log 7 Vernetzung l\u00e4uft",
      "meshingStatistics base 100 400",
      "meshingStatistics solver 1000 4000",
      "passThroughWarning <Warning code=\"4\"/>",
      "passThroughInfo <Info>done</Info>",
      "runtimeEstimation 0.001 120.5",
      "intermediateResultsReady 1",
      "unachievableMassTarget 0.25",
      "unachievableMassTargetEx 0.25 0.5",
  };
  for (const auto& [jobType, jobName] : jobs) {
    SCOPED_TRACE(jobName);
    orvtest::clearLoggedLines();
    orvtest::RecordingEvents events;
    TRUVOExecutor executor(options(jobType, "all-messages.scenario", {"TRUVO_Flag=on"}), &monitor_);
    executor.run(events);

    EXPECT_EQ(executor.exitCode(), 0);
    EXPECT_EQ(events.calls(), expectedCalls);
    const auto t = transcript();
    EXPECT_EQ(transcriptValue(t, "job"), jobName);
    EXPECT_EQ(transcriptValue(t, "folder"), work_.string());
    EXPECT_THAT(t, Contains("reply handshake 4242"));
    EXPECT_THAT(t, Contains("reply get-percent 55"));
    EXPECT_THAT(t, Contains("reply get-range-min 5"));
    EXPECT_THAT(t, Contains("reply get-range-max 95"));
    EXPECT_THAT(t, Contains("reply check-cancel false"));
    EXPECT_THAT(t, Contains("env TMP=" + (temp_ / "tmp").string()));
    EXPECT_THAT(t, Contains("env IPCDIR=" + (temp_ / "tmp").string()));
    EXPECT_THAT(t, Contains("env TRUVO_Flag=on"));
    // Of the pipes, only the two protocol ends reach the child (beside its console streams).
    const std::string ind = transcriptValue(t, "arg 1").substr(5);
    EXPECT_EQ(transcriptValue(t, "pipe fds"),
              ind.substr(0, ind.find(',')) + " " + ind.substr(ind.find(',') + 1));
    EXPECT_TRUE(processGone(std::stoi(transcriptValue(t, "pid"))));

    const std::string stamp = R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] )";
    EXPECT_TRUE(std::regex_match(orvtest::readFile(executor.stdoutStderrPath()),
                                 std::regex(stamp + "out line\n" + stamp + "err line\n" + stamp + "\n")))
        << orvtest::readFile(executor.stdoutStderrPath());

    const auto logged = loggedTexts();
    EXPECT_THAT(logged, Contains("Running TRUVOCommandLine with arguments:"));
    EXPECT_THAT(logged, Contains(HasSubstr("TRUVOCommandLine.exe /ind:")));
    EXPECT_THAT(logged, Contains("TRUVOCommandLine exited with code 0"));

    const auto files = executor.collectOutputFiles(1);
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->files.at("summary.xml").actualName, "summary.XML");
    EXPECT_EQ(files->files.at("Solver.log").flag, 1);
    EXPECT_EQ(files->files.at("volume").actualName, "volume");
    EXPECT_EQ(files->files.count("dbg-trace.txt"), 1u);
    const auto results = executor.trvResultFiles();
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(results->files.size(), 2u);
    EXPECT_EQ(results->files.count(work_ / "trvResults" / "project.json"), 1u);
    EXPECT_EQ(orvtest::readFile(executor.plindoAdpJsonPath()), "{\"adp\": 1}");
    const auto mesh = executor.readMeshManifests();
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->elements, 15);
    EXPECT_EQ(mesh->nodes, 7);
  }
}

TEST_F(TRUVOExecutorTest, OldErrorFilesAreDeletedBeforeTheRun) {
  orvtest::writeFile(work_ / "truvoErrors.xml", "<old/>");
  orvtest::writeFile(work_ / "meshFail.xml", "<old/>");
  orvtest::RecordingEvents events;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "silent.scenario"), &monitor_);
  executor.run(events);
  EXPECT_FALSE(fs::exists(work_ / "truvoErrors.xml"));
  EXPECT_FALSE(fs::exists(work_ / "meshFail.xml"));
  // No output at all still leaves one line holding only the prefix.
  EXPECT_TRUE(std::regex_match(orvtest::readFile(executor.stdoutStderrPath()),
                               std::regex(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] \n)")));
}

TEST_F(TRUVOExecutorTest, ExitCodeKeepsItsLowEightBitsAndLinesGetTheirOwnStamps) {
  orvtest::RecordingEvents events;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "exit-300.scenario"), &monitor_);
  executor.run(events);
  EXPECT_EQ(executor.exitCode(), 44);
  EXPECT_THAT(loggedTexts(), Contains("TRUVOCommandLine exited with code 44"));
  const std::string stamp = R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] )";
  EXPECT_TRUE(std::regex_match(orvtest::readFile(executor.stdoutStderrPath()),
                               std::regex(stamp + "a\n" + stamp + "b\n")));
}

// Cancellation: the stand-in interrupts itself through the listener's handshake.
TEST_F(TRUVOExecutorTest, CancelInterruptsAndTerminatesAProgramThatIgnoresTheBreak) {
  struct Case {
    const char* scenario;
    bool ignoresBreak;
  };
  for (const Case& c :
       {Case{"cancel-on-break.scenario", false}, Case{"cancel-ignoring-break.scenario", true}}) {
    SCOPED_TRACE(c.scenario);
    orvtest::clearLoggedLines();
    InterruptionMonitor monitor;
    orvtest::RecordingEvents events;
    events.onCall = [&](const std::string& line) {
      if (line.starts_with("handshake")) monitor.interrupt();
    };
    TRUVOExecutor executor(options(TRUVOExecutor::Results, c.scenario), &monitor);
    const auto start = std::chrono::steady_clock::now();
    executor.run(events);
    // Bounds on the grace periods, not a speed check: a run that waited for the hang would never return.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    const auto logged = loggedTexts();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Cancel signal received.  Interrupting TRUVO."), 1);
    EXPECT_EQ(
        std::count(logged.begin(), logged.end(), "Process join didn't return in the grace period after stop"),
        c.ignoresBreak ? 1 : 0);
    EXPECT_EQ(executor.exitCode(), c.ignoresBreak ? 128 + SIGTERM : 128 + SIGINT);
    EXPECT_TRUE(processGone(std::stoi(transcriptValue(transcript(), "pid"))));
    EXPECT_GT(events.ticks(), 0);
  }
}

TEST_F(TRUVOExecutorTest, ProgramPollingCheckCancelStopsWhenTold) {
  orvtest::RecordingEvents events;
  events.cancelAfter = 3;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "poll-cancel.scenario"), &monitor_);
  executor.run(events);
  EXPECT_THAT(transcript(), Contains("cancel acknowledged after 3 polls"));
  EXPECT_EQ(executor.exitCode(), 0);
}

// A query whose host callback throws is still answered, so the solver goes on instead of waiting for a
// reply that never comes.
TEST_F(TRUVOExecutorTest, SolverGetsRepliesWhenTheListenerThrowsOnItsQueries) {
  orvtest::RecordingEvents events;
  events.onCall = [](const std::string& line) {
    if (line.starts_with("isCancelRequested") || line.starts_with("handshake")) {
      throw std::runtime_error("host callback failed");
    }
  };
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "throwing-queries.scenario"), &monitor_);
  const auto start = std::chrono::steady_clock::now();
  executor.run(events);
  // The stand-in gives up on a missing reply after 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(executor.exitCode(), 0);
  const auto t = transcript();
  EXPECT_THAT(t, Contains("reply check-cancel false"));
  EXPECT_THAT(t, Contains("reply handshake 0"));
  EXPECT_THAT(t, Contains("reply get-percent 55"));
  EXPECT_THAT(loggedTexts(), Contains("Handling solver message 0 failed: host callback failed"));
  EXPECT_THAT(loggedTexts(), Contains("Handling solver message 18 failed: host callback failed"));
}

// Faults of the program: each run ends with the outcome shown and the messages before the fault.
TEST_F(TRUVOExecutorTest, FaultyProgramsEndTheRun) {
  struct Case {
    const char* scenario;
    int exitCode;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"crash.scenario", 128 + SIGSEGV, {"setPercent 10"}},
      {"cut-frame.scenario", 0, {"setPercent 20"}},
      {"overlong-frame.scenario", 0, {"setPercent 20"}},
      {"flood.scenario", 3, {"setPercent 50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    orvtest::RecordingEvents events;
    TRUVOExecutor executor(options(TRUVOExecutor::Results, c.scenario), &monitor_);
    executor.run(events);
    EXPECT_EQ(executor.exitCode(), c.exitCode);
    EXPECT_EQ(events.calls(), c.calls);
    EXPECT_TRUE(processGone(std::stoi(transcriptValue(transcript(), "pid"))));
  }
  // Every flooded byte is in the console copy, one stamp a line.
  const std::string copy = orvtest::readFile(work_ / "stdout-stderr.txt");
  EXPECT_EQ(std::count(copy.begin(), copy.end(), '\n'), 200000 + 1);
  EXPECT_EQ(std::count(copy.begin(), copy.end(), 'x'), 200000 * 99);
}

TEST_F(TRUVOExecutorTest, QueryAfterABrokenStreamSeesTheReplyPipeEnd) {
  orvtest::RecordingEvents events;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "overlong-frame-then-query.scenario"), &monitor_);
  const auto start = std::chrono::steady_clock::now();
  executor.run(events);
  // The stand-in gives up on a missing reply after 20 s; the end of the pipe must come long before.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_THAT(transcript(), Contains("error no reply to get-percent"));
  EXPECT_EQ(executor.exitCode(), 70);
  EXPECT_TRUE(events.calls().empty());
}

TEST_F(TRUVOExecutorTest, OutputIsDrainedEvenWhenTheConsoleCopyCannotBeWritten) {
  // A folder in the way of "stdout-stderr.txt": the flood must still be read, or the program blocks.
  fs::create_directories(work_ / "stdout-stderr.txt");
  orvtest::RecordingEvents events;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "flood.scenario"), &monitor_);
  executor.run(events);
  EXPECT_EQ(executor.exitCode(), 3);
  EXPECT_EQ(events.calls(), (std::vector<std::string>{"setPercent 50"}));
}

TEST_F(TRUVOExecutorTest, GrandchildHoldingThePipesDoesNotKeepTheRunFromReturning) {
  orvtest::RecordingEvents events;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "grandchild.scenario"), &monitor_);
  const auto start = std::chrono::steady_clock::now();
  executor.run(events);
  const auto took = std::chrono::steady_clock::now() - start;
  // The grandchild holds the pipes for 60 s; returning well before shows the run did not wait for it.
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_EQ(executor.exitCode(), 0);
  EXPECT_EQ(events.calls(), (std::vector<std::string>{"setPercent 20"}));
  // Nor does the grandchild outlive the run: the solver's whole group has ended.
  const pid_t group = std::stoi(transcriptValue(transcript(), "pid"));
  EXPECT_TRUE(orvtest::groupGone(group));
  ::kill(-group, SIGKILL);  // only when the check failed
}

// A process that left the solver's group and goes on writing to both pipes keeps the run no longer than
// the bound after the solver's end; the log says that reading stopped and what was left.
TEST_F(TRUVOExecutorTest, ProcessLeftBehindThatKeepsWritingHoldsTheRunOnlyForTheBound) {
  orvtest::RecordingEvents events;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "detached-writer.scenario"), &monitor_);
  struct KillAtEnd {
    std::function<std::string()> pid;
    ~KillAtEnd() {
      const std::string text = pid();
      if (!text.empty()) ::kill(std::stoi(text), SIGKILL);
    }
  } writer{[&] { return transcriptValue(transcript(), "detached-writer"); }};
  const auto start = std::chrono::steady_clock::now();
  executor.run(events);
  const auto took = std::chrono::steady_clock::now() - start;
  // The writer goes on for 90 s; the bound is 10 s after the solver's end.
  EXPECT_LT(took, std::chrono::seconds(45));
  EXPECT_GE(took, TRUVOExecutor::kDrainLimitAfterEnd);
  EXPECT_EQ(executor.exitCode(), 0);
  EXPECT_EQ(events.calls().front(), "setPercent 20");
  EXPECT_THAT(events.calls(), Contains("log 7 left behind"));
  const auto logged = loggedTexts();
  // Both threads stop at about the same moment; each line is whole (a time stamp of the other's may
  // come between a line's own stamp and its text).
  EXPECT_THAT(logged, Contains(HasSubstr("The solver's messages still came 10 s after the solver had ended, "
                                         "from a process outside its group: reading stopped")));
  EXPECT_THAT(logged, Contains(HasSubstr("The solver's console output still came 10 s after the solver had "
                                         "ended, from a process outside its group: copying stopped, ")));
  EXPECT_THAT(orvtest::readFile(executor.stdoutStderrPath()), HasSubstr("] left behind\n"));
}

// Frames still in the pipe when the solver exits are all handled, however long the listener takes over
// them; the last one is the error that tells why the solve failed.
TEST_F(TRUVOExecutorTest, EveryFrameWrittenBeforeTheExitReachesTheListener) {
  struct Case {
    const char* name;
    std::chrono::milliseconds perLogCall;
  };
  for (const Case& c : {Case{"quick listener", std::chrono::milliseconds(0)},
                        Case{"slow listener", std::chrono::milliseconds(3)}}) {
    SCOPED_TRACE(c.name);
    orvtest::RecordingEvents events;
    events.onCall = [&](const std::string& line) {
      if (line.starts_with("log ")) std::this_thread::sleep_for(c.perLogCall);
    };
    TRUVOExecutor executor(options(TRUVOExecutor::Results, "many-frames.scenario"), &monitor_);
    executor.run(events);
    EXPECT_EQ(executor.exitCode(), 0);
    const auto calls = events.calls();
    ASSERT_EQ(calls.size(), 1001u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "log 7 solver line"), 1000);
    EXPECT_EQ(calls.back(), "passThroughXmlError <error code=\"706\" data=\"Body2\"/>");
    EXPECT_THAT(loggedTexts(), ::testing::Not(Contains(HasSubstr("bytes discarded"))));
  }
}

std::ptrdiff_t linesTellingOfUnreadReplies() {
  const auto logged = loggedTexts();
  return std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
    return line.starts_with("The solver does not read its replies: more than 1024 are waiting");
  });
}

// A solver that never reads its replies fills the reply pipe; its messages are still read, so it never
// blocks writing them. Past the bound of waiting replies the run is stopped and fails, without a cancel,
// whatever holds the pipes.
TEST_F(TRUVOExecutorTest, SolverThatNeverReadsItsRepliesCannotHoldTheRun) {
  {
    SCOPED_TRACE("writes its queries with blocking writes and then ends");
    orvtest::clearLoggedLines();
    InterruptionMonitor monitor;
    orvtest::RecordingEvents events;
    TRUVOExecutor executor(options(TRUVOExecutor::Results, "unread-replies.scenario"), &monitor);
    // Only a hang lets the cancel come.
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 600 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!returned) monitor.interrupt();
    });
    executor.run(events);
    returned = true;
    watchdog.join();
    EXPECT_EQ(monitor.state(), InterruptionMonitor::kNotInterrupted) << "the run needed a cancel";
    EXPECT_TRUE(executor.failed());
    // Its queries beyond the bound were taken off the pipe unanswered.
    EXPECT_LT(events.calls().size(), 131072u);
    EXPECT_EQ(linesTellingOfUnreadReplies(), 1);
  }
  {
    SCOPED_TRACE("while a process of its own session holds the pipes");
    orvtest::RecordingEvents events;
    TRUVOExecutor executor(options(TRUVOExecutor::Results, "unread-replies-detached.scenario"), &monitor_);
    const auto start = std::chrono::steady_clock::now();
    executor.run(events);
    // Bounds that only a hang breaks.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(executor.failed());
    // It left the solver's group on purpose, so the run does not end it.
    ::kill(std::stoi(transcriptValue(transcript(), "detached-grandchild")), SIGKILL);
  }
  {
    SCOPED_TRACE("cancelled beside a grandchild that ignores the break and terminate");
    orvtest::clearLoggedLines();
    InterruptionMonitor monitor;
    orvtest::RecordingEvents events;
    std::atomic<int> queries{0};
    events.onCall = [&](const std::string& line) {
      if (line.starts_with("isCancelRequested") && ++queries == 100) monitor.interrupt();
    };
    TRUVOExecutor executor(options(TRUVOExecutor::Results, "unread-replies-cancel.scenario"), &monitor);
    const auto start = std::chrono::steady_clock::now();
    executor.run(events);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const auto logged = loggedTexts();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Cancel signal received.  Interrupting TRUVO."), 1);
    EXPECT_EQ(executor.exitCode(), 128 + SIGKILL);
    const pid_t group = std::stoi(transcriptValue(transcript(), "pid"));
    EXPECT_TRUE(orvtest::groupGone(group));
    ::kill(-group, SIGKILL);  // only when the check failed
  }
}

// A solver that sends its queries faster than it reads the replies, beyond what the pipe and the
// library's queue hold, never gets a reply meant for another query: the replies it reads answer its
// first queries, in order, and then its pipe ends; the run is stopped and fails with a line that says
// why, long before the solver would give up waiting for a reply.
TEST_F(TRUVOExecutorTest, RepliesLeftUnreadBeyondTheBoundFailTheRunAndNoneAnswersAnotherQuery) {
  orvtest::RecordingEvents events;
  // Every query is answered with its place among the queries, so a percent tells which one it answers.
  events.percentAnswer = 0;
  events.onCall = [&events](const std::string&) { ++events.percentAnswer; };
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "queries-then-read.scenario"), &monitor_);
  const auto start = std::chrono::steady_clock::now();
  executor.run(events);
  // The stand-in waits 20 s for a reply that does not come.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(monitor_.state(), InterruptionMonitor::kNotInterrupted);
  EXPECT_TRUE(executor.failed());
  EXPECT_EQ(linesTellingOfUnreadReplies(), 1);
  std::size_t read = 0;
  for (const std::string& line : transcript()) {
    EXPECT_FALSE(line.starts_with("error reply")) << line;
    if (!line.starts_with("reply ")) continue;
    ++read;
    ASSERT_EQ(line, read % 2 == 1 ? "reply check-cancel false" : "reply get-percent " + std::to_string(read));
  }
  EXPECT_LT(read, 40000u);
}

// Each line of the run log is in the file as soon as it is complete, not when the log closes: a run
// that is killed or hangs afterwards still leaves them.
TEST_F(TRUVOExecutorTest, LogFileHoldsTheRunsLinesWhileTheLogIsStillOpen) {
  orvtest::RecordingEvents events;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "silent.scenario"), &monitor_);
  executor.run(events);
  const std::string log = orvtest::readFile(temp_ / "ORVELKASTOSolver.out");
  EXPECT_THAT(log, HasSubstr("] Running TRUVOCommandLine with arguments:\n"));
  EXPECT_THAT(log, HasSubstr("TRUVOCommandLine.exe /ind:"));
  EXPECT_THAT(log, HasSubstr("] TRUVOCommandLine exited with code 0\n"));
}

TEST_F(TRUVOExecutorTest, LongInterruptionStopsTheWorkerThreadsAtOnce) {
  std::atomic<std::int64_t> now{currentTimeTicks()};
  InterruptionMonitor monitor([&] { return now.load(); });
  orvtest::RecordingEvents events;
  events.onCall = [&](const std::string& line) {
    if (!line.starts_with("handshake")) return;
    monitor.interrupt();
    now += 61 * kTicksPerSecond;
  };
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "cancel-ignoring-break.scenario"), &monitor);
  executor.run(events);
  EXPECT_EQ(monitor.state(), InterruptionMonitor::kInterruptedLong);
  EXPECT_TRUE(processGone(std::stoi(transcriptValue(transcript(), "pid"))));
}

TEST_F(TRUVOExecutorTest, AssertionReportBecomesABugAlertAndComponentLogsAreCopied) {
  IsolationTempFolder isolation(false, true);
  const fs::path isolated = truvoTempRoot(false);
  orvtest::writeFile(temp_ / "tmp" / "Holvrane.log", "parent log\n");
  resetBugAlertCount();
  orvtest::RecordingEvents events;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "asserts-and-logs.scenario"), &monitor_);
  executor.run(events);

  const auto t = transcript();
  EXPECT_EQ(transcriptValue(t, "env"), "TMP=" + isolated.string());
  EXPECT_EQ(executor.assertsFile(),
            isolated / ("TRUVOCommandLineNotifyAsserts-" + transcriptValue(t, "pid") + ".txt"));
  EXPECT_EQ(bugAlertCount(), 1);
  EXPECT_TRUE(fs::exists(executor.assertsFile()));
  EXPECT_THAT(loggedTexts(), Contains("Warning:  TRUVO asserted and/or bug alerted during its execution!"));
  EXPECT_EQ(orvtest::readFile(work_ / "Holvrane-TRUVO.log"), "component log\n");
  EXPECT_EQ(orvtest::readFile(work_ / "Holvrane.log"), "parent log\n");
}

// The console copy and the component logs replace a link planted under their names in the work folder
// instead of writing through it.
TEST_F(TRUVOExecutorTest, ConsoleCopyAndComponentLogsReplaceLinksPlantedInTheWorkFolder) {
  IsolationTempFolder isolation(false, true);
  orvtest::writeFile(temp_ / "tmp" / "Holvrane.log", "parent log\n");
  const std::vector<std::string> names = {"stdout-stderr.txt", "Holvrane-TRUVO.log", "Holvrane.log"};
  for (const std::string& name : names) {
    orvtest::writeFile(temp_ / ("outside-" + name), "outside");
    fs::create_symlink(temp_ / ("outside-" + name), work_ / name);
  }
  orvtest::RecordingEvents events;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "asserts-and-logs.scenario"), &monitor_);
  executor.run(events);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(orvtest::readFile(temp_ / ("outside-" + name)), "outside");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work_ / name)));
  }
  EXPECT_THAT(orvtest::readFile(work_ / "stdout-stderr.txt"), ::testing::StartsWith("["));
  EXPECT_EQ(orvtest::readFile(work_ / "Holvrane-TRUVO.log"), "component log\n");
  EXPECT_EQ(orvtest::readFile(work_ / "Holvrane.log"), "parent log\n");
}

// The temporary folders are open to others: a component log there is copied only when it is a regular
// file of this user reached without a link, and a FIFO there never stalls the run.
TEST_F(TRUVOExecutorTest, ComponentLogsAreCopiedOnlyFromRegularFilesOfThisUser) {
  const fs::path outside = temp_ / "outside.txt";
  orvtest::writeFile(outside, "outside");
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> plant;  // given the path of the log in the temporary folder
    bool copied;
  };
  const std::vector<Case> cases = {
      {"a file of this user", [](const fs::path& p) { orvtest::writeFile(p, "a log\n"); }, true},
      {"a symbolic link to a file outside", [&](const fs::path& p) { fs::create_symlink(outside, p); },
       false},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }, false},
      {"another user's file",
       [](const fs::path& p) {
         orvtest::writeFile(p, "not ours\n");
         ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (std::string(c.label) == "another user's file" && ::geteuid() != 0) continue;  // needs chown
    fs::remove_all(work_);
    fs::create_directories(work_);
    // Both places a component log is copied from: the isolation folder and its parent.
    const fs::path parentLog = temp_ / "tmp" / "Holvrane.log";
    fs::remove(parentLog);
    c.plant(parentLog);
    IsolationTempFolder isolation(false, true);
    const fs::path isolatedLog = truvoTempRoot(false) / "Holvrane.log";
    const fs::path scenario = temp_ / "plant.scenario";
    orvtest::writeFile(scenario, "transcript transcript.txt\nexit 0\n");
    c.plant(isolatedLog);
    TRUVOExecutor executor(options(TRUVOExecutor::Results, scenario.string()), &monitor_);
    orvtest::RecordingEvents events;
    executor.run(events);
    EXPECT_EQ(executor.exitCode(), 0);
    EXPECT_EQ(fs::exists(fs::symlink_status(work_ / "Holvrane.log")), c.copied);
    EXPECT_EQ(fs::exists(fs::symlink_status(work_ / "Holvrane-TRUVO.log")), c.copied);
    if (c.copied) {
      EXPECT_EQ(orvtest::readFile(work_ / "Holvrane-TRUVO.log"), "a log\n");
    }
    EXPECT_EQ(orvtest::readFile(outside), "outside");
    fs::remove(parentLog);
  }
}

TEST_F(TRUVOExecutorTest, NoAssertionReportNoAlert) {
  resetBugAlertCount();
  orvtest::RecordingEvents events;
  TRUVOExecutor executor(options(TRUVOExecutor::Results, "silent.scenario"), &monitor_);
  executor.run(events);
  EXPECT_EQ(bugAlertCount(), 0);
  EXPECT_THAT(loggedTexts(), ::testing::Not(Contains(HasSubstr("TRUVO asserted"))));
  EXPECT_FALSE(fs::exists(work_ / "Holvrane.log"));
}

}  // namespace
}  // namespace ORVELKASTOSolver
