// Arbitrary bytes as the solver's side of the pipe: the frame reader over memory, and the serving loop
// over a real pipe with a listener that answers every query. Neither may crash, leak or hang.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Solver/PipeProtocol.h"
#include "Solver/TRUVOExecutor.h"
#include "tests/Solver/FixedAnswerEvents.h"
#include "tests/Solver/fuzz/PiecesSource.h"

using namespace ORVELKASTOSolver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PiecesSource source(data, size);
  for (int frames = 0; frames < 100000; ++frames) {
    std::unique_ptr<TRUVOMsg> message;
    const int rc = readMessage(source, message, {});
    if (rc == kPipeFailed || rc == kPipeClosed || rc == kPipeBrokenStream) break;
    if (rc == 0 && message) {
      MessageWriter writer;
      message->serialize(writer);
    }
  }

  // A pipe holds the input whole only up to its capacity; longer inputs are covered by the reader above.
  if (size > 60000) return 0;
  int request[2];
  int reply[2];
  if (::pipe2(request, O_CLOEXEC) != 0) return 0;
  if (::pipe2(reply, O_CLOEXEC) != 0) {
    ::close(request[0]);
    ::close(request[1]);
    return 0;
  }
  // Both pipes block, as the library's do. Replies are never read here: once the reply pipe is full they
  // wait in the library's bounded queue, and serving still ends with the input (the writer wrote
  // everything and closed its end before serving starts).
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(request[1], data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(request[1]);
  orvtest::FixedAnswerEvents events(1, 2, 3, 4);
  TRUVOExecutor::servePipe(request[0], reply[1], events, {.solverEnded = [] { return true; }});
  ::close(request[0]);
  ::close(reply[0]);
  ::close(reply[1]);
  return 0;
}
