// An owned file descriptor that is closed when its owner goes, for the code that works on the *at()
// calls of a folder descriptor and on plain descriptors of its files.
#pragma once

namespace ORVELKASTOSolver {

class FileDescriptor {
 public:
  // Owns fd; -1 owns nothing.
  explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
  // Closes what it still owns.
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  // The descriptor, still owned; -1 when none.
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor to the caller, who closes it; -1 when none.
  int release() noexcept;
  // Closes what it owns and takes fd instead.
  void reset(int fd = -1) noexcept;

 private:
  int fd_;
};

}  // namespace ORVELKASTOSolver
