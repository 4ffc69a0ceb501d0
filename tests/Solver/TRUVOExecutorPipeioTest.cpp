// Serving the solver's pipe over real pipes, with a recording listener: which listener call each message
// gives, the replies, and what happens with broken frames and a listener that throws.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Solver/FdPipe.h"
#include "Solver/PipeProtocol.h"
#include "Solver/ReplyQueue.h"
#include "Solver/TRUVOExecutor.h"
#include "diagnostics/Log.h"
#include "tests/Solver/PipeBytes.h"
#include "tests/Solver/RecordingEvents.h"
#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
using orvtest::frameHeader;

namespace {

struct Pipes {
  Pipes() {
    EXPECT_EQ(::pipe2(request, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(reply, O_CLOEXEC), 0);
  }
  ~Pipes() {
    for (int fd : {request[0], request[1], reply[0], reply[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  void closeRequestWriter() {
    ::close(request[1]);
    request[1] = -1;
  }
  int request[2];  // solver -> library
  int reply[2];    // library -> solver
};

void send(int fd, const TRUVOMsg& message) { ASSERT_EQ(writeMessage(message, fd), 0); }

void sendRaw(int fd, const std::string& bytes) {
  FdPipeSink sink(fd);
  ASSERT_EQ(sink.writeAll(bytes.data(), bytes.size()), 0);
}

// Reads the replies the library wrote, until the pipe has none left.
std::vector<std::unique_ptr<TRUVOMsg>> replies(int fd) {
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  std::vector<std::unique_ptr<TRUVOMsg>> out;
  for (;;) {
    std::unique_ptr<TRUVOMsg> message;
    int polls = 0;
    if (readMessage(fd, message, [&] { return ++polls > 20; }) != 0) break;
    out.push_back(std::move(message));
  }
  return out;
}

// Ends serving when a test would otherwise hang, and tells whether it had to.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) : deadline_(std::chrono::steady_clock::now() + limit) {}
  bool fired() const { return fired_; }
  std::function<bool()> stop() {
    return [this] { return fired_ = fired_ || std::chrono::steady_clock::now() > deadline_; };
  }

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> fired_{false};
};

TEST(TRUVOExecutorPipeioTest, EveryMessageReachesItsListenerCallAndQueriesAreAnswered) {
  Pipes pipes;
  orvtest::RecordingEvents events;
  const int w = pipes.request[1];
  send(w, TRUVOHandshakeMsg(3, 7L, L"x"));
  send(w, TRUVOSetTitleMsg(L"dropped"));
  send(w, TRUVOSetTextTopMsg(L"Gr\u00f6\u00dfe \U0001D11E"));
  send(w, TRUVOSetRangeMsg(-0.5, 99.99));
  send(w, TRUVOSetPercentMsg(37.9));
  send(w, TRUVOGetPercentMsg());
  send(w, TRUVOGetRangeMinMsg());
  send(w, TRUVOGetRangeMaxMsg());
  send(w, TRUVOCheckCancelMsg());
  send(w, TRUVOPassThruXmlErrorMsg(L"<Error code=\"3\"/>"));
  send(w, TRUVOWarningMsg(12L));
  send(w, TRUVOLogMsg(L"line", 9L));
  send(w, TRUVOMeshingStatsMsg(kBaseMesh, 10L, 40L));
  send(w, TRUVOMeshingStatsMsg(static_cast<MeshingStatsType>(2), -1L, 4000L));
  send(w, TRUVOPassThruWarningMsg(L"<Warning/>"));
  send(w, TRUVOPassThruInfoMsg(L"<Info/>"));
  send(w, TRUVORuntimeEstimationMsg(0.001, 120.5));
  send(w, TRUVOIntermediateResultsReadyMsg(1));
  send(w, TRUVOUnachievableMassTargetMsg(0.25));
  send(w, TRUVOUnachievableMassTargetExMsg(0.25, 0.5));
  // Replies coming from the solver side are read and dropped.
  send(w, TRUVOCheckCancelReplyMsg(true));
  send(w, TRUVOGetPercentReplyMsg(1.0));
  send(w, TRUVOHandshakeReplyMsg(1L));
  // An unknown number and a short payload are dropped; serving goes on.
  sendRaw(w, frameHeader(24, 12) + std::string(12, '\0'));
  sendRaw(w, frameHeader(kMsgSetRange, 1) + std::string(1, '\0'));
  send(w, TRUVOSetPercentMsg(100.0));
  pipes.closeRequestWriter();

  TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, {});

  const std::vector<std::string> expected = {
      "handshake 3 7 x",
      "setTopText Gr\u00f6\u00dfe \U0001D11E",
      "setRange 0 99",
      "setPercent 37",
      "percent",
      "rangeMin",
      "rangeMax",
      "isCancelRequested false",
      "passThroughXmlError <Error code=\"3\"/>",
      "warning 12",
      "log 9 line",
      "meshingStatistics base 10 40",
      "meshingStatistics solver 4294967295 4000",
      "passThroughWarning <Warning/>",
      "passThroughInfo <Info/>",
      "runtimeEstimation 0.001 120.5",
      "intermediateResultsReady 1",
      "unachievableMassTarget 0.25",
      "unachievableMassTargetEx 0.25 0.5",
      "setPercent 100",
  };
  EXPECT_EQ(events.calls(), expected);

  const auto answers = replies(pipes.reply[0]);
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(dynamic_cast<const TRUVOHandshakeReplyMsg&>(*answers[0]).value1, 4242L);
  EXPECT_EQ(dynamic_cast<const TRUVOGetPercentReplyMsg&>(*answers[1]).value1, 55.0);
  EXPECT_EQ(dynamic_cast<const TRUVOGetRangeMinReplyMsg&>(*answers[2]).value1, 5.0);
  EXPECT_EQ(dynamic_cast<const TRUVOGetRangeMaxReplyMsg&>(*answers[3]).value1, 95.0);
  EXPECT_FALSE(dynamic_cast<const TRUVOCheckCancelReplyMsg&>(*answers[4]).value1);
}

TEST(TRUVOExecutorPipeioTest, ListenerExceptionsAreCaughtAndServingGoesOn) {
  Pipes pipes;
  orvtest::RecordingEvents events;
  events.onCall = [](const std::string& line) {
    if (line.starts_with("setTopText")) throw std::range_error("bad conversion");
    if (line.starts_with("warning")) throw 42;
  };
  send(pipes.request[1], TRUVOSetTextTopMsg(L"a"));
  send(pipes.request[1], TRUVOWarningMsg(1L));
  send(pipes.request[1], TRUVOSetPercentMsg(5.0));
  pipes.closeRequestWriter();

  TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, {});
  EXPECT_EQ(events.calls(), (std::vector<std::string>{"setTopText a", "warning 1", "setPercent 5"}));
}

// A solver waits for the reply to each query: when the listener's call for one throws, the reply is the
// one there is without a host to ask.
TEST(TRUVOExecutorPipeioTest, QueryWhoseListenerCallThrowsStillGetsItsReply) {
  struct Case {
    const char* what;
    bool cancelling;
  };
  for (const Case& c : {Case{"not cancelling", false}, Case{"while the run is being cancelled", true}}) {
    SCOPED_TRACE(c.what);
    Pipes pipes;
    orvtest::RecordingEvents events;
    events.onCall = [](const std::string& line) {
      if (line != "setPercent 1") throw std::runtime_error("host callback failed");
    };
    send(pipes.request[1], TRUVOCheckCancelMsg());
    send(pipes.request[1], TRUVOHandshakeMsg(3, 7L, L"x"));
    send(pipes.request[1], TRUVOGetPercentMsg());
    send(pipes.request[1], TRUVOGetRangeMinMsg());
    send(pipes.request[1], TRUVOGetRangeMaxMsg());
    send(pipes.request[1], TRUVOSetPercentMsg(1.0));
    pipes.closeRequestWriter();

    TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events,
                             {.cancelling = [&] { return c.cancelling; }});
    EXPECT_EQ(events.calls().size(), 6u);
    const auto answers = replies(pipes.reply[0]);
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(dynamic_cast<const TRUVOCheckCancelReplyMsg&>(*answers[0]).value1, c.cancelling);
    EXPECT_EQ(dynamic_cast<const TRUVOHandshakeReplyMsg&>(*answers[1]).value1, 0L);
    EXPECT_EQ(dynamic_cast<const TRUVOGetPercentReplyMsg&>(*answers[2]).value1, 0.0);
    EXPECT_EQ(dynamic_cast<const TRUVOGetRangeMinReplyMsg&>(*answers[3]).value1, 0.0);
    EXPECT_EQ(dynamic_cast<const TRUVOGetRangeMaxReplyMsg&>(*answers[4]).value1, 0.0);
  }
}

// What follows a broken header counts as discarded, also the part the serving loop had already taken.
TEST(TRUVOExecutorPipeioTest, OverlongFrameEndsServingAndTheRestIsDiscarded) {
  struct Case {
    const char* what;
    std::size_t bytesAfterHeader;
    bool writtenWhileServed;
  };
  for (const Case& c : {Case{"more than a pipe holds, written while served", 1u << 20, true},
                        Case{"all in the pipe before serving", 1000, false}}) {
    SCOPED_TRACE(c.what);
    Pipes pipes;
    orvtest::RecordingEvents events;
    auto writeAll = [&] {
      send(pipes.request[1], TRUVOSetPercentMsg(1.0));
      sendRaw(pipes.request[1], frameHeader(kMsgSetTextTop, kMaxPayloadLength + 1));
      // Far more than a pipe holds completes only while the library keeps reading.
      sendRaw(pipes.request[1], std::string(c.bytesAfterHeader, '\x04'));
      send(pipes.request[1], TRUVOSetPercentMsg(2.0));
      pipes.closeRequestWriter();
    };
    std::thread solver;
    if (c.writtenWhileServed) {
      solver = std::thread(writeAll);
    } else {
      writeAll();
    }
    std::uint64_t unhandled = 0;
    EXPECT_TRUE(TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, {}, &unhandled));
    EXPECT_EQ(TRUVOExecutor::discardInput(pipes.request[0], {}, unhandled), c.bytesAfterHeader + 16u);
    if (solver.joinable()) solver.join();
    EXPECT_EQ(events.calls(), (std::vector<std::string>{"setPercent 1"}));
  }
}

// Records what the serving loop logs, for the tests that check its lines.
class TRUVOExecutorPipeioLoggedTest : public ::testing::Test {
 protected:
  std::vector<std::string> logged() const { return orvtest::loggedTexts(); }

