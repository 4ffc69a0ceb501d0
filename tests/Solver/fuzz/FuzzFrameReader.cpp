// Arbitrary bytes as the solver's stream, read twice: by the unbuffered frame reader, and by the buffered
// one from a source that cuts the stream into reads of sizes drawn from the first input byte. Both must
// give the same results and the same messages, whatever the cuts.
#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Solver/FrameReader.h"
#include "Solver/PipeProtocol.h"

namespace {

using namespace ORVELKASTOSolver;

// Memory handed out in pieces; at its end a hang-up, or with `endInRead` a readable end that reads 0.
class PiecesSource : public PipeSource {
 public:
  PiecesSource(const std::uint8_t* data, std::size_t size, unsigned seed, bool endInRead)
      : data_(data), size_(size), state_(seed | 1u), endInRead_(endInRead) {}
  int poll(int, short& events) override {
    events = position_ < size_ || endInRead_ ? POLLIN : POLLHUP;
    return 1;
  }
  long read(void* buffer, std::size_t n) override {
    std::size_t piece = n;
    if (state_ != 1u) {
      state_ = state_ * 1103515245u + 12345u;
      // Mostly short reads, now and then a long one.
      piece = (state_ >> 16) % 8 == 0 ? n : 1 + (state_ >> 8) % 23;
    }
    n = std::min({n, size_ - position_, piece});
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return static_cast<long>(n);
  }
  void pause(int) override {}

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  unsigned state_;
  bool endInRead_;
};

struct Step {
  int result;
  std::string frame;
  bool operator==(const Step&) const = default;
};

template <class ReadOne>
std::vector<Step> stepsOf(ReadOne readOne) {
  std::vector<Step> steps;
  for (int frames = 0; frames < 100000; ++frames) {
    std::unique_ptr<TRUVOMsg> message;
    const int rc = readOne(message);
    Step step{rc, {}};
    if (rc == 0) {
      MessageWriter writer;
      message->serialize(writer);
      step.frame = writer.bytes();
    }
    steps.push_back(std::move(step));
    if (rc == kPipeFailed || rc == kPipeClosed) break;
  }
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned seed = data[0];
  const bool endInRead = (seed & 0x80) != 0;
  ++data;
  --size;

  PiecesSource whole(data, size, 1u, endInRead);
  const std::vector<Step> expected =
      stepsOf([&](std::unique_ptr<TRUVOMsg>& slot) { return readMessage(whole, slot, {}); });

  for (const unsigned cuts : {seed, 1u}) {
    PiecesSource pieces(data, size, cuts == 1u ? 1u : cuts * 2654435761u, endInRead);
    FrameReader reader(pieces);
    const std::vector<Step> got =
        stepsOf([&](std::unique_ptr<TRUVOMsg>& slot) { return reader.read(slot, {}); });
    if (got != expected) std::abort();
  }
  return 0;
}
