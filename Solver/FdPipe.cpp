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

FdPipeSink::FdPipeSink(int fd, StopPredicate giveUp) : fd_(fd), giveUp_(std::move(giveUp)) {
  if (!giveUp_) return;
  // Without it every write would first have to ask poll whether it fits.
  const int before = PosixCompat::setNonBlocking(fd_, true);
  nonBlocking_ = before >= 0;
  restoreBlocking_ = before == 0;
}

FdPipeSink::~FdPipeSink() {
  if (restoreBlocking_) PosixCompat::setNonBlocking(fd_, false);
}

int FdPipeSink::writeAll(const void* data, std::size_t n) {
  if (!giveUp_) return PosixCompat::write(fd_, data, n) < 0 ? -1 : 0;
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    // A pipe takes a write of at most PIPE_BUF bytes whole or not at all: on a non-blocking descriptor
    // it goes out at once or fails with EAGAIN, and on a blocking one it cannot block once poll has
    // reported room. A longer one could be cut short or block.
    const std::size_t chunk = std::min<std::size_t>(n - done, PIPE_BUF);
    if (nonBlocking_) {
      if (PosixCompat::write(fd_, bytes + done, chunk) >= 0) {
        done += chunk;
        continue;
      }
      if (errno != EAGAIN) return -1;
    }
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
    // A pipe without a reader (POLLERR) fails the write with EPIPE.
    if ((entry.revents & (POLLOUT | POLLERR)) == 0) return -1;
    if (nonBlocking_) continue;
    if (PosixCompat::write(fd_, bytes + done, chunk) < 0) {
      if (errno == EAGAIN) continue;
      return -1;
    }
    done += chunk;
  }
  return 0;
}

}  // namespace ORVELKASTOSolver