  orvtest::TempFolder folder_{"pipeio"};
  orvtest::RecordedLog log_{folder_.path()};
};

TEST_F(TRUVOExecutorPipeioLoggedTest, StopPredicateEndsServingAnOpenPipeAndTellsWhatWasLeftUnread) {
  Pipes pipes;
  orvtest::RecordingEvents events;
  send(pipes.request[1], TRUVOSetPercentMsg(3.0));
  // Half a frame (its header and 3 of 8 payload bytes), then a whole one that is never reached.
  sendRaw(pipes.request[1], frameHeader(kMsgSetPercent, 8) + std::string(3, '\0'));
  send(pipes.request[1], TRUVOSetPercentMsg(4.0));
  std::atomic<bool> stop{false};
  // The writer stays open: only the predicate can end the loop.
  TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, {.stop = [&] {
                             if (!events.calls().empty()) stop = true;
                             return stop.load();
                           }});
  EXPECT_EQ(events.calls(), (std::vector<std::string>{"setPercent 3"}));
  EXPECT_EQ(
      logged(),
      (std::vector<std::string>{"The solver's messages were not read to their end: 27 bytes discarded"}));
}

// A frame that the stream ends within is lost, and said to be: from a header and a few payload bytes to
// a header of the largest length with only 1 MiB of it sent (more than a pipe holds, so it arrives while
// served). A stream that ends between frames loses nothing.
TEST_F(TRUVOExecutorPipeioLoggedTest, AFrameCutOffByTheEndOfTheStreamIsCountedAsDiscarded) {
  struct Case {
    const char* what;
    std::string cut;  // the bytes after one whole frame
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"a header and 3 of 8 payload bytes", frameHeader(kMsgSetPercent, 8) + std::string(3, '\0'),
       "The solver's messages were not read to their end: 11 bytes discarded"},
      {"a 16 MiB header and 1 MiB of its payload",
       frameHeader(kMsgSetTextTop, kMaxPayloadLength) + std::string(1u << 20, '\x41'),
       "The solver's messages were not read to their end: 1048584 bytes discarded"},
      {"only half a header", frameHeader(kMsgSetPercent, 8).substr(0, 3),
       "The solver's messages were not read to their end: 3 bytes discarded"},
      {"the end between frames", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::clearLoggedLines();
    Pipes pipes;
    orvtest::RecordingEvents events;
    std::thread solver([&] {
      send(pipes.request[1], TRUVOSetPercentMsg(5.0));
      sendRaw(pipes.request[1], c.cut);
      pipes.closeRequestWriter();
    });
    EXPECT_FALSE(TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, {}));
    solver.join();
    EXPECT_EQ(events.calls(), (std::vector<std::string>{"setPercent 5"}));
    EXPECT_EQ(logged(),
              c.logged != nullptr ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
  }
}

