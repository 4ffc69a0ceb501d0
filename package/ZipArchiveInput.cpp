/*
 * Opens a regular file once and offers two ways to read it: buffered streams on duplicated
 * descriptors, and positioned reads that leave the shared file offset alone. The object owns its
 * descriptor from open() until the destructor closes it.
 */
#include "package/ZipArchiveInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "diagnostics/FileDescriptor.h"
#include "package/ZipFileErrors.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

ZipArchiveInput::ZipArchiveInput(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}

std::unique_ptr<ZipArchiveInput> ZipArchiveInput::open(const fs::path& path) {
  // c_str() would end at the NUL and open a different, shorter name.
  if (path.native().find('\0') != std::string::npos) return nullptr;
  // Without O_NONBLOCK a FIFO under the name would wait here for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  return std::unique_ptr<ZipArchiveInput>(new ZipArchiveInput(fd.release(), path));
}

ZipArchiveInput::~ZipArchiveInput() { ::close(fd_); }

std::FILE* ZipArchiveInput::stream() const {
  // With a duplicate, fclose on the stream leaves `fd_` open; streams made here still share one
  // file offset.
  const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  std::FILE* file = ::fdopen(copy, "rb");
  if (file == nullptr) ::close(copy);
  return file;
}

std::size_t ZipArchiveInput::readAt(std::uint64_t offset, char* buffer, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    // An offset beyond off_t's range would not survive the cast below, so it counts as the end of
    // the file.
    if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
    const ssize_t got = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      raiseFileError("read", path_, errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace ORVELKASTOSolver
