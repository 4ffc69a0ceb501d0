// Encoding, the message factory and the frame reader and writer of the solver pipe protocol.
#include "Solver/PipeProtocol.h"

#include <poll.h>

#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "Solver/FdPipe.h"

namespace ORVELKASTOSolver {

namespace {

// U+FFFD lies below 0x10000, so it fits one UTF-16 unit as well as one wide character, and both
// conversions can use it.
constexpr wchar_t kReplacement = 0xFFFD;

// Gives every message class a creator of the same signature, so that createMessage can keep them
// as plain function pointers in one table.
template <class M>
std::unique_ptr<TRUVOMsg> make() {
  return std::make_unique<M>();
}

}  // namespace

// A failed append leaves the earlier bytes in place, and the exception becomes a code that
// serialize can hand on.
int MessageWriter::appendBytes(const void* data, std::size_t n) {
  try {
    bytes_.append(static_cast<const char*>(data), n);
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

// The count is in UTF-16 units, neither characters nor bytes: "A" followed by U+1F600 gives count
// 3 and 6 bytes. The count goes in before the units, so after a failure the buffer may end in a
// count without its text; use the bytes only when every append returned 0.
int MessageWriter::appendText(const std::wstring& text) {
  const std::u16string units = toUtf16(text);
  if (units.size() > UINT32_MAX) return -1;
  unsigned char count[4];
  encodeUint32(count, static_cast<std::uint32_t>(units.size()));
  if (appendBytes(count, 4) != 0) return -1;
  std::string bytes;
  try {
    bytes.resize(units.size() * 2);
  } catch (const std::exception&) {
    return -1;
  }
  // Splitting by shifts puts the low byte first whatever the host's byte order: 0x20AC goes out as
  // AC 20.
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return appendBytes(bytes.data(), bytes.size());
}

int MessageReader::readBytes(void* target, std::size_t n) {
  // Comparing with what remains, rather than adding n to the position, cannot overflow. It also
  // keeps position_ from passing size_, on which remaining() relies.
  if (n > remaining()) return kPipeShortPayload;
  // An empty payload may come with a null data pointer, which memcpy must not be given even for 0
  // bytes.
  if (n != 0) std::memcpy(target, data_ + position_, n);
  position_ += n;
  return 0;
}

int MessageReader::readText(std::wstring& text) {
  unsigned char countBytes[4];
  if (const int rc = readBytes(countBytes, 4); rc != 0) return rc;
  const std::uint64_t count = decodeUint32(countBytes);
  // Whole units only: with count 5 and 7 bytes left, 3 units are read, one byte stays unread and
  // the result is kPipeShortPayload.
  const std::uint64_t available = remaining() / 2;
  std::u16string units(static_cast<std::size_t>(count <= available ? count : available), u'\0');
  for (auto& unit : units) {
    unit = static_cast<char16_t>(data_[position_] | data_[position_ + 1] << 8);
    position_ += 2;
  }
  text = fromUtf16(units);
  // A short text keeps what arrived; padding it to the count would let a hostile frame ask for gigabytes.
  return count > available ? kPipeShortPayload : 0;
}

std::u16string toUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (const wchar_t wc : text) {
    // As an unsigned value, a negative wide character becomes a huge one and ends in the last
    // branch as U+FFFD.
    const auto c = static_cast<std::uint32_t>(wc);
    if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back(static_cast<char16_t>(kReplacement));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else if (c <= 0x10FFFF) {
      // U+1F600 gives v = 0xF600; its upper ten bits 0x3D make D83D and its lower ten bits 0x200
      // make DE00.
      const std::uint32_t v = c - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(kReplacement));
    }
  }
  return out;
}

std::wstring fromUtf16(const std::u16string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t u = text[i];
    // Only a high half directly followed by a low half is joined: D83D DE00 gives 0x10000 + 0xF400
    // + 0x200 = U+1F600. For a lone half the next unit is still looked at by itself, so D83D 0041
    // becomes U+FFFD and "A".
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(kReplacement);
    } else {
      out.push_back(static_cast<wchar_t>(u));
    }
  }
  return out;
}

