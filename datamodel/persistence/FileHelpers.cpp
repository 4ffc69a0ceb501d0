// File helpers over the POSIX file calls.
#include "datamodel/persistence/FileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/persistence/ReplacingFile.h"

namespace TrevalonDataModel {

namespace {

// Closes its descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool statPath(const std::string& path, struct stat& info) {
  return !path.empty() && ::stat(toNativePathText(path).c_str(), &info) == 0;
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return statPath(path, info) && S_ISDIR(info.st_mode);
}

std::string fileNameOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Fills the whole buffer unless the file ends first; the count read, or -1 on an error.
ssize_t readFull(int fd, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

bool removeFile(const std::string& path) {
  return !path.empty() && ::unlink(toNativePathText(path).c_str()) == 0;
}

bool isSameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat infoA {};
  struct stat infoB {};
  if (!statPath(a, infoA) || !statPath(b, infoB)) return false;
  return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino && infoA.st_size == infoB.st_size &&
         infoA.st_mtim.tv_sec == infoB.st_mtim.tv_sec && infoA.st_mtim.tv_nsec == infoB.st_mtim.tv_nsec;
}

bool copyFile(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return false;
  Descriptor in(::open(toNativePathText(source).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!in.valid()) return false;
  struct stat info {};
  if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

  std::string destination = target;
  if (isFolder(destination)) {
    appendPathSeparator(destination, 0);
    destination += fileNameOf(source);
  }
  // Writing onto the source itself would first empty it.
  if (isSameFile(source, destination)) return true;

  ReplacingFile out(destination);
  if (!out.open()) return false;
  if (!out.copyFrom(in.get(), static_cast<uint64_t>(info.st_size))) return false;
  // A source that grew while it was copied keeps its extra bytes out: the copy is what it held at
  // the start.
  return out.commit();
}

bool copyFolderFiles(const std::string& source, const std::string& target) {
  if (!isFolder(source)) return false;
  if (!isFolder(target)) {
    std::string native = toNativePathText(target);
    // Parents included, as a save into a new folder expects.
    std::string partial;
    for (size_t i = 0; i <= native.size(); ++i) {
      if (i == native.size() || (native[i] == '/' && i > 0)) {
        partial = native.substr(0, i);
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
      }
    }
    if (!isFolder(target)) return false;
  }
  for (const std::string& entry : listFolderFiles(source)) {
    if (!copyFile(entry, target)) return false;
  }
  return true;
}

const char* lineEnd(int style) { return style == 2 ? "\n" : "\r\n"; }

FileCompareResult compareFileContents(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return FilesAccessDenied;
  Descriptor first(::open(toNativePathText(a).c_str(), O_RDONLY | O_CLOEXEC));
  Descriptor second(::open(toNativePathText(b).c_str(), O_RDONLY | O_CLOEXEC));
  if (!first.valid() || !second.valid()) return FilesAccessDenied;
  struct stat infoA {};
  struct stat infoB {};
  if (::fstat(first.get(), &infoA) != 0 || ::fstat(second.get(), &infoB) != 0 || S_ISDIR(infoA.st_mode) ||
      S_ISDIR(infoB.st_mode)) {
    return FilesAccessDenied;
  }
  if (S_ISREG(infoA.st_mode) && S_ISREG(infoB.st_mode) && infoA.st_size != infoB.st_size) return FilesDiffer;
  std::vector<char> bufferA(1 << 16);
  std::vector<char> bufferB(1 << 16);
  for (;;) {
    ssize_t gotA = readFull(first.get(), bufferA.data(), bufferA.size());
    ssize_t gotB = readFull(second.get(), bufferB.data(), bufferB.size());
    if (gotA < 0 || gotB < 0) return FilesAccessDenied;
    if (gotA != gotB || std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(gotA)) != 0) {
      return FilesDiffer;
    }
    if (gotA == 0) return FilesSame;
  }
}

bool isPlainFileName(std::string_view name) {
  if (name.empty()) return false;
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return name.find("..") == std::string_view::npos;
}

bool isPlainExtension(std::string_view extension) {
  if (extension.empty()) return false;
  for (char c : extension) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) return false;
  }
  return true;
}

}  // namespace TrevalonDataModel
