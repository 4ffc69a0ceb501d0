// The buffered frame reader over scripted byte streams: however the bytes are cut into reads, it hands
// out the frames and results that the unbuffered reader gives for the same stream, takes everything
// that has arrived in one read, and loses nothing when it is stopped within a frame.
#include "Solver/FrameReader.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Solver/PipeProtocol.h"
#include "tests/Solver/PipeBytes.h"

namespace ORVELKASTOSolver {
using orvtest::encode;
using orvtest::frameHeader;

namespace {

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// A byte stream handed out in reads of the given sizes (the last one repeats), counting polls and
// reads. Bytes beyond `available` have not arrived yet (polls time out). At its end the stream reports
// a hang-up, or with `endInRead` stays readable and reads give 0, as a source whose end only a read shows.
class ScriptedSource : public PipeSource {
 public:
  ScriptedSource(std::string bytes, std::vector<std::size_t> pieces, bool endInRead = false)
      : bytes_(std::move(bytes)), pieces_(std::move(pieces)), endInRead_(endInRead) {
    available = bytes_.size();
  }

  int poll(int, short& events) override {
    ++polls;
    if (position_ < available) {
      events = POLLIN;
    } else if (available < bytes_.size()) {
      events = 0;
      return 0;
    } else {
      events = endInRead_ ? POLLIN : POLLHUP;
    }
    return 1;
  }
  long read(void* buffer, std::size_t n) override {
    const std::size_t piece = pieces_[std::min(reads, pieces_.size() - 1)];
    ++reads;
    n = std::min({n, available - position_, piece});
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<long>(n);
  }
  void pause(int) override {}

  std::size_t available = 0;
  std::size_t polls = 0;
  std::size_t reads = 0;

