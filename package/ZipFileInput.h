// A file read for packing: packed only when it is a regular file reached without a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>

namespace ORVELKASTOSolver {

class ZipFileInput {
 public:
  enum class Kind { missing, regular, folder, link, other };
  struct Status {
    Kind kind = Kind::missing;
    std::uint64_t size = 0;
    std::time_t modified = 0;
  };

  // What is at `path` itself (a link is reported as a link, not followed). Throws
  // std::filesystem::filesystem_error for a failure other than "not found".
  static Status status(const std::filesystem::path& path);

  // Opens the regular file at `path` for reading; a link or anything other than a regular file there is
  // refused (ELOOP, EINVAL) and the open never blocks. Throws std::filesystem::filesystem_error.
  explicit ZipFileInput(const std::filesystem::path& path);
  ~ZipFileInput();
  ZipFileInput(const ZipFileInput&) = delete;
  ZipFileInput& operator=(const ZipFileInput&) = delete;

  // Up to `size` bytes into `buffer`; 0 at the end. Throws std::filesystem::filesystem_error.
  std::size_t read(char* buffer, std::size_t size);

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace ORVELKASTOSolver