// A process left behind by the solver that sends one frame after another, each once the listener has
// handled every frame before it (`before` of them were in the pipe already), for as long as `goOn` says
// (asked after each frame) and serving has not ended.
class FrameAfterFrame {
 public:
  FrameAfterFrame(int fd, const orvtest::RecordingEvents& events, std::size_t before,
                  std::function<bool()> goOn)
      : thread_([this, fd, &events, before, goOn = std::move(goOn)] {
          while (!served_) {
            send(fd, TRUVOSetPercentMsg(static_cast<double>(sent_)));
            ++sent_;
            while (!served_ && events.calls().size() < before + sent_) {
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!goOn()) break;
          }
        }) {}
  // Once serving has ended: how many it sent.
  std::size_t join() {
    served_ = true;
    thread_.join();
    return sent_;
  }

 private:
  std::atomic<bool> served_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

// Once the solver has ended, the pipe is read for as long as frames come or wait in it (here far longer
// than the silence allowed), and given up only after a silence, while a grandchild still holds it open.
TEST_F(TRUVOExecutorPipeioLoggedTest, AfterTheSolverEndedOnlySilenceEndsServing) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  // Far beyond the few milliseconds between a frame's handling and the next one, even on a loaded machine.
  constexpr milliseconds kSilence(1000);
  const TRUVOExecutor::ServeLimits limits{.solverEnded = [] { return true; }, .silence = kSilence};
  {
    SCOPED_TRACE("frames keep coming");
    Pipes pipes;
    orvtest::RecordingEvents events;
    const auto start = Clock::now();
    FrameAfterFrame grandchild(pipes.request[1], events, 0,
                               [&] { return Clock::now() - start < 2 * kSilence; });
    TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, limits);
    const auto took = Clock::now() - start;
    const std::size_t sent = grandchild.join();
    EXPECT_EQ(events.calls().size(), sent);
    EXPECT_GE(took, 2 * kSilence);
    EXPECT_LT(took, std::chrono::seconds(30));  // the writer is still open
  }
  {
    SCOPED_TRACE("frames that wait for a slow listener");
    Pipes pipes;
    orvtest::RecordingEvents events;
    events.onCall = [&](const std::string&) { std::this_thread::sleep_for(kSilence + milliseconds(200)); };
    for (int i = 0; i < 2; ++i) send(pipes.request[1], TRUVOSetPercentMsg(i));
    TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, limits);
    EXPECT_EQ(events.calls().size(), 2u);
  }
  EXPECT_TRUE(logged().empty());
}

