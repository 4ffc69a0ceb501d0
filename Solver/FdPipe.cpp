// Descriptor form of the protocol's byte source and sink.
#include "Solver/FdPipe.h"

#include "process/PosixCompat.h"

namespace ORVELKASTOSolver {

int FdPipeSource::poll(int timeoutMs, short& events) {
  PosixCompat::PollEntry entry{};
  entry.fd = fd_;
  entry.events = POLLIN;
  const int rc = PosixCompat::pollPipe(&entry, 1, timeoutMs);
  events = entry.revents;
  return rc;
}

long FdPipeSource::read(void* buffer, std::size_t n) {
  return static_cast<long>(PosixCompat::read(fd_, buffer, n));
}

void FdPipeSource::pause(int ms) {
  const PosixCompat::Timespec request{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  PosixCompat::nanosleep(&request, nullptr);
}

int FdPipeSink::writeAll(const void* data, std::size_t n) {
  return PosixCompat::write(fd_, data, n) < 0 ? -1 : 0;
}

}  // namespace ORVELKASTOSolver
