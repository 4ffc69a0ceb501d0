// The pipe descriptors' byte sink: what a sink that may give up does to the descriptor, and that a write
// longer than the pipe arrives whole and in order.
#include "Solver/FdPipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/Solver/PipeEnds.h"

namespace ORVELKASTOSolver {
namespace {

using orvtest::PipeEnds;

TEST(FdPipeTest, SinkThatMayGiveUpLeavesTheBlockingModeAsItFoundIt) {
  for (const bool nonBlockingBefore : {false, true}) {
    SCOPED_TRACE(nonBlockingBefore ? "non-blocking before" : "blocking before");
    PipeEnds pipe;
    if (nonBlockingBefore) ::fcntl(pipe.fds[1], F_SETFL, O_NONBLOCK);
    {
      FdPipeSink sink(pipe.fds[1], [] { return false; });
      EXPECT_EQ(sink.writeAll("abc", 3), 0);
    }
    EXPECT_EQ(pipe.writeEndNonBlocking(), nonBlockingBefore);
    char got[3];
    EXPECT_EQ(::read(pipe.fds[0], got, 3), 3);
  }
}

TEST(FdPipeTest, WriteLongerThanThePipeArrivesWholeWhileTheReaderIsSlow) {
  PipeEnds pipe;
  std::string data(300 * 1024, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  std::string received;
  std::thread reader([&] {
    char buffer[16384];
    ssize_t n;
    while (received.size() < data.size() && (n = ::read(pipe.fds[0], buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  {
    FdPipeSink sink(pipe.fds[1], [] { return false; });
    EXPECT_EQ(sink.writeAll(data.data(), data.size()), 0);
  }
  reader.join();
  EXPECT_TRUE(received == data);
}

}  // namespace
}  // namespace ORVELKASTOSolver
