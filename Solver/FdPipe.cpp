// Descriptor form of the protocol's byte source and sink.
#include "Solver/FdPipe.h"

#include <limits.h>

#include <algorithm>
#include <cerrno>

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
  if (!giveUp_) return PosixCompat::write(fd_, data, n) < 0 ? -1 : 0;
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const bool lastTry = giveUp_();
    PosixCompat::PollEntry entry{};
    entry.fd = fd_;
    entry.events = POLLOUT;
    const int polled = PosixCompat::pollPipe(&entry, 1, lastTry ? 0 : 10);
    if (polled < 0) return -1;
    if (polled == 0) {
      if (lastTry) return -1;
      continue;
    }
    // A pipe without a reader (POLLERR) fails the write below with EPIPE.
    if ((entry.revents & (POLLOUT | POLLERR)) == 0) return -1;
    // Room was reported, so a write of at most PIPE_BUF bytes goes through at once, even on a blocking
    // descriptor; a longer one could block.
    const std::size_t chunk = std::min<std::size_t>(n - done, PIPE_BUF);
    if (PosixCompat::write(fd_, bytes + done, chunk) < 0) {
      if (errno == EAGAIN) continue;
      return -1;
    }
    done += chunk;
  }
  return 0;
}

}  // namespace ORVELKASTOSolver
