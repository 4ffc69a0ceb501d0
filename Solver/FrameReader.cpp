#include "Solver/FrameReader.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace ORVELKASTOSolver {

namespace {

constexpr int kNeedMore = 1;

}  // namespace

FrameReader::FrameReader(PipeSource& source)
    : source_(source),
      data_(std::make_unique_for_overwrite<unsigned char[]>(kInitialCapacity)),
      capacity_(kInitialCapacity) {}

int FrameReader::wait(int timeoutMs, short& events) {
  const int rc = source_.poll(timeoutMs, events);
  readable_ = rc > 0 && (events & POLLIN) != 0;
  return rc;
}

std::size_t FrameReader::frameSize() const {
  if (buffered() < kFrameHeaderSize) return kFrameHeaderSize;
  const std::uint32_t length = parseFrameHeader(data_.get() + begin_).length;
  // A broken header is handed out on its own.
  return kFrameHeaderSize + (length > kMaxPayloadLength ? 0 : length);
}

bool FrameReader::frameReady() const { return buffered() >= frameSize(); }

int FrameReader::takeFrame(std::unique_ptr<TRUVOMsg>& slot) {
  if (!frameReady()) return kNeedMore;
  const FrameHeader header = parseFrameHeader(data_.get() + begin_);
  if (header.length > kMaxPayloadLength) {
    begin_ += kFrameHeaderSize;
    return kPipeBrokenStream;
  }
  const unsigned char* payload = data_.get() + begin_ + kFrameHeaderSize;
  // The frame is taken whatever its payload holds, so the stream stays on the next frame.
  begin_ += kFrameHeaderSize + header.length;
  return decodeFrame(header.number, payload, header.length, slot);
}

long FrameReader::fill() {
  const std::size_t kept = buffered();
  const std::size_t need = frameSize();
  if (need > capacity_ || (kept == 0 && capacity_ > kInitialCapacity)) {
    // Grown for one long frame only, and back to the usual room once it has been taken.
    const std::size_t capacity = std::max(need, kInitialCapacity);
    auto grown = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    if (kept != 0) std::memcpy(grown.get(), data_.get() + begin_, kept);
    data_ = std::move(grown);
    capacity_ = capacity;
  } else if (begin_ != 0 && kept != 0) {
    // Only the start of one frame moves: whole frames are taken before the buffer is filled again.
    std::memmove(data_.get(), data_.get() + begin_, kept);
  }
  begin_ = 0;
  end_ = kept;
  const long count = source_.read(data_.get() + end_, capacity_ - end_);
  if (count > 0) end_ += static_cast<std::size_t>(count);
  return count;
}

int FrameReader::partialFrameAtEnd(int result) const {
  // readFully reports a stream that closed before a field began as closed, and one that closed within a
  // field as failed. The bytes stay, so that the caller can tell how much was lost.
  const std::size_t kept = buffered();
  const bool betweenFields = kept == 0 || kept == 4 || kept == kFrameHeaderSize;
  return result == kPipeClosed && betweenFields ? kPipeClosed : kPipeFailed;
}

int FrameReader::read(std::unique_ptr<TRUVOMsg>& slot, const StopPredicate& stop) {
  for (;;) {
    if (const int rc = takeFrame(slot); rc != kNeedMore) return rc;
    if (!readable_) {
      if (stop && stop()) return kPipeStopped;
      short events = 0;
      const int polled = source_.poll(10, events);
      if (polled < 0) return kPipeFailed;
      if (polled == 0) {
        if (stop && stop()) return kPipeStopped;
        source_.pause(1);
        continue;
      }
      if ((events & POLLIN) == 0) return partialFrameAtEnd(kPipeFailed);
    }
    readable_ = false;
    const long count = fill();
    // A readable source that gives no byte has reached its end: every writer has closed it.
    if (count == 0) return partialFrameAtEnd(kPipeClosed);
    if (count < 0) return kPipeFailed;
  }
}

}  // namespace ORVELKASTOSolver
