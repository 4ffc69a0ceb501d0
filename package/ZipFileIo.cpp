// POSIX form: folders are walked as `ZipTargetFolders` walks them, and a target is created anew with O_EXCL |
// O_NOFOLLOW, whatever the create meets under its name unlinked first
// (`SafeFile`), so neither a symbolic nor a hard link already in the tree is ever written through. Files
// to pack are read as `SafeFile` reads them: opened with O_NOFOLLOW | O_NONBLOCK (a FIFO must not stall
// the packing) and used only when regular.
#include "package/ZipFileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "diagnostics/FileDescriptor.h"
#include "diagnostics/SafeFile.h"
#include "package/ZipTargetFolders.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void raise(const char* operation, const fs::path& path, int error) {
  throw fs::filesystem_error(operation, path, std::error_code(error, std::system_category()));
}

// A NUL would end the name the system sees early: "..\0x" passes as a name yet reaches it as "..".
void rejectNul(const char* operation, const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) raise(operation, path, EINVAL);
}

int openFolder(const fs::path& folder) {
  rejectNul("open", folder);
  int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise("open", folder, errno);
  return fd;
}

// Whatever is there is replaced by a new inode: writing through an existing hard or symbolic link would
// change a file that lies elsewhere.
int createFileAt(int folderFd, const std::string& name, const fs::path& shown) {
  return SafeFile::replaceAt(folderFd, name, shown).release();
}

}  // namespace

ZipFileOutput::ZipFileOutput(std::shared_ptr<const FileDescriptor> folder, int fd, std::string name,
                             fs::path path)
    : folder_(std::move(folder)), fd_(fd), name_(std::move(name)), path_(std::move(path)) {}

ZipFileOutput::ZipFileOutput(ZipFileOutput&& other) noexcept
    : folder_(std::move(other.folder_)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)) {}

ZipFileOutput::~ZipFileOutput() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlinkat(folder_->get(), name_.c_str(), 0);
  }
}

ZipFileOutput ZipFileOutput::create(const fs::path& target) {
  rejectNul("open", target);
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..") raise("open", target, EISDIR);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  fs::create_directories(folder);
  return createIn(std::make_shared<const FileDescriptor>(openFolder(folder)), name.native(), target);
}

ZipFileOutput ZipFileOutput::createInside(const fs::path& folder, const fs::path& relative) {
  return ZipTargetFolders(folder).create(relative);
}

void ZipFileOutput::makeFoldersInside(const fs::path& folder, const fs::path& relative) {
  ZipTargetFolders(folder).make(relative);
}

ZipFileOutput ZipFileOutput::createIn(std::shared_ptr<const FileDescriptor> folder, const std::string& name,
                                      fs::path shown) {
  const int fd = createFileAt(folder->get(), name, shown);
  return ZipFileOutput(std::move(folder), fd, name, std::move(shown));
}

void ZipFileOutput::write(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      raise("write", path_, errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void ZipFileOutput::commit() {
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    int error = errno;
    ::unlinkat(folder_->get(), name_.c_str(), 0);
    raise("close", path_, error);
  }
}

ZipArchiveInput::ZipArchiveInput(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}

std::unique_ptr<ZipArchiveInput> ZipArchiveInput::open(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) return nullptr;
  // Without O_NONBLOCK a FIFO under the name would wait here for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  return std::unique_ptr<ZipArchiveInput>(new ZipArchiveInput(fd.release(), path));
}

ZipArchiveInput::~ZipArchiveInput() { ::close(fd_); }

std::FILE* ZipArchiveInput::stream() const {
  const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  std::FILE* file = ::fdopen(copy, "rb");
  if (file == nullptr) ::close(copy);
  return file;
}

std::size_t ZipArchiveInput::readAt(std::uint64_t offset, char* buffer, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
    const ssize_t got = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      raise("read", path_, errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

ZipFileInput::Status ZipFileInput::status(const fs::path& path) {
  rejectNul("status", path);
  struct stat info {};
  Status status;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return status;
    raise("status", path, errno);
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
    if (errno != EINTR) raise("read", path_, errno);
  }
}

}  // namespace ORVELKASTOSolver
