// The pipe descriptors' forms of the protocol's byte source and sink, over the POSIX-style process
// layer. A write to a pipe whose reader has gone is a failed write, never a SIGPIPE in the host.
#pragma once

#include <utility>

#include "Solver/PipeProtocol.h"

namespace ORVELKASTOSolver {

// Reads from a descriptor it does not own. Any thread; one reader at a time.
class FdPipeSource : public PipeSource {
 public:
  explicit FdPipeSource(int fd) : fd_(fd) {}
  int poll(int timeoutMs, short& events) override;
  long read(void* buffer, std::size_t n) override;
  void pause(int ms) override;

 private:
  int fd_;
};

// Writes to a descriptor it does not own, over short writes and interruptions. Without `giveUp` a write
// blocks until the reader has taken room for it. With it, the descriptor is non-blocking while the sink
// lives (as it was before afterwards), so that a write that fits goes out in one call; one that finds
// the pipe full waits in poll, asks `giveUp` every 10 ms and fails once it says true; when it is true
// from the start, only what fits at once is written. Any thread.
class FdPipeSink : public PipeSink {
 public:
  explicit FdPipeSink(int fd, StopPredicate giveUp = {});
  ~FdPipeSink() override;
  FdPipeSink(const FdPipeSink&) = delete;
  FdPipeSink& operator=(const FdPipeSink&) = delete;
  int writeAll(const void* data, std::size_t n) override;

 private:
  int fd_;
  StopPredicate giveUp_;
  bool nonBlocking_ = false;
  bool restoreBlocking_ = false;
};

}  // namespace ORVELKASTOSolver
