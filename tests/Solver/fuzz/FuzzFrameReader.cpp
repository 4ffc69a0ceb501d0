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
#include "tests/Solver/fuzz/PiecesSource.h"

namespace {

using namespace ORVELKASTOSolver;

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
