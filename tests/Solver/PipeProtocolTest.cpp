// The pipe protocol's frames over an in-memory byte stream: exact wire bytes, round trips of every
// message kind, and the reader's answers to broken input.
#include "Solver/PipeProtocol.h"
#include "tests/Solver/PipeBytes.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ORVELKASTOSolver {
using orvtest::encode;
using orvtest::MemorySink;

namespace {

// Bytes in memory; at their end the stream reports a hang-up, as a pipe whose writer has gone.
class MemorySource : public PipeSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  // Ready at once whatever the timeout, so a read from memory never waits.
  int poll(int, short& events) override {
    events = position_ < bytes_.size() ? POLLIN : POLLHUP;
    return 1;
  }
  // Past the last byte n becomes 0 and the result is 0, the end-of-file answer of POSIX read. An
  // 8-byte header arrives as 3, 3 and 2 bytes.
  long read(void* buffer, std::size_t n) override {
    // A few bytes at a time, so that every field is assembled from several reads.
    n = std::min({n, bytes_.size() - position_, std::size_t{3}});
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<long>(n);
  }
  void pause(int) override {}
  // Bytes taken so far, which lets a test prove that the reader stopped exactly at the end of a
  // frame.
  std::size_t position() const { return position_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: where char is signed, a byte such as 0xfe would shift to a negative
  // index into digits.
  for (const unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string unhex(const std::string& text) {
  std::string out;
  // Comparing i + 1 with the size keeps empty text from underflowing and drops an odd last digit.
  // "feff" becomes the two bytes 0xfe and 0xff.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// One case: a message with values, its exact frame, and a check of the decoded copy.
struct FrameCase {
  const char* what;
  // A function instead of a finished message, because a unique_ptr cannot be copied out of the
  // initializer list that fills the vector.
  std::function<std::unique_ptr<TRUVOMsg>()> make;
  // Lowercase, as hex() writes it: four bytes of message number, four of payload length, then the
  // payload, all little-endian.
  const char* frameHex;
  std::function<void(const TRUVOMsg&)> check;
};

// A message of another type makes the reference cast throw std::bad_cast, so the test fails
// instead of reading foreign fields.
template <class M>
const M& as(const TRUVOMsg& m) {
  return dynamic_cast<const M&>(m);
}

const std::vector<FrameCase>& frameCases() {
  static const std::vector<FrameCase> cases = {
      {"check-cancel", [] { return std::make_unique<TRUVOCheckCancelMsg>(); }, "0000000000000000",
       [](const TRUVOMsg&) {}},
      {"check-cancel reply true", [] { return std::make_unique<TRUVOCheckCancelReplyMsg>(true); },
       "010000000100000001", [](const TRUVOMsg& m) { EXPECT_TRUE(as<TRUVOCheckCancelReplyMsg>(m).value1); }},
      {"set-text-top non-ASCII and a surrogate pair",
       [] { return std::make_unique<TRUVOSetTextTopMsg>(L"G\u00e9\U0001D11E"); },
       // count 4 units: 'G', U+00E9, D834 DD1E.
       "020000000c00000004000000470"
       "0e90034d81edd",
       [](const TRUVOMsg& m) { EXPECT_EQ(as<TRUVOSetTextTopMsg>(m).value1, L"G\u00e9\U0001D11E"); }},
      {"set-range", [] { return std::make_unique<TRUVOSetRangeMsg>(-0.5, 99.99); },
       "0300000010000000000000000000e0bf8fc2f5285cff5840",
       [](const TRUVOMsg& m) {
         // Exact comparison is right even for 99.99, which has no exact binary form: the eight
         // bytes of the double travel unchanged.
         EXPECT_EQ(as<TRUVOSetRangeMsg>(m).value1, -0.5);
         EXPECT_EQ(as<TRUVOSetRangeMsg>(m).value2, 99.99);
       }},
      {"get-percent reply", [] { return std::make_unique<TRUVOGetPercentReplyMsg>(55.0); },
       "06000000080000000000000000804b40",
       [](const TRUVOMsg& m) { EXPECT_EQ(as<TRUVOGetPercentReplyMsg>(m).value1, 55.0); }},
      {"warning negative code", [] { return std::make_unique<TRUVOWarningMsg>(-2L); },
       "0d00000004000000feffffff", [](const TRUVOMsg& m) { EXPECT_EQ(as<TRUVOWarningMsg>(m).value1, -2L); }},
      {"log: text then code", [] { return std::make_unique<TRUVOLogMsg>(L"ab", 7L); },
       "0e0000000c0000000200000061006200"
       "07000000",
       [](const TRUVOMsg& m) {
         // Payload of 12 bytes: a count of 2 units, two 2-byte units, then the 4-byte code. The
         // count is in units, not bytes.
         EXPECT_EQ(as<TRUVOLogMsg>(m).value1, L"ab");
         EXPECT_EQ(as<TRUVOLogMsg>(m).value2, 7L);
       }},
      {"meshing-stats", [] { return std::make_unique<TRUVOMeshingStatsMsg>(kSolverMesh, 1000L, 4000L); },
       "0f0000000c00000001000000e8030000a00f0000",
       [](const TRUVOMsg& m) {
         EXPECT_EQ(as<TRUVOMeshingStatsMsg>(m).value1, kSolverMesh);
         EXPECT_EQ(as<TRUVOMeshingStatsMsg>(m).value3, 4000L);
       }},
      {"handshake", [] { return std::make_unique<TRUVOHandshakeMsg>(3, 7L, std::wstring(L"x")); },
       "120000000e000000030000000700000001000000"
       "7800",
       [](const TRUVOMsg& m) {
         // The length 0x0e is 14: two 4-byte numbers, a 4-byte count and one 2-byte unit.
         EXPECT_EQ(as<TRUVOHandshakeMsg>(m).value1, 3);
         EXPECT_EQ(as<TRUVOHandshakeMsg>(m).value2, 7L);
         EXPECT_EQ(as<TRUVOHandshakeMsg>(m).value3, L"x");
       }},
      {"handshake reply keeps 32 bits",
       [] { return std::make_unique<TRUVOHandshakeReplyMsg>(0x1'2345'6789L); }, "130000000400000089674523",
       [](const TRUVOMsg& m) { EXPECT_EQ(as<TRUVOHandshakeReplyMsg>(m).value1, 0x23456789L); }},
      {"empty text", [] { return std::make_unique<TRUVOPassThruInfoMsg>(std::wstring()); },
       "110000000400000000000000",
       [](const TRUVOMsg& m) { EXPECT_EQ(as<TRUVOPassThruInfoMsg>(m).value1, L""); }},
      {"unachievable-mass-target-ex order",
       [] { return std::make_unique<TRUVOUnachievableMassTargetExMsg>(0.25, 0.5); },
       "1700000010000000000000000000d03f000000000000e03f",
       [](const TRUVOMsg& m) {
         // The two values differ so that swapping them on either side would show; 0.25 goes first,
         // ending in d03f on the wire.
         EXPECT_EQ(as<TRUVOUnachievableMassTargetExMsg>(m).value1, 0.25);
         EXPECT_EQ(as<TRUVOUnachievableMassTargetExMsg>(m).value2, 0.5);
       }},
  };
  return cases;
}

// Comparing the bytes as well as the decoded copy matters: an error made alike in writing and
// reading would survive the round trip alone.
TEST(PipeProtocolTest, FramesHaveTheWireBytesAndRoundTrip) {
  for (const FrameCase& c : frameCases()) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<TRUVOMsg> message = c.make();
    const std::string frame = encode(*message);
    EXPECT_EQ(hex(frame), c.frameHex);

    MemorySource source(frame);
    std::unique_ptr<TRUVOMsg> decoded;
    // The slot starts empty, so the reader picks the message type from the number in the header. A
    // failure must end the test here, since the lines below dereference the result.
    ASSERT_EQ(readMessage(source, decoded, {}), 0);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->number(), message->number());
    // A byte left behind would be taken for the start of the next header, and one too many would
    // eat into it.
    EXPECT_EQ(source.position(), frame.size());
    c.check(*decoded);
  }
}

TEST(PipeProtocolTest, FactoryMakesEveryNumberAndNothingElse) {
  for (int number = 0; number < kMsgCount; ++number) {
    const auto message = createMessage(number);
    ASSERT_NE(message, nullptr) << number;
    EXPECT_EQ(message->number(), number);
    // Zeroed values round-trip through their own encoding.
    MessageWriter writer;
    EXPECT_EQ(message->serialize(writer), 0);
    MessageReader reader(writer.bytes().data(), writer.bytes().size());
    EXPECT_EQ(message->deserialize(reader), 0);
    // Nothing may remain: each type has to read back as many bytes as it wrote.
    EXPECT_EQ(reader.remaining(), 0u);
  }
  EXPECT_EQ(createMessage(-1), nullptr);
  // The highest number in use is 23, so 24 is the first one past the end.
  EXPECT_EQ(createMessage(24), nullptr);
}

// Broken or odd input: what the reader answers and where the stream stands afterwards.
TEST(PipeProtocolTest, ReaderAnswersBrokenInput) {
  struct Case {
    const char* what;
    std::string bytes;
    int expected;
  };
  // Set-range needs 16 payload bytes and gets 1; the text claiming 5 units has room for 1. The
  // length 0x01000001 is one byte over 16 MiB, and as no payload follows it, the answer
  // kPipeBrokenStream rather than kPipeFailed shows that the length is judged before any payload
  // is read.
  const std::vector<Case> cases = {
      {"short payload for set-range", unhex("030000000100000000"), kPipeShortPayload},
      {"text count beyond the payload",
       unhex("020000000600000005000000"
             "4100"),
       kPipeShortPayload},
      {"text count of four billion units",
       unhex("02000000"
             "06000000"
             "ffffffff"
             "4100"),
       kPipeShortPayload},
      {"header cut off", unhex("0200"), kPipeFailed},
      {"payload cut off", unhex("0300000010000000000000"), kPipeFailed},
      {"nothing at all", "", kPipeFailed},
      {"length beyond 16 MiB", unhex("0200000001000001"), kPipeBrokenStream},
      {"length 0xffffffff", unhex("02000000ffffffff"), kPipeBrokenStream},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(c.bytes);
    std::unique_ptr<TRUVOMsg> slot;
    EXPECT_EQ(readMessage(source, slot, {}), c.expected);
    // A failed read must not hand the caller a half-filled message.
    EXPECT_EQ(slot, nullptr);
  }
}

TEST(PipeProtocolTest, UnknownNumberIsConsumedWholeAndTheNextFrameReads) {
  // Number 0x18 is 24, which the factory does not make, with 12 payload bytes to skip before the
  // valid frame.
  const std::string bytes = unhex(
                                "18000000"
                                "0c000000"
                                "000000000000000000000000") +
                            encode(TRUVOSetPercentMsg(37.9));
  MemorySource source(bytes);
  std::unique_ptr<TRUVOMsg> slot;
  // Unlike a broken stream, this answer leaves the source usable: all 20 bytes are gone and the
  // next call starts on a header.
  EXPECT_EQ(readMessage(source, slot, {}), kPipeUnknownMessage);
  EXPECT_EQ(slot, nullptr);
  ASSERT_EQ(readMessage(source, slot, {}), 0);
  EXPECT_EQ(as<TRUVOSetPercentMsg>(*slot).value1, 37.9);
}

TEST(PipeProtocolTest, LeftoverPayloadBytesAreIgnored) {
  // A bool reply with 4 payload bytes: the first decides.
  MemorySource source(
      unhex("01000000"
            "04000000"
            "01000000"));
  std::unique_ptr<TRUVOMsg> slot;
  ASSERT_EQ(readMessage(source, slot, {}), 0);
  EXPECT_TRUE(as<TRUVOCheckCancelReplyMsg>(*slot).value1);
}

// A caller waiting for one particular reply puts that message in the slot, and the reader fills it
// only if the frame carries the same number.
TEST(PipeProtocolTest, SuppliedMessageMustMatchTheFrame) {
  const std::string frame = encode(TRUVOGetPercentReplyMsg(12.0));
  {
    MemorySource source(frame);
    std::unique_ptr<TRUVOMsg> slot = std::make_unique<TRUVOCheckCancelReplyMsg>();
    EXPECT_EQ(readMessage(source, slot, {}), kPipeWrongMessage);
    // The refused slot still holds the caller's own message, not a replacement of the type that
    // arrived.
    EXPECT_EQ(slot->number(), kMsgCheckCancelReply);
  }
  MemorySource source(frame);
  std::unique_ptr<TRUVOMsg> slot = std::make_unique<TRUVOGetPercentReplyMsg>();
  // Kept to show that the same object is filled in place, so pointers to the supplied message stay
  // valid after the read.
  TRUVOMsg* supplied = slot.get();
  ASSERT_EQ(readMessage(source, slot, {}), 0);
  EXPECT_EQ(slot.get(), supplied);
  EXPECT_EQ(as<TRUVOGetPercentReplyMsg>(*slot).value1, 12.0);
}

TEST(PipeProtocolTest, StopPredicateEndsAWaitingRead) {
  // A source that never has data: only the predicate can end the read.
  struct Silent : PipeSource {
    // Zero with no events is what poll returns on a timeout.
    int poll(int, short& events) override {
      events = 0;
      return 0;
    }
    long read(void*, std::size_t) override { return -1; }
    // Returns at once, so the test spends no time sleeping between attempts.
    void pause(int) override {}
  } silent;
  int asked = 0;
  std::unique_ptr<TRUVOMsg> slot;
  // The predicate answers false five times and true on the sixth, so the reader has to keep asking
  // while it waits instead of checking once at the start.
  EXPECT_EQ(readMessage(silent, slot, [&] { return ++asked > 5; }), kPipeStopped);
  EXPECT_GT(asked, 5);
}

TEST(PipeProtocolTest, WideTextsOutsideUnicodeTravelAsReplacement) {
  // Built by casts because C++ does not allow a surrogate or a value above U+10FFFF as a universal
  // character name in a literal. Each bad value becomes one U+FFFD.
  EXPECT_EQ(toUtf16(std::wstring(1, static_cast<wchar_t>(0xD800))), std::u16string(1, u'\uFFFD'));
  EXPECT_EQ(toUtf16(std::wstring(1, static_cast<wchar_t>(0x110000))), std::u16string(1, u'\uFFFD'));
  // A low surrogate with no high one before it and a high one at the very end are replaced singly,
  // and the letter between them survives.
  EXPECT_EQ(fromUtf16(std::u16string{0xDC00, u'a', 0xD800}), std::wstring(L"\uFFFDa\uFFFD"));
}

TEST(PipeProtocolTest, FailedWriteIsReported) {
  MemorySink sink;
  sink.fail = true;
  // The sink refuses the first write, and only the sign of the result is promised to callers here,
  // not a particular code.
  EXPECT_LT(writeMessage(TRUVOWarningMsg(1L), sink), 0);
}

}  // namespace
}  // namespace ORVELKASTOSolver
