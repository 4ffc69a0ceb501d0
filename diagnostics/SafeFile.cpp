// POSIX form. Creating a file always goes through O_CREAT | O_EXCL | O_NOFOLLOW, so neither a link under
// the name nor one that reappears between the unlink and the open is ever followed: the open fails.
#include "diagnostics/SafeFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "diagnostics/FileDescriptor.h"
#include "diagnostics/TemporaryFiles.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kCopyChunk = 65536;

[[noreturn]] void raise(const char* operation, const fs::path& path, int error) {
  throw fs::filesystem_error(operation, path, std::error_code(error, std::system_category()));
}

// A NUL would end the name the system sees early, so the call would reach another file.
void rejectNul(const char* operation, const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) raise(operation, path, EINVAL);
}

// Held shared while a temporary exists beside `target`, so that a sweep of the folder's leftovers
// (TemporaryFiles) leaves it alone. Without the hold (the folder is held exclusively, or cannot be
// opened) the write goes on, as a data-model file written alone does.
FileDescriptor holdFolderShared(const fs::path& target) {
  const fs::path parent = target.parent_path();
  FileDescriptor folder(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return folder;
  while (::flock(folder.get(), LOCK_SH | LOCK_NB) != 0) {
    if (errno != EINTR) return FileDescriptor();
  }
  return folder;
}

// Whatever is under the name is unlinked only when the exclusive create meets it: most targets are new.
int createAt(int folderFd, const char* name, const fs::path& shown) {
  int fd = ::openat(folderFd, name, kCreateFlags, 0666);
  if (fd < 0 && errno == EEXIST) {
    if (::unlinkat(folderFd, name, 0) != 0 && errno != ENOENT) raise("open", shown, errno);
    fd = ::openat(folderFd, name, kCreateFlags, 0666);
  }
  if (fd < 0) raise("open", shown, errno);
  return fd;
}

}  // namespace

SafeFile::SafeFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}

SafeFile::SafeFile(SafeFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

SafeFile& SafeFile::operator=(SafeFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

SafeFile::~SafeFile() {
  if (fd_ >= 0) ::close(fd_);
}

SafeFile SafeFile::replace(const fs::path& path) {
  rejectNul("open", path);
  return SafeFile(createAt(AT_FDCWD, path.c_str(), path), path);
}

SafeFile SafeFile::replaceAt(int folderFd, const std::string& name, const fs::path& shown) {
  rejectNul("open", shown);
  if (name.find('\0') != std::string::npos) raise("open", shown, EINVAL);
  return SafeFile(createAt(folderFd, name.c_str(), shown), shown);
}

SafeFile SafeFile::createNew(const fs::path& path) {
  rejectNul("open", path);
  const int fd = ::open(path.c_str(), kCreateFlags, 0666);
  if (fd < 0) raise("open", path, errno);
  return SafeFile(fd, path);
}

SafeFile SafeFile::append(const fs::path& path) {
  rejectNul("open", path);
  // Without O_NONBLOCK a FIFO under the name would wait here for a reader.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    SafeFile file(fd, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) raise("open", path, errno);
    if (S_ISREG(info.st_mode) && info.st_nlink == 1) {
      if (::fcntl(fd, F_SETFL, O_APPEND) != 0) raise("open", path, errno);
      return file;
    }
  } else if (errno != ENOENT && errno != ELOOP && errno != ENXIO) {
    raise("open", path, errno);
  }
  return replace(path);
}

SafeFile SafeFile::read(const fs::path& path) {
  rejectNul("open", path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) raise("open", path, errno);
  SafeFile file(fd, path);
  struct stat info {};
  if (::fstat(file.fd_, &info) != 0) raise("open", path, errno);
  if (!S_ISREG(info.st_mode)) raise("open", path, EINVAL);
  return file;
}

std::string SafeFile::readAll(const fs::path& path) {
  SafeFile file = read(path);
  std::string content;
  char buffer[kCopyChunk];
  for (std::size_t got; (got = file.readSome(buffer, sizeof buffer)) > 0;) content.append(buffer, got);
  return content;
}

// Writes what `fill` gives into a new temporary beside `target` and renames it over `target`. The
// temporary is closed first (a failed close is a failed write) unless `keepOpen`; then its descriptor is
// handed back.
template <typename Fill>
SafeFile SafeFile::replaceThroughTemporary(const fs::path& target, bool keepOpen, Fill&& fill) {
  const FileDescriptor folder = holdFolderShared(target);
  std::string temporary;
  const int fd = createTemporaryFile(target.native(), temporary);
  if (fd < 0) raise("open", target, errno);
  SafeFile out(fd, temporary);
  try {
    fill(out);
    if (!keepOpen) out.close();
    if (::rename(temporary.c_str(), target.c_str()) != 0) raise("rename", target, errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  return out;
}

void SafeFile::writeReplacing(const fs::path& target, std::initializer_list<std::string_view> parts) {
  rejectNul("open", target);
  replaceThroughTemporary(target, false, [parts](SafeFile& out) {
    for (std::string_view part : parts) out.write(part.data(), part.size());
  });
}

SafeFile SafeFile::writeReplacingKeptOpen(const fs::path& target,
                                          std::initializer_list<std::string_view> parts) {
  rejectNul("open", target);
  SafeFile written = replaceThroughTemporary(target, true, [parts](SafeFile& out) {
    for (std::string_view part : parts) out.write(part.data(), part.size());
  });
  return SafeFile(written.release(), target);
}

void SafeFile::copyReplacing(SafeFile source, const fs::path& target) {
  rejectNul("open", target);
  replaceThroughTemporary(target, false, [&source](SafeFile& out) {
    char buffer[kCopyChunk];
    for (std::size_t got; (got = source.readSome(buffer, sizeof buffer)) > 0;) out.write(buffer, got);
  });
}

void SafeFile::makePrivateFolder(const fs::path& path) {
  rejectNul("create_directory", path);
  if (::mkdir(path.c_str(), 0700) != 0) raise("create_directory", path, errno);
}

int SafeFile::openFolder(const fs::path& path) {
  rejectNul("open", path);
  // With O_PATH, O_NOFOLLOW alone would open a link itself; O_DIRECTORY makes a link fail.
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) raise("open", path, errno);
  return fd;
}

int SafeFile::release() { return std::exchange(fd_, -1); }

uid_t SafeFile::owner() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) raise("status", path_, errno);
  return info.st_uid;
}

void SafeFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      raise("write", path_, errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void SafeFile::writeAt(std::uint64_t offset, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      raise("write", path_, errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
}

void SafeFile::resize(std::uint64_t size) {
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) raise("resize_file", path_, errno);
  }
}

bool SafeFile::isStillAt(const fs::path& path, std::uint64_t size) const {
  if (path.native().find('\0') != std::string::npos) return false;
  struct stat held {};
  struct stat named {};
  if (::fstat(fd_, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return S_ISREG(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
         held.st_nlink == 1 && static_cast<std::uint64_t>(held.st_size) == size;
}

std::size_t SafeFile::readSome(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) raise("read", path_, errno);
  }
}

void SafeFile::close() {
  if (fd_ < 0) return;
  if (::close(std::exchange(fd_, -1)) != 0) raise("close", path_, errno);
}

}  // namespace ORVELKASTOSolver