 private:
  std::string bytes_;
  std::vector<std::size_t> pieces_;
  bool endInRead_;
  std::size_t position_ = 0;
};

// One answer of a reader: its result, and the frame of the message it decoded (empty unless 0).
struct Step {
  int result;
  std::string frame;
  bool operator==(const Step&) const = default;
};

void PrintTo(const Step& step, std::ostream* out) {
  *out << "{" << step.result << ", " << step.frame.size() << " bytes}";
}

// Reads until the stream ends (-1, -6) or is stopped (-5).
template <class ReadOne>
std::vector<Step> stepsOf(ReadOne readOne) {
  std::vector<Step> steps;
  for (int i = 0; i < 1000; ++i) {
    std::unique_ptr<TRUVOMsg> message;
    const int rc = readOne(message);
    steps.push_back({rc, rc == 0 ? encode(*message) : std::string()});
    if (rc == kPipeFailed || rc == kPipeClosed || rc == kPipeStopped) break;
  }
  return steps;
}

std::vector<Step> bufferedSteps(const std::string& bytes, std::vector<std::size_t> pieces, bool endInRead) {
  ScriptedSource source(bytes, std::move(pieces), endInRead);
  FrameReader reader(source);
  return stepsOf([&](std::unique_ptr<TRUVOMsg>& slot) { return reader.read(slot, {}); });
}

std::vector<Step> unbufferedSteps(const std::string& bytes, bool endInRead) {
  ScriptedSource source(bytes, {kAll}, endInRead);
  return stepsOf([&](std::unique_ptr<TRUVOMsg>& slot) { return readMessage(source, slot, {}); });
}

// Frames of every shape: with and without payload, a text, an unknown number, a short payload.
struct Mixed {
  std::string bytes;
  std::vector<Step> steps;
};

Mixed mixedStream() {
  const std::string handshake = encode(TRUVOHandshakeMsg(3, 7L, L"G\u00e9\U0001D11E"));
  const std::string query = encode(TRUVOGetPercentMsg());
  const std::string range = encode(TRUVOSetRangeMsg(-0.5, 99.99));
  const std::string unknown = frameHeader(24, 12) + std::string(12, '\x7f');
  const std::string shortRange = frameHeader(kMsgSetRange, 1) + std::string(1, '\0');
  const std::string log = encode(TRUVOLogMsg(L"line", 9L));
  return {handshake + query + range + unknown + shortRange + log,
          {{0, handshake},
           {0, query},
           {0, range},
           {kPipeUnknownMessage, ""},
           {kPipeShortPayload, ""},
           {0, log},
           {kPipeFailed, ""}}};
}

TEST(FrameReaderTest, FramesCutAtAnyByteReadAsWhenWhole) {
  const Mixed mixed = mixedStream();
  ASSERT_EQ(unbufferedSteps(mixed.bytes, false), mixed.steps);
  for (std::size_t cut = 1; cut < mixed.bytes.size(); ++cut) {
    SCOPED_TRACE("first read " + std::to_string(cut) + " bytes");
    EXPECT_EQ(bufferedSteps(mixed.bytes, {cut, kAll}, false), mixed.steps);
  }
  for (const std::size_t piece : {1, 2, 3, 5, 7, 8, 9, 13, 4096}) {
    SCOPED_TRACE("reads of " + std::to_string(piece) + " bytes");
    EXPECT_EQ(bufferedSteps(mixed.bytes, {piece}, false), mixed.steps);
  }
}

TEST(FrameReaderTest, OneWakeUpTakesEveryFrameThatHasArrived) {
  const Mixed mixed = mixedStream();
  ScriptedSource source(mixed.bytes + encode(TRUVOCheckCancelMsg()), {kAll});
  source.available = mixed.bytes.size();
  FrameReader reader(source);
  short events = 0;
  ASSERT_EQ(reader.wait(100, events), 1);
  for (std::size_t i = 0; i + 1 < mixed.steps.size(); ++i) {
    std::unique_ptr<TRUVOMsg> message;
    EXPECT_EQ(reader.read(message, {}), mixed.steps[i].result) << i;
  }
  EXPECT_EQ(source.polls, 1u);
  EXPECT_EQ(source.reads, 1u);
  EXPECT_EQ(reader.buffered(), 0u);
  EXPECT_FALSE(reader.frameReady());

  // With everything taken, the next read waits in poll again, where the stop predicate is asked; a read
  // there could block for good.
  int asked = 0;
  std::unique_ptr<TRUVOMsg> message;
  EXPECT_EQ(reader.read(message, [&] { return ++asked > 2; }), kPipeStopped);
  EXPECT_GT(source.polls, 1u);
  EXPECT_EQ(source.reads, 1u);
}

// The edges of the stream: its end within or between frames, and the payload bound. The unbuffered
// reader gives the same answers.
TEST(FrameReaderTest, StreamEdgesGiveTheUnbufferedReadersResults) {
  const std::string query = encode(TRUVOGetPercentMsg());
  const std::string warning = encode(TRUVOWarningMsg(12L));
  const std::string range = encode(TRUVOSetRangeMsg(1.0, 2.0));
  // The largest payload allowed: a warning code followed by bytes that are ignored.
  const std::string largest = frameHeader(kMsgWarning, kMaxPayloadLength) +
                              encode(TRUVOWarningMsg(-7L)).substr(kFrameHeaderSize) +
                              std::string(kMaxPayloadLength - 4, '\x55');
  struct Case {
    const char* what;
    std::string bytes;
    bool endInRead;
    std::vector<Step> expected;
    std::vector<std::size_t> readSizes = {3, 65536, kAll};
  };
  const std::vector<Case> cases = {
      {"a frame cut within its payload after whole frames",
       query + warning + range.substr(0, 13),
       false,
       {{0, query}, {0, warning}, {kPipeFailed, ""}}},
      {"a header cut after whole frames",
       query + warning + range.substr(0, 6),
       true,
       {{0, query}, {0, warning}, {kPipeFailed, ""}}},
      {"the end after a frame's number", query + range.substr(0, 4), true, {{0, query}, {kPipeClosed, ""}}},
      {"the end after a header whose payload never came",
       query + range.substr(0, 8),
       true,
       {{0, query}, {kPipeClosed, ""}}},
      {"the end between frames", query + warning, true, {{0, query}, {0, warning}, {kPipeClosed, ""}}},
      {"a frame at the payload bound, then a small one",
       query + largest + warning,
       false,
       {{0, query}, {0, encode(TRUVOWarningMsg(-7L))}, {0, warning}, {kPipeFailed, ""}},
       {65536, kAll}},
      {"a frame one byte beyond the bound; what follows is read as the next header",
       query + frameHeader(kMsgSetTextTop, kMaxPayloadLength + 1) + warning,
       false,
       {{0, query}, {kPipeBrokenStream, ""}, {0, warning}, {kPipeFailed, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unbufferedSteps(c.bytes, c.endInRead), c.expected);
    for (const std::size_t piece : c.readSizes) {
      SCOPED_TRACE("reads of up to " + std::to_string(piece) + " bytes");
      EXPECT_EQ(bufferedSteps(c.bytes, {piece}, c.endInRead), c.expected);
    }
  }
}

// The bytes of a frame that the stream ended within stay counted, so that the caller can tell what was
// lost; a stream that ended between frames leaves none.
TEST(FrameReaderTest, AFrameCutOffByTheEndStaysCountedAsBuffered) {
  const std::string query = encode(TRUVOGetPercentMsg());
  const std::string range = encode(TRUVOSetRangeMsg(1.0, 2.0));
  struct Case {
    const char* what;
    std::size_t cutAt;  // bytes of the range frame that arrive
    int result;         // when a read shows the end; a hang-up that the poll shows gives -1
  };
  for (const Case& c : {Case{"within the payload", 13, kPipeFailed}, Case{"after the number", 4, kPipeClosed},
                        Case{"between frames", 0, kPipeClosed}}) {
    SCOPED_TRACE(c.what);
    for (const bool endInRead : {false, true}) {
      SCOPED_TRACE(endInRead ? "end seen by a read" : "end seen by the poll");
      ScriptedSource source(query + range.substr(0, c.cutAt), {5}, endInRead);
      FrameReader reader(source);
      std::unique_ptr<TRUVOMsg> slot;
      ASSERT_EQ(reader.read(slot, {}), 0);
      const int result = reader.read(slot, {});
      EXPECT_EQ(result, endInRead ? c.result : kPipeFailed);
      EXPECT_EQ(reader.buffered(), c.cutAt);
      EXPECT_FALSE(reader.frameReady());
    }
  }
}

TEST(FrameReaderTest, BrokenHeaderLeavesWhatFollowsItBuffered) {
  ScriptedSource source(frameHeader(kMsgSetTextTop, 0xFFFFFFFFu) + std::string(100, 'z'), {kAll});
  FrameReader reader(source);
  std::unique_ptr<TRUVOMsg> slot;
  EXPECT_EQ(reader.read(slot, {}), kPipeBrokenStream);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(reader.buffered(), 100u);
}

TEST(FrameReaderTest, StopWithinAFrameKeepsItsBytesForTheNextRead) {
  const std::string range = encode(TRUVOSetRangeMsg(-0.5, 99.99));
  ScriptedSource source(range, {kAll});
  source.available = 11;  // the header and 3 payload bytes have arrived
  FrameReader reader(source);
  int asked = 0;
  std::unique_ptr<TRUVOMsg> slot;
  EXPECT_EQ(reader.read(slot, [&] { return ++asked > 3; }), kPipeStopped);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(reader.buffered(), 11u);
  EXPECT_FALSE(reader.frameReady());

  source.available = range.size();
  ASSERT_EQ(reader.read(slot, {}), 0);
  EXPECT_EQ(encode(*slot), range);
  EXPECT_EQ(reader.buffered(), 0u);
}

TEST(FrameReaderTest, SuppliedMessageMustMatchTheFrameWhichIsTakenEitherWay) {
  const std::string reply = encode(TRUVOGetPercentReplyMsg(12.0));
  ScriptedSource source(reply + reply, {kAll});
  FrameReader reader(source);
  std::unique_ptr<TRUVOMsg> slot = std::make_unique<TRUVOCheckCancelReplyMsg>();
  EXPECT_EQ(reader.read(slot, {}), kPipeWrongMessage);
  EXPECT_EQ(slot->number(), kMsgCheckCancelReply);
  slot = std::make_unique<TRUVOGetPercentReplyMsg>();
  const TRUVOMsg* supplied = slot.get();
  ASSERT_EQ(reader.read(slot, {}), 0);
  EXPECT_EQ(slot.get(), supplied);
  EXPECT_EQ(static_cast<const TRUVOGetPercentReplyMsg&>(*slot).value1, 12.0);
}

}  // namespace
}  // namespace ORVELKASTOSolver
