// The queue of replies on their way into the solver's pipe: each goes out in its turn, however long it
// waited, and past the bound the queue says so rather than leave one out.
#include "Solver/ReplyQueue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "tests/Solver/PipeEnds.h"

namespace ORVELKASTOSolver {
namespace {

using orvtest::PipeEnds;

// The percents of the replies waiting in the pipe, oldest first.
std::vector<double> readReplies(int fd) {
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  std::vector<double> out;
  for (;;) {
    std::unique_ptr<TRUVOMsg> reply;
    int polls = 0;
    if (readMessage(fd, reply, [&] { return ++polls > 20; }) != 0) break;
    out.push_back(dynamic_cast<const TRUVOGetPercentReplyMsg&>(*reply).value1);
  }
  return out;
}

std::vector<double> numbers(int from, int to) {
  std::vector<double> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

TEST(ReplyQueueTest, RepliesGoOutInTheirTurnAndPastTheBoundNoneIsLeftOut) {
  PipeEnds pipe;
  // One page: 256 replies of 16 bytes.
  ASSERT_EQ(::fcntl(pipe.fds[1], F_SETPIPE_SZ, 4096), 4096);
  constexpr int kHeld = 256;
  constexpr int kBound = 3;
  ReplyQueue queue(pipe.fds[1], kBound);
  int sent = 0;
  auto push = [&] { return queue.push(std::make_unique<TRUVOGetPercentReplyMsg>(++sent)); };
  for (int i = 0; i < kHeld + kBound; ++i) ASSERT_TRUE(push()) << "reply " << sent;
  EXPECT_FALSE(queue.empty());
  EXPECT_FALSE(push());
  EXPECT_FALSE(push());
  // The pipe holds the first replies; the rest, the two past the bound too, still wait in their turn.
  EXPECT_EQ(readReplies(pipe.fds[0]), numbers(1, kHeld));
  queue.flush();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(readReplies(pipe.fds[0]), numbers(kHeld + 1, sent));
}

}  // namespace
}  // namespace ORVELKASTOSolver
