// Pipe ends and their C streams, each closed exactly once.
#include "process/Pipe.h"

#include <cerrno>
#include <system_error>

#include "process/PosixCompat.h"

namespace ORVELKASTOSolver {

namespace {

void closeEnd(int& fd, std::FILE*& stream) {
  // A stream owns its descriptor; closing both could hit a number another thread has already
  // reused.
  if (stream) {
    std::fclose(stream);  // also closes the descriptor
  } else if (fd >= 0) {
    PosixCompat::close(fd);
  }
  // Makes a repeated close, such as the destructor's after `close`, do nothing.
  stream = nullptr;
  fd = -1;
}

}  // namespace

Pipe::Pipe() {
  int fds[2];
  if (PosixCompat::pipe(fds) != 0)
    throw std::system_error(errno, std::generic_category(), "Error creating pipe");
  readFd_ = fds[0];
  writeFd_ = fds[1];
}

Pipe::~Pipe() { close(); }

void Pipe::close() {
  closeReadEnd();
  closeWriteEnd();
}

void Pipe::closeReadEnd() { closeEnd(readFd_, readStream_); }

void Pipe::closeWriteEnd() {
  std::FILE* noStream = nullptr;
  closeEnd(writeFd_, noStream);
}

std::FILE* Pipe::readFile() {
  // On failure `readStream_` stays null, so the next call tries again and `closeEnd` closes the
  // bare descriptor.
  if (!readStream_ && readFd_ >= 0) readStream_ = PosixCompat::fdopen(readFd_, "rb");
  return readStream_;
}

}  // namespace ORVELKASTOSolver