// After the solver's end, whatever waited in the pipe then is handled, however slow the listener; a
// process outside its group that goes on writing beyond it is read no longer than the bound.
TEST_F(TRUVOExecutorPipeioLoggedTest, AfterTheSolverEndedTheDrainHasATotalBound) {
  using std::chrono::milliseconds;
  // Longer than the bound, so that only the bound can end the drain of a writer that goes on.
  const TRUVOExecutor::ServeLimits limits{
      .solverEnded = [] { return true; }, .silence = milliseconds(1000), .drainLimit = milliseconds(300)};
  const std::string still =
      "The solver's messages still came 0.3 s after the solver had ended, from a process outside its "
      "group: reading stopped";
  struct Case {
    const char* name;
    int framesAtEnd;
    bool writerGoesOn;
    milliseconds perListenerCall;
  };
  for (const Case& c : {Case{"a writer that never stops", 5, true, milliseconds(0)},
                        Case{"what waited at the end, with a slow listener", 20, false, milliseconds(100)}}) {
    SCOPED_TRACE(c.name);
    orvtest::clearLoggedLines();
    Pipes pipes;
    orvtest::RecordingEvents events;
    events.onCall = [&](const std::string&) { std::this_thread::sleep_for(c.perListenerCall); };
    for (int i = 0; i < c.framesAtEnd; ++i) send(pipes.request[1], TRUVOSetPercentMsg(i));
    std::optional<FrameAfterFrame> writer;
    if (c.writerGoesOn) writer.emplace(pipes.request[1], events, c.framesAtEnd, [] { return true; });
    Watchdog watchdog(std::chrono::seconds(30));
    TRUVOExecutor::ServeLimits bounded = limits;
    bounded.stop = watchdog.stop();
    TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, bounded);
    if (writer) writer->join();
    EXPECT_FALSE(watchdog.fired());
    const auto calls = events.calls();
    ASSERT_GE(calls.size(), static_cast<std::size_t>(c.framesAtEnd));
    EXPECT_EQ(calls[c.framesAtEnd - 1], "setPercent " + std::to_string(c.framesAtEnd - 1));
    const auto logged = this->logged();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), still), c.writerGoesOn ? 1 : 0);
  }
}

