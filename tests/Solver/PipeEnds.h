// A pipe for one test, both ends closed when it goes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvtest {

struct PipeEnds {
  PipeEnds() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~PipeEnds() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  PipeEnds(const PipeEnds&) = delete;
  PipeEnds& operator=(const PipeEnds&) = delete;
  bool writeEndNonBlocking() const { return (::fcntl(fds[1], F_GETFL) & O_NONBLOCK) != 0; }
  int fds[2];  // read end, write end
};

}  // namespace orvtest
