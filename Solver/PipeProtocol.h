// The framed message protocol spoken with the solver program over two anonymous pipes: message
// numbers, frame layout, value encoding, the message classes and their factory, and the blocking frame
// reader and writer. Frames are read from a `PipeSource` and written to a `PipeSink`, so the encoding
// works over any byte stream; `FdPipeSource` and `FdPipeSink` are the pipe descriptors' forms.
//
// Frame: int32 message number, uint32 payload length, payload; all little-endian, nothing between
// frames. Values: bool 1 byte; int, long and enumerations 4 bytes signed; double 8 bytes IEEE-754;
// text a uint32 count of UTF-16 units and then the units, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace ORVELKASTOSolver {

// Message numbers. The solver sends the queries and notifications; the library answers each query with
// the query's number plus one.
enum TRUVOMsgNumber : std::int32_t {
  kMsgCheckCancel = 0,
  kMsgCheckCancelReply = 1,
  kMsgSetTextTop = 2,
  kMsgSetRange = 3,
  kMsgSetPercent = 4,
  kMsgGetPercent = 5,
  kMsgGetPercentReply = 6,
  kMsgGetRangeMin = 7,
  kMsgGetRangeMinReply = 8,
  kMsgGetRangeMax = 9,
  kMsgGetRangeMaxReply = 10,
  kMsgSetTitle = 11,
  kMsgPassThruXmlError = 12,
  kMsgWarning = 13,
  kMsgLog = 14,
  kMsgMeshingStats = 15,
  kMsgPassThruWarning = 16,
  kMsgPassThruInfo = 17,
  kMsgHandshake = 18,
  kMsgHandshakeReply = 19,
  kMsgRuntimeEstimation = 20,
  kMsgIntermediateResultsReady = 21,
  kMsgUnachievableMassTarget = 22,
  kMsgUnachievableMassTargetEx = 23,
};
inline constexpr int kMsgCount = 24;

// Frame header size and the largest payload taken as sane; a longer frame means a broken stream.
inline constexpr std::size_t kFrameHeaderSize = 8;
inline constexpr std::uint32_t kMaxPayloadLength = 16u * 1024u * 1024u;

// Results of the read and write operations.
enum PipeResult : int {
  kPipeOk = 0,
  kPipeFailed = -1,          // the pipe failed or ended before the frame was complete
  kPipeUnknownMessage = -2,  // unknown message number (the frame was consumed)
  kPipeWrongMessage = -3,    // the frame's number differs from the supplied message's
  kPipeShortPayload = -4,    // the payload is shorter than the message's values
  kPipeStopped = -5,         // the stop predicate asked to stop
  kPipeClosed = -6,          // the pipe was closed before any byte of a field arrived
  kPipeBrokenStream = -7,    // a payload length beyond kMaxPayloadLength: no frame boundary can be trusted
};

// The little-endian form of a 32-bit field, in which every frame field and value of the wire is coded.
inline void encodeUint32(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value >> 16);
  out[3] = static_cast<unsigned char>(value >> 24);
}
inline std::uint32_t decodeUint32(const unsigned char* in) {
  return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
         std::uint32_t{in[3]} << 24;
}

// The first value of "meshing-stats": 0 is the base mesh, any other value the solver mesh.
enum MeshingStatsType : std::int32_t { kBaseMesh = 0, kSolverMesh = 1 };

