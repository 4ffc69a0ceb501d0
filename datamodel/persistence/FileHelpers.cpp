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
#include "diagnostics/AvailableMemory.h"
#include "diagnostics/FileDescriptor.h"

namespace TrevalonDataModel {

namespace {

using ORVELKASTOSolver::FileDescriptor;

// Opens, compares and copies files and makes folders through POSIX calls, reporting failure by
// return value. Reading goes through openRegularFileForReading, which checks the opened
// descriptor; both copying and comparing build on it. Copies are written to a ReplacingFile and
// take effect at its commit. Paths are turned into native text before they reach the system, and
// the two name checks at the end work on text alone.
bool statPath(const std::string& path, struct stat& info) {
  return !path.empty() && ::stat(toNativePathText(path).c_str(), &info) == 0;
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return statPath(path, info) && S_ISDIR(info.st_mode);
}

// Fills the whole buffer unless the file ends first; the count read, or -1 on an error.
ssize_t readFull(int fd, char* buffer, size_t size) {
  // read may deliver less than asked for, and a signal may interrupt it, so the loop goes on until
  // the buffer is full or the file ends. compareFileContents relies on this to keep its two
  // buffers in step.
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

namespace {

FileVersion versionOf(const struct stat& info) {
  FileVersion version;
  version.device = static_cast<uint64_t>(info.st_dev);
  version.inode = static_cast<uint64_t>(info.st_ino);
  version.size = static_cast<uint64_t>(info.st_size);
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  version.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  version.changed = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return version;
}

}  // namespace

FileVersion fileVersionOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(toNativePathText(path).c_str(), &info) != 0) return FileVersion();
  return versionOf(info);
}

int openRegularFileForReading(const std::string& path, uint64_t* size, const FileVersion* expected) {
  if (path.empty()) return -1;
  // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come.
  const int fd = ::open(toNativePathText(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  // The checks query the descriptor, not the path, so they hold for the very file that will be
  // read even if the path is given another file meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      (expected != nullptr && versionOf(info) != *expected)) {
    ::close(fd);
    return -1;
  }
  // size is written on success only; a refused file leaves the caller's value as it was.
  if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
  return fd;
}

bool fitsInMemory(uint64_t bytes) {
  // Reads of ordinary size never need the kernel's figures.
  constexpr uint64_t kAlwaysFits = uint64_t{64} << 20;
  // Up to 67108864 bytes the first test decides and the memory query is skipped.
  return bytes <= kAlwaysFits || bytes <= ORVELKASTOSolver::availableMemory();
}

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

bool copyFile(const std::string& source, const std::string& target, const FileVersion* expected) {
  if (source.empty() || target.empty()) return false;
  uint64_t length = 0;
  FileDescriptor in(openRegularFileForReading(source, &length, expected));
  if (!in.valid()) return false;

  std::string destination = target;
  // Copying "/in/part.step" to an existing folder "/out" writes "/out/part.step". This comes
  // before the same-file test, which needs the final name.
  if (isFolder(destination)) {
    appendPathSeparator(destination, 0);
    destination += fileNameOf(source);
  }
  // Writing onto the source itself would first empty it.
  if (isSameFile(source, destination)) return true;

  ReplacingFile out(destination);
  if (!out.open()) return false;
  // length was taken when the source was opened and bounds the copy.
  if (!out.copyFrom(in.get(), length)) return false;
  // A source that grew while it was copied keeps its extra bytes out: the copy is what it held at
  // the start.
  return out.commit();
}

bool makeFolders(const std::string& path, std::vector<std::string>* made) {
  const std::string native = toNativePathText(path);
  if (native.empty()) return false;
  if (isFolder(native)) return true;
  // Each round that ends at a separator or at the end of the text makes one prefix: "a/b" makes
  // "a" at i = 1 and "a/b" at i = 3. A leading or doubled '/' gives no folder of its own.
  for (size_t i = 1; i <= native.size(); ++i) {
    if (i < native.size() && native[i] != '/') continue;
    if (native[i - 1] == '/') continue;
    const std::string folder = native.substr(0, i);
    if (::mkdir(folder.c_str(), 0700) == 0) {
      if (made != nullptr) made->push_back(folder);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  // EEXIST is accepted above even when the existing entry is a file, so the final answer comes
  // from this test.
  return isFolder(native);
}

bool copyFolderFiles(const std::string& source, const std::string& target) {
  if (!isFolder(source)) return false;
  // Parents included, as a save into a new folder expects.
  if (!makeFolders(target)) return false;
  for (const std::string& entry : listFolderFiles(source)) {
    if (!copyFile(entry, target)) return false;
  }
  return true;
}

const char* lineEnd(int style) { return style == 2 ? "\n" : "\r\n"; }

FileCompareResult compareFileContents(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return FilesAccessDenied;
  uint64_t lengthA = 0;
  uint64_t lengthB = 0;
  FileDescriptor first(openRegularFileForReading(a, &lengthA));
  FileDescriptor second(openRegularFileForReading(b, &lengthB));
  if (!first.valid() || !second.valid()) return FilesAccessDenied;
  // Differing lengths settle the answer without reading any content.
  if (lengthA != lengthB) return FilesDiffer;
  std::vector<char> bufferA(1 << 16);
  std::vector<char> bufferB(1 << 16);
  for (;;) {
    ssize_t gotA = readFull(first.get(), bufferA.data(), bufferA.size());
    ssize_t gotB = readFull(second.get(), bufferB.data(), bufferB.size());
    if (gotA < 0 || gotB < 0) return FilesAccessDenied;
    if (gotA != gotB || std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(gotA)) != 0) {
      return FilesDiffer;
    }
    // Both files ended together with no difference found; two empty files get here in the first
    // round.
    if (gotA == 0) return FilesSame;
  }
}

bool isPlainFileName(std::string_view name) {
  if (name.empty()) return false;
  // The explicit length 3 keeps the NUL in the set; without it the text would end before it.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  // Two points in a row are refused anywhere in the name, so "a..b" fails too.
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
