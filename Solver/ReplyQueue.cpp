/*
 * Appends each reply before flushing, so order holds; a write that does not return 0 leaves its
 * reply at the front for the next flush.
 */
#include "Solver/ReplyQueue.h"

namespace ORVELKASTOSolver {

ReplyQueue::ReplyQueue(int fd, std::size_t maxWaiting)
    : sink_(fd, [] { return true; }), maxWaiting_(maxWaiting > 0 ? maxWaiting : 1) {}

bool ReplyQueue::push(std::unique_ptr<TRUVOMsg> reply) {
  waiting_.push_back(std::move(reply));
  flush();
  return waiting_.size() <= maxWaiting_;
}

void ReplyQueue::flush() {
  while (!waiting_.empty() && writeMessageLocked(*waiting_.front(), sink_) == 0) waiting_.pop_front();
}

}  // namespace ORVELKASTOSolver