// A growable byte buffer that a message serializes into.
class MessageWriter {
 public:
  // Appends raw bytes: 0, or -1 when the buffer cannot grow.
  int appendBytes(const void* data, std::size_t n);
  // Appends the UTF-16 count and units of `text`; a wide character that is no code point goes as U+FFFD.
  int appendText(const std::wstring& text);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Received payload bytes with a read position.
class MessageReader {
 public:
  MessageReader(const void* data, std::size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  // Copies n bytes and advances: 0, or -4 (target unchanged) when fewer than n remain.
  int readBytes(void* target, std::size_t n);
  // Reads a count and that many UTF-16 units: 0, or -4 when the payload is short (the text then holds
  // the units that arrived). Unpaired surrogates become U+FFFD.
  int readText(std::wstring& text);
  std::size_t remaining() const { return size_ - position_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// UTF-16 (wire form) from wide text and back; invalid units or characters become U+FFFD.
std::u16string toUtf16(const std::wstring& text);
std::wstring fromUtf16(const std::u16string& text);

// The base of every message: its number and the two codec operations.
class TRUVOMsg {
 public:
  explicit TRUVOMsg(std::int32_t number) : number_(number) {}
  virtual ~TRUVOMsg() = default;
  // Appends the payload: 0, or a negative code.
  virtual int serialize(MessageWriter& writer) const = 0;
  // Reads the payload's values in order: 0, or the first negative code.
  virtual int deserialize(MessageReader& reader) = 0;
  std::int32_t number() const { return number_; }

 private:
  std::int32_t number_;
};

// An unused value slot of `TRUVOSimpleValueMsg`; it adds nothing to the payload. The reserved-looking
// name is the one the solver's side of the wire uses, kept on purpose.
struct _TRUVOSimpleValueDummy {};

// Encoding of one value type. "long" is 32 bits on the wire on every platform.
template <class T>
struct TRUVOValueCodec;

template <>
struct TRUVOValueCodec<_TRUVOSimpleValueDummy> {
  static int write(MessageWriter&, const _TRUVOSimpleValueDummy&) { return 0; }
  static int read(MessageReader&, _TRUVOSimpleValueDummy&) { return 0; }
};
template <>
struct TRUVOValueCodec<bool> {
  static int write(MessageWriter& w, const bool& v) {
    const unsigned char byte = v ? 1 : 0;
    return w.appendBytes(&byte, 1);
  }
  static int read(MessageReader& r, bool& v) {
    unsigned char byte = 0;
    const int rc = r.readBytes(&byte, 1);
    if (rc == 0) v = byte != 0;
    return rc;
  }
};
// int, long and the enumeration: 4 bytes, signed, little-endian.
template <class T>
requires(std::is_same_v<T, int> || std::is_same_v<T, long> ||
         std::is_same_v<T, MeshingStatsType>) struct TRUVOValueCodec<T> {
  static int write(MessageWriter& w, const T& v) {
    unsigned char bytes[4];
    encodeUint32(bytes, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
    return w.appendBytes(bytes, 4);
  }
  static int read(MessageReader& r, T& v) {
    unsigned char bytes[4];
    const int rc = r.readBytes(bytes, 4);
    if (rc == 0) v = static_cast<T>(static_cast<std::int32_t>(decodeUint32(bytes)));
    return rc;
  }
};
template <>
struct TRUVOValueCodec<double> {
  static int write(MessageWriter& w, const double& v);
  static int read(MessageReader& r, double& v);
};
template <>
struct TRUVOValueCodec<std::wstring> {
  static int write(MessageWriter& w, const std::wstring& v) { return w.appendText(v); }
  static int read(MessageReader& r, std::wstring& v) { return r.readText(v); }
};

// Message N with up to three values, encoded in slot order.
template <int N, class T1 = _TRUVOSimpleValueDummy, class T2 = _TRUVOSimpleValueDummy,
          class T3 = _TRUVOSimpleValueDummy>
class TRUVOSimpleValueMsg : public TRUVOMsg {
 public:
  static constexpr int kNumber = N;
  TRUVOSimpleValueMsg() : TRUVOMsg(N) {}
  explicit TRUVOSimpleValueMsg(T1 v1, T2 v2 = T2{}, T3 v3 = T3{})
      : TRUVOMsg(N), value1(std::move(v1)), value2(std::move(v2)), value3(std::move(v3)) {}

  int serialize(MessageWriter& w) const override {
    int rc = TRUVOValueCodec<T1>::write(w, value1);
    if (rc == 0) rc = TRUVOValueCodec<T2>::write(w, value2);
    if (rc == 0) rc = TRUVOValueCodec<T3>::write(w, value3);
    return rc;
  }
  int deserialize(MessageReader& r) override {
    int rc = TRUVOValueCodec<T1>::read(r, value1);
    if (rc == 0) rc = TRUVOValueCodec<T2>::read(r, value2);
    if (rc == 0) rc = TRUVOValueCodec<T3>::read(r, value3);
    return rc;
  }

  T1 value1{};
  T2 value2{};
  T3 value3{};
};

// Message N without payload.
template <int N>
class TRUVOTrivialMsg : public TRUVOMsg {
 public:
  static constexpr int kNumber = N;
  TRUVOTrivialMsg() : TRUVOMsg(N) {}
  int serialize(MessageWriter&) const override { return 0; }
  int deserialize(MessageReader&) override { return 0; }
};

// The message classes by number.
using TRUVOCheckCancelMsg = TRUVOTrivialMsg<kMsgCheckCancel>;
using TRUVOCheckCancelReplyMsg = TRUVOSimpleValueMsg<kMsgCheckCancelReply, bool>;
using TRUVOSetTextTopMsg = TRUVOSimpleValueMsg<kMsgSetTextTop, std::wstring>;
using TRUVOSetRangeMsg = TRUVOSimpleValueMsg<kMsgSetRange, double, double>;
using TRUVOSetPercentMsg = TRUVOSimpleValueMsg<kMsgSetPercent, double>;
using TRUVOGetPercentMsg = TRUVOTrivialMsg<kMsgGetPercent>;
using TRUVOGetPercentReplyMsg = TRUVOSimpleValueMsg<kMsgGetPercentReply, double>;
using TRUVOGetRangeMinMsg = TRUVOTrivialMsg<kMsgGetRangeMin>;
using TRUVOGetRangeMinReplyMsg = TRUVOSimpleValueMsg<kMsgGetRangeMinReply, double>;
using TRUVOGetRangeMaxMsg = TRUVOTrivialMsg<kMsgGetRangeMax>;
using TRUVOGetRangeMaxReplyMsg = TRUVOSimpleValueMsg<kMsgGetRangeMaxReply, double>;
using TRUVOSetTitleMsg = TRUVOSimpleValueMsg<kMsgSetTitle, std::wstring>;
using TRUVOPassThruXmlErrorMsg = TRUVOSimpleValueMsg<kMsgPassThruXmlError, std::wstring>;
using TRUVOWarningMsg = TRUVOSimpleValueMsg<kMsgWarning, long>;
using TRUVOLogMsg = TRUVOSimpleValueMsg<kMsgLog, std::wstring, long>;
using TRUVOMeshingStatsMsg = TRUVOSimpleValueMsg<kMsgMeshingStats, MeshingStatsType, long, long>;
using TRUVOPassThruWarningMsg = TRUVOSimpleValueMsg<kMsgPassThruWarning, std::wstring>;
using TRUVOPassThruInfoMsg = TRUVOSimpleValueMsg<kMsgPassThruInfo, std::wstring>;
using TRUVOHandshakeMsg = TRUVOSimpleValueMsg<kMsgHandshake, int, long, std::wstring>;
using TRUVOHandshakeReplyMsg = TRUVOSimpleValueMsg<kMsgHandshakeReply, long>;
using TRUVORuntimeEstimationMsg = TRUVOSimpleValueMsg<kMsgRuntimeEstimation, double, double>;
using TRUVOIntermediateResultsReadyMsg = TRUVOSimpleValueMsg<kMsgIntermediateResultsReady, int>;
using TRUVOUnachievableMassTargetMsg = TRUVOSimpleValueMsg<kMsgUnachievableMassTarget, double>;
using TRUVOUnachievableMassTargetExMsg = TRUVOSimpleValueMsg<kMsgUnachievableMassTargetEx, double, double>;

// A new message of the class for `number` (0 to 23) with zeroed values; null for any other number.
std::unique_ptr<TRUVOMsg> createMessage(int number);

// Returns true when a blocking read should give up.
using StopPredicate = std::function<bool()>;

// Where frames are read from. Poll events use the POSIX bits (POLLIN, POLLHUP, ...).
class PipeSource {
 public:
  virtual ~PipeSource() = default;
  // Waits up to timeoutMs for input: >0 with the events in `events`, 0 on time-out, -1 on failure.
  virtual int poll(int timeoutMs, short& events) = 0;
  // Reads at most n bytes: the count, 0 at the end of the stream, -1 on failure.
  virtual long read(void* buffer, std::size_t n) = 0;
  // Sleeps about `ms` milliseconds when nothing is available yet.
  virtual void pause(int ms) = 0;
};

// Where frames are written to.
class PipeSink {
 public:
  virtual ~PipeSink() = default;
  // Writes all n bytes: 0, or -1 when the stream failed (a closed reader included).
  virtual int writeAll(const void* data, std::size_t n) = 0;
};

// The fields of a frame header, from its first kFrameHeaderSize bytes.
struct FrameHeader {
  std::int32_t number;
  std::uint32_t length;
};
FrameHeader parseFrameHeader(const unsigned char* bytes);
// Decodes the payload of a frame with `number` as readMessage does once it has read the frame: an empty
// `slot` receives a new message on success, a filled one is decoded into. Returns 0, -2, -3 or -4; a
// failed frame leaves `slot` as it was.
int decodeFrame(std::int32_t number, const unsigned char* payload, std::size_t length,
                std::unique_ptr<TRUVOMsg>& slot);

// Reads exactly n bytes; 0, -1, -5 or -6. Polls every 10 ms and asks `stop` before every poll.
int readFully(PipeSource& source, void* buffer, std::size_t n, const StopPredicate& stop);
// Reads and decodes one frame. An empty `slot` receives a new message on success; a filled one is decoded
// into. Returns 0 or one of the negative PipeResult codes; a failed frame leaves `slot` as it was.
int readMessage(PipeSource& source, std::unique_ptr<TRUVOMsg>& slot, const StopPredicate& stop);
// Encodes and writes one frame: 0, or the first negative result.
int writeMessage(const TRUVOMsg& message, PipeSink& sink);

// The process-wide pipe lock: the pipe thread holds it over each frame it reads, and each write of the
// Locked forms holds it throughout.
std::mutex& pipeLock();

// The same over pipe descriptors, and the writes that hold the process-wide pipe lock for the whole
// single write. Any thread.
int readMessage(int fd, std::unique_ptr<TRUVOMsg>& slot, const StopPredicate& stop);
int writeMessage(const TRUVOMsg& message, int fd);
int writeMessageLocked(const TRUVOMsg& message, PipeSink& sink);

}  // namespace ORVELKASTOSolver