// The listener answers the get-percent queries 1, 2, 3, ... in the order they arrive.
void numberReplies(orvtest::RecordingEvents& events) {
  events.percentAnswer = 0;
  events.onCall = [&events](const std::string&) { ++events.percentAnswer; };
}

void sendQueries(int fd, int count) {
  for (int i = 0; i < count; ++i) send(fd, TRUVOGetPercentMsg());
}

// Serves the solver that `solverSide` plays on a thread of its own, as the pipe thread of a run does:
// once serving has ended the solver's reply pipe ends, and when serving left its input unhandled, its
// further writes are taken off the pipe. `served` receives how serving ended. False when only the
// watchdog ended serving; a solver still blocked writing then sees its pipe end.
bool serveSolver(Pipes& pipes, orvtest::RecordingEvents& events, const std::function<void()>& solverSide,
                 std::chrono::seconds limit, TRUVOExecutor::ServeEnd* served = nullptr) {
  std::thread solver(solverSide);
  Watchdog watchdog(limit);
  const TRUVOExecutor::ServeLimits limits{.stop = watchdog.stop()};
  std::uint64_t unhandled = 0;
  const TRUVOExecutor::ServeEnd end =
      TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, limits, &unhandled);
  if (served) *served = end;
  ::close(pipes.reply[1]);
  pipes.reply[1] = -1;
  if (end != TRUVOExecutor::kServedToTheEnd) TRUVOExecutor::discardInput(pipes.request[0], limits, unhandled);
  ::close(pipes.request[0]);
  pipes.request[0] = -1;
  solver.join();
  return !watchdog.fired();
}

std::ptrdiff_t linesTellingOfUnreadReplies(const std::vector<std::string>& logged) {
  return std::count_if(logged.begin(), logged.end(),
                       [](const std::string& line) { return line.starts_with("The solver does not read"); });
}

