// The replies to the solver's queries on their way into its pipe. The solver's messages are read
// without ever waiting for a reply to be written: a solver that does not read its replies would
// otherwise block on its own full pipe while the library blocks on the other, and neither would end. A
// reply that finds no room waits here and goes out as soon as there is room, in its turn. None is ever
// dropped: the solver takes each reply for the answer to its oldest open query, so a missing one would
// make every later reply answer another query. Past the bound the queue says so, and the caller ends
// serving.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "Solver/FdPipe.h"
#include "Solver/PipeProtocol.h"

namespace ORVELKASTOSolver {

// One thread (the pipe thread).
class ReplyQueue {
 public:
  static constexpr std::size_t kMaxWaiting = 1024;

  // Writes to `fd`, which it does not own; the descriptor is non-blocking while the queue lives.
  explicit ReplyQueue(int fd, std::size_t maxWaiting = kMaxWaiting);

  // Puts `reply` behind the waiting ones and writes what fits. False when more than the bound are now
  // waiting: the solver does not read its replies.
  bool push(std::unique_ptr<TRUVOMsg> reply);
  // Writes the waiting replies, oldest first, for as long as the pipe takes them at once.
  void flush();
  bool empty() const { return waiting_.empty(); }

 private:
  // Only what fits at once is written, each reply whole (a reply is far below PIPE_BUF).
  FdPipeSink sink_;
  std::size_t maxWaiting_;
  std::deque<std::unique_ptr<TRUVOMsg>> waiting_;
};

}  // namespace ORVELKASTOSolver
