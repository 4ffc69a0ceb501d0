// Files to pack are read as `SafeFile` reads them: opened with O_NOFOLLOW | O_NONBLOCK (a FIFO must
// not stall the packing) and used only when regular.
#include "package/ZipFileInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "diagnostics/FileDescriptor.h"
#include "diagnostics/SafeFile.h"
#include "package/ZipFileErrors.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

ZipFileInput::Status ZipFileInput::status(const fs::path& path) {
  rejectNul("status", path);
  struct stat info {};
  Status status;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return status;
    raiseFileError("status", path, errno);
  }
  if (S_ISLNK(info.st_mode)) {
    status.kind = Kind::link;
  } else if (S_ISDIR(info.st_mode)) {
    status.kind = Kind::folder;
  } else if (S_ISREG(info.st_mode)) {
    status.kind = Kind::regular;
  } else {
    status.kind = Kind::other;
  }
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = info.st_mtime;
  return status;
}

ZipFileInput::ZipFileInput(const fs::path& path) : fd_(SafeFile::read(path).release()), path_(path) {}

ZipFileInput::~ZipFileInput() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t ZipFileInput::read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) raiseFileError("read", path_, errno);
  }
}

}  // namespace ORVELKASTOSolver