int TRUVOValueCodec<double>::write(MessageWriter& w, const double& v) {
  unsigned char bytes[8];
  // The low 32 bits go first, which makes the whole value little-endian: 1.0 is sent as six zero
  // bytes, then F0 3F.
  const auto bits = std::bit_cast<std::uint64_t>(v);
  encodeUint32(bytes, static_cast<std::uint32_t>(bits));
  encodeUint32(bytes + 4, static_cast<std::uint32_t>(bits >> 32));
  return w.appendBytes(bytes, 8);
}

int TRUVOValueCodec<double>::read(MessageReader& r, double& v) {
  unsigned char bytes[8];
  const int rc = r.readBytes(bytes, 8);
  if (rc == 0)
    v = std::bit_cast<double>(std::uint64_t{decodeUint32(bytes)} | std::uint64_t{decodeUint32(bytes + 4)}
                                                                       << 32);
  return rc;
}

std::unique_ptr<TRUVOMsg> createMessage(int number) {
  using Factory = std::unique_ptr<TRUVOMsg> (*)();
  // The message number is the index, so the order must follow TRUVOMsgNumber. A new number needs
  // its entry here and a larger kMsgCount; a missing entry would still compile and leave a null
  // pointer to be called.
  static constexpr Factory kFactories[kMsgCount] = {
      make<TRUVOCheckCancelMsg>,
      make<TRUVOCheckCancelReplyMsg>,
      make<TRUVOSetTextTopMsg>,
      make<TRUVOSetRangeMsg>,
      make<TRUVOSetPercentMsg>,
      make<TRUVOGetPercentMsg>,
      make<TRUVOGetPercentReplyMsg>,
      make<TRUVOGetRangeMinMsg>,
      make<TRUVOGetRangeMinReplyMsg>,
      make<TRUVOGetRangeMaxMsg>,
      make<TRUVOGetRangeMaxReplyMsg>,
      make<TRUVOSetTitleMsg>,
      make<TRUVOPassThruXmlErrorMsg>,
      make<TRUVOWarningMsg>,
      make<TRUVOLogMsg>,
      make<TRUVOMeshingStatsMsg>,
      make<TRUVOPassThruWarningMsg>,
      make<TRUVOPassThruInfoMsg>,
      make<TRUVOHandshakeMsg>,
      make<TRUVOHandshakeReplyMsg>,
      make<TRUVORuntimeEstimationMsg>,
      make<TRUVOIntermediateResultsReadyMsg>,
      make<TRUVOUnachievableMassTargetMsg>,
      make<TRUVOUnachievableMassTargetExMsg>,
  };
  if (number < 0 || number >= kMsgCount) return nullptr;
  return kFactories[number]();
}

