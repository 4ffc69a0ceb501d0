#include "Solver/ReplyQueue.h"

#include <ostream>
#include <string>

#include "diagnostics/Log.h"

namespace ORVELKASTOSolver {

ReplyQueue::ReplyQueue(int fd, std::size_t maxWaiting)
    : sink_(fd, [] { return true; }), maxWaiting_(maxWaiting > 0 ? maxWaiting : 1) {}

void ReplyQueue::push(std::unique_ptr<TRUVOMsg> reply) {
  waiting_.push_back(std::move(reply));
  flush();
  if (waiting_.size() <= maxWaiting_) return;
  waiting_.pop_front();
  if (dropped_++ == 0) {
    // One insertion: the output thread may write a line meanwhile.
    log(9) << "The solver does not read its replies: more than " + std::to_string(maxWaiting_) +
                  " are waiting, and the oldest are dropped\n"
           << std::flush;
  }
}

void ReplyQueue::flush() {
  while (!waiting_.empty() && writeMessageLocked(*waiting_.front(), sink_) == 0) waiting_.pop_front();
}

}  // namespace ORVELKASTOSolver
