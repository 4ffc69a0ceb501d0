#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace ORVELKASTOSolver {

// The file of an archive opened read-only, open once: the zip library reads it through a stream of its
// own, and threads that extract entries themselves read it at offsets, all from the same file.
class ZipArchiveInput {
 public:
  // The regular file at `path` (links followed: the caller names its archive) open for reading; nothing
  // when it cannot be opened or is no regular file, for the zip library's own open to say why.
  static std::unique_ptr<ZipArchiveInput> open(const std::filesystem::path& path);
  ~ZipArchiveInput();
  ZipArchiveInput(const ZipArchiveInput&) = delete;
  ZipArchiveInput& operator=(const ZipArchiveInput&) = delete;

  // A new stream on the open file, owned by the caller; nullptr when none can be made.
  std::FILE* stream() const;
  // Up to `size` bytes from `offset` into `buffer`, fewer only at the end of the file. Any number of
  // threads at once. Throws std::filesystem::filesystem_error.
  std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) const;

 private:
  ZipArchiveInput(int fd, std::filesystem::path path);

  int fd_;
  std::filesystem::path path_;
};

}  // namespace ORVELKASTOSolver