int readFully(PipeSource& source, void* buffer, std::size_t n, const StopPredicate& stop) {
  if (n == 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  // Tells the end of the stream from a failed read, since both leave the loop with got < n.
  bool hungUp = false;
  while (got < n) {
    if (stop && stop()) return kPipeStopped;
    short events = 0;
    // The short wait bounds how long a stop request goes unnoticed while the pipe is silent.
    const int polled = source.poll(10, events);
    if (polled > 0) {
      if ((events & POLLIN) == 0) return kPipeFailed;
      const long count = source.read(out + got, n - got);
      if (count > 0) {
        // A pipe may deliver less than asked for, so 8 bytes can arrive as 3 and then 5.
        got += static_cast<std::size_t>(count);
        continue;
      }
      // A readable pipe that gives no byte has reached its end: every writer has closed it.
      if (count == 0) hungUp = true;
      break;
    }
    if (polled < 0) break;
    if (stop && stop()) return kPipeStopped;
    source.pause(1);
  }
  // An end after some bytes, say 3 of 8, is a torn field and counts as kPipeFailed.
  if (got == 0 && hungUp) return kPipeClosed;
  return got < n ? kPipeFailed : 0;
}

// The number keeps its bit pattern, so FF FF FF FF becomes -1, which createMessage refuses.
FrameHeader parseFrameHeader(const unsigned char* bytes) {
  return {static_cast<std::int32_t>(decodeUint32(bytes)), decodeUint32(bytes + 4)};
}

int decodeFrame(std::int32_t number, const unsigned char* payload, std::size_t length,
                std::unique_ptr<TRUVOMsg>& slot) {
  std::unique_ptr<TRUVOMsg> created;
  TRUVOMsg* message = slot.get();
  if (message == nullptr) {
    created = createMessage(number);
    if (!created) return kPipeUnknownMessage;
    message = created.get();
  }
  // Can only differ for a message the caller supplied, as a created one carries the number it was
  // made from.
  if (message->number() != number) return kPipeWrongMessage;
  MessageReader reader(payload, length);
  if (const int rc = message->deserialize(reader); rc < 0) return rc;
  // Ownership moves only after decoding succeeded, so an empty slot stays empty on failure.
  if (created) slot = std::move(created);
  return 0;
}

int readMessage(PipeSource& source, std::unique_ptr<TRUVOMsg>& slot, const StopPredicate& stop) {
  unsigned char header[kFrameHeaderSize];
  // Each readFully call counts its own bytes, so kPipeClosed can also come from the length or the
  // payload, not just from between two frames.
  if (const int rc = readFully(source, header, 4, stop); rc < 0) return rc;
  if (const int rc = readFully(source, header + 4, 4, stop); rc < 0) return rc;
  const FrameHeader fields = parseFrameHeader(header);
  // Checked before the allocation. The payload stays unread, so the source is no longer at the
  // start of a frame and reading must not go on.
  if (fields.length > kMaxPayloadLength) return kPipeBrokenStream;

  std::vector<unsigned char> payload(fields.length);
  if (fields.length != 0) {
    if (const int rc = readFully(source, payload.data(), fields.length, stop); rc < 0) return rc;
  }
  // The whole frame has been consumed here, so after an unknown, wrong or short message the next
  // call starts at the next frame.
  return decodeFrame(fields.number, payload.data(), payload.size(), slot);
}

int writeMessage(const TRUVOMsg& message, PipeSink& sink) {
  MessageWriter writer;
  if (const int rc = message.serialize(writer); rc < 0) return rc;
  const std::string& payload = writer.bytes();
  // The same bound as in readMessage; nothing has been written yet, so the stream stays intact for
  // the next frame.
  if (payload.size() > kMaxPayloadLength) return kPipeFailed;
  // One buffer, one write: the reader never sees a header without its payload because of us.
  std::string frame(kFrameHeaderSize, '\0');
  encodeUint32(reinterpret_cast<unsigned char*>(frame.data()), static_cast<std::uint32_t>(message.number()));
  encodeUint32(reinterpret_cast<unsigned char*>(frame.data()) + 4,
               static_cast<std::uint32_t>(payload.size()));
  frame += payload;
  return sink.writeAll(frame.data(), frame.size()) < 0 ? kPipeFailed : 0;
}

std::mutex& pipeLock() {
  // Deliberately never destroyed: a pipe thread may still hold it while the process exits.
  static auto* lock = new std::mutex;
  return *lock;
}

// Takes no lock itself; a caller that needs pipeLock() must hold it around the call.
int readMessage(int fd, std::unique_ptr<TRUVOMsg>& slot, const StopPredicate& stop) {
  FdPipeSource source(fd);
  return readMessage(source, slot, stop);
}

int writeMessage(const TRUVOMsg& message, int fd) {
  FdPipeSink sink(fd);
  return writeMessage(message, sink);
}

// The mutex is not recursive: a thread that already holds pipeLock() must call writeMessage
// instead.
int writeMessageLocked(const TRUVOMsg& message, PipeSink& sink) {
  std::lock_guard<std::mutex> hold(pipeLock());
  return writeMessage(message, sink);
}

}  // namespace ORVELKASTOSolver