// The get-percent replies a pipe of the reply pipe's size holds (8 header and 8 payload bytes each).
std::size_t repliesThePipeHolds(int fd) { return static_cast<std::size_t>(::fcntl(fd, F_GETPIPE_SZ)) / 16; }

// A solver that does not read its replies fills the reply pipe: reading its messages goes on all the
// same, with the replies that found no room waiting in their turn, and serving ends when it closes its
// end, with nothing but the pipe's end to end it.
TEST_F(TRUVOExecutorPipeioLoggedTest, ReadingNeverWaitsForAReplyToBeWritten) {
  Pipes pipes;
  // More replies than the pipe holds, fewer than it and the queue hold together.
  const std::size_t queries = repliesThePipeHolds(pipes.reply[1]) + ReplyQueue::kMaxWaiting / 2;
  orvtest::RecordingEvents events;
  numberReplies(events);
  TRUVOExecutor::ServeEnd end{};
  const bool served = serveSolver(
      pipes, events,
      [&] {
        sendQueries(pipes.request[1], static_cast<int>(queries));
        pipes.closeRequestWriter();
      },
      std::chrono::seconds(30), &end);
  EXPECT_TRUE(served) << "serving waited for the solver to read its replies";
  EXPECT_EQ(end, TRUVOExecutor::kServedToTheEnd);
  EXPECT_EQ(events.calls().size(), queries);
  EXPECT_EQ(linesTellingOfUnreadReplies(logged()), 0);
  // What the pipe took arrives in order, from the first reply on.
  const auto answers = replies(pipes.reply[0]);
  ASSERT_FALSE(answers.empty());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    ASSERT_EQ(dynamic_cast<const TRUVOGetPercentReplyMsg&>(*answers[i]).value1, static_cast<double>(i + 1));
  }
}

// A solver that sends more queries before it reads than the reply pipe and the queue hold replies for
// never gets a reply meant for another query: serving ends at the bound, with a line that says why, and
// the solver reads the replies to its first queries, in order and none left out, and then the end of its
// pipe. It sends so many that the bound is reached before it can read (its own pipe and the library's
// read buffer hold far fewer).
TEST_F(TRUVOExecutorPipeioLoggedTest, RepliesBeyondTheBoundEndServingAndNoneAnswersAnotherQuery) {
  constexpr int kQueries = 40000;
  Pipes pipes;
  orvtest::RecordingEvents events;
  numberReplies(events);
  std::vector<double> received;
  TRUVOExecutor::ServeEnd end{};
  const bool served = serveSolver(
      pipes, events,
      [&] {
        sendQueries(pipes.request[1], kQueries);
        for (;;) {
          std::unique_ptr<TRUVOMsg> reply;
          if (readMessage(pipes.reply[0], reply, {}) != 0) break;
          received.push_back(dynamic_cast<const TRUVOGetPercentReplyMsg&>(*reply).value1);
        }
        pipes.closeRequestWriter();
      },
      std::chrono::seconds(30), &end);
  EXPECT_TRUE(served) << "serving waited for the solver";
  EXPECT_EQ(end, TRUVOExecutor::kRepliesUnread);
  EXPECT_LT(events.calls().size(), static_cast<std::size_t>(kQueries));
  ASSERT_FALSE(received.empty());
  EXPECT_LT(received.size(), static_cast<std::size_t>(kQueries));
  for (std::size_t i = 0; i < received.size(); ++i) {
    ASSERT_EQ(received[i], static_cast<double>(i + 1)) << "reply " << i;
  }
  const auto logged = this->logged();
  EXPECT_EQ(linesTellingOfUnreadReplies(logged), 1);
  EXPECT_EQ(
      std::count(logged.begin(), logged.end(),
                 "The solver does not read its replies: more than 1024 are waiting; no further messages "
                 "are read and the run fails"),
      1);
}

}  // namespace
}  // namespace ORVELKASTOSolver
