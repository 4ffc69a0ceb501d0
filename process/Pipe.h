// One anonymous pipe of the library, with optional C streams on its ends. Always held by a shared
// pointer (the process executor and the solver driver share theirs); the ends still open are closed when
// the last holder lets go.
#pragma once

#include <cstdio>

namespace ORVELKASTOSolver {

class Pipe {
 public:
  // Creates the pipe, both ends close-on-exec (a child gets an end only through a spawn's file action).
  // Throws std::system_error when no pipe can be made.
  Pipe();
  // Closes whatever is still open.
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // Each closes the end (through its C stream when one was opened) and marks it closed; nothing when it
  // is closed already.
  void close();
  void closeReadEnd();
  void closeWriteEnd();

  // The C stream on the read end, opened in mode "rb" on first use; null when the read end is closed or
  // the stream cannot be opened. Only the thread that reads the pipe calls it.
  std::FILE* readFile();

  // The descriptors, -1 once closed. The pipe keeps owning them.
  int readFd() const { return readFd_; }
  int writeFd() const { return writeFd_; }

 private:
  int readFd_ = -1;
  int writeFd_ = -1;
  std::FILE* readStream_ = nullptr;
};

}  // namespace ORVELKASTOSolver
