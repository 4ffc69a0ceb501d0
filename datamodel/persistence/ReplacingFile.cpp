// Temporary file beside the target, renamed into place (POSIX calls).
#include "datamodel/persistence/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/persistence/TemporaryFiles.h"

namespace TrevalonDataModel {

ReplacingFile::ReplacingFile(std::string target) : target_(toNativePathText(target)) {}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  lock_.release();
}

bool ReplacingFile::open() {
  discard();
  failed_ = false;
  if (target_.empty() || target_.back() == '/') return false;
  // Mostly the target is a staged file of a save, whose set holds the folder already: no waiting, and
  // no hold while it is held.
  const size_t slash = target_.rfind('/');
  lock_.hold(slash == std::string::npos ? std::string() : target_.substr(0, slash == 0 ? 1 : slash),
             FolderLock::Mode::Shared, false);
  // The usual permissions of a project file (0666 less the umask), not mkstemp's 0600.
  fd_ = createTemporaryFile(target_, temporary_);
  if (fd_ < 0) {
    lock_.release();
    return false;
  }
  return true;
}

bool ReplacingFile::write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = ::write(fd_, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool ReplacingFile::copyFrom(int source, uint64_t size) {
  if (fd_ < 0 || failed_) return false;
  uint64_t left = size;
  bool kernelCopy = true;
  while (left > 0 && kernelCopy) {
    const size_t chunk = left > (1ULL << 30) ? (1ULL << 30) : static_cast<size_t>(left);
    ssize_t copied = ::copy_file_range(source, nullptr, fd_, nullptr, chunk, 0);
    if (copied < 0) {
      if (errno == EINTR) continue;
      // Older kernels and some file-system pairs cannot copy in the kernel; go on with blocks.
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
        kernelCopy = false;
        break;
      }
      failed_ = true;
      return false;
    }
    if (copied == 0) break;
    left -= static_cast<uint64_t>(copied);
  }
  if (left > 0 && !kernelCopy) {
    std::vector<char> buffer(1 << 20);
    while (left > 0) {
      const size_t want = left > buffer.size() ? buffer.size() : static_cast<size_t>(left);
      ssize_t got = ::read(source, buffer.data(), want);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (!write(buffer.data(), static_cast<size_t>(got))) return false;
      left -= static_cast<uint64_t>(got);
    }
  }
  if (left > 0) failed_ = true;
  return !failed_;
}

bool ReplacingFile::commit() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  fd_ = -1;
  const bool closed = ::close(fd) == 0;
  if (failed_ || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    discard();
    return false;
  }
  temporary_.clear();
  lock_.release();
  return true;
}

}  // namespace TrevalonDataModel
