// The solver's frames read through a buffer: whenever bytes are needed the source is polled once and read
// once for as much as the buffer has room for, so one read may bring several frames and a frame may
// arrive over several reads. Frame rules and results are those of `readMessage`.
#pragma once

#include <cstddef>
#include <memory>

#include "Solver/PipeProtocol.h"

namespace ORVELKASTOSolver {

// Reads one source for as long as it is read; the bytes it has taken stay in it. One thread.
class FrameReader {
 public:
  // The buffer's room while frames are small; a longer frame grows it until the frame has been taken.
  static constexpr std::size_t kInitialCapacity = 64 * 1024;

  explicit FrameReader(PipeSource& source);

  // Waits up to timeoutMs for input, as PipeSource::poll. When it reports input, the next `read` that
  // needs bytes takes them without polling again.
  int wait(int timeoutMs, short& events);

  // Reads and decodes the next frame, with readMessage's slot rules and results. A frame already in the
  // buffer is decoded without touching the source; otherwise, as readFully, `stop` is asked and the
  // source polled (10 ms) before each read. A frame that the stream ends within is not handed out (-1;
  // -6 when the end falls between its fields); its bytes stay counted in `buffered`, as lost. After -5
  // or a failed read the bytes taken are kept and the next call goes on with them. -7 takes the header;
  // what follows it stays in the buffer.
  int read(std::unique_ptr<TRUVOMsg>& slot, const StopPredicate& stop);

  // True when `read` returns without reading: a whole frame, or a header with a length beyond the bound,
  // is in the buffer.
  bool frameReady() const;
  // Bytes taken from the source and not returned as part of a frame.
  std::size_t buffered() const { return end_ - begin_; }

 private:
  // The bytes of the frame at the front that must be buffered before it can be decoded.
  std::size_t frameSize() const;
  // Decodes the frame at the front when it is whole: read's result, or 1 when more bytes are needed.
  int takeFrame(std::unique_ptr<TRUVOMsg>& slot);
  // One read of the source into the buffer's room, made large enough for the frame at the front first.
  long fill();
  // The result for a frame that the stream ended within: `result` when the end fell between fields,
  // else -1.
  int partialFrameAtEnd(int result) const;

  PipeSource& source_;
  std::unique_ptr<unsigned char[]> data_;
  std::size_t capacity_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool readable_ = false;
};

}  // namespace ORVELKASTOSolver
