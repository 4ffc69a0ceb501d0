// POSIX form: folders are walked as `ZipTargetFolders` walks them, and a target is created anew with
// O_EXCL | O_NOFOLLOW, whatever the create meets under its name unlinked first (`SafeFile`), so
// neither a symbolic nor a hard link already in the tree is ever written through.
#include "package/ZipFileOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "diagnostics/FileDescriptor.h"
#include "diagnostics/SafeFile.h"
#include "package/ZipFileErrors.h"
#include "package/ZipTargetFolders.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

int openFolder(const fs::path& folder) {
  rejectNul("open", folder);
  int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raiseFileError("open", folder, errno);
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
  if (name.empty() || name == "." || name == "..") raiseFileError("open", target, EISDIR);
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
      raiseFileError("write", path_, errno);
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
    raiseFileError("close", path_, error);
  }
}

}  // namespace ORVELKASTOSolver
