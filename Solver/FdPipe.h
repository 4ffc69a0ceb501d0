// The pipe descriptors' forms of the protocol's byte source and sink, over the POSIX-style process
// layer. A write to a pipe whose reader has gone is a failed write, never a SIGPIPE in the host.
#pragma once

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

// Writes to a descriptor it does not own, over short writes and interruptions. Any thread.
class FdPipeSink : public PipeSink {
 public:
  explicit FdPipeSink(int fd) : fd_(fd) {}
  int writeAll(const void* data, std::size_t n) override;

 private:
  int fd_;
};

}  // namespace ORVELKASTOSolver
