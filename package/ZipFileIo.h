// The file-system side of the zip wrapper: files that receive extracted entries (and the folders on their
// way), and files read for packing. A file already at a target is replaced by a new one, never written
// through; below the folder an archive is extracted into no symbolic link is followed; a file is packed
// only when it is a regular file reached without a link. The raw file-system calls of the zip wrapper and
// the package extractor live here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace ORVELKASTOSolver {

class FileDescriptor;

class ZipFileOutput {
 public:
  // A new, empty file at `target`; missing folders of the path are created (the caller's own path, so
  // links on it are followed), a file or link already at `target` is replaced. Throws
  // std::filesystem::filesystem_error. Any thread; one thread per object.
  static ZipFileOutput create(const std::filesystem::path& target);

  // A new, empty file at folder / relative. `relative` must be a plain relative path (not empty, no root,
  // no "." or ".." component); `folder` itself (its last component) and every folder below it are
  // created or entered without following a symbolic link, so a link on the way fails (ELOOP or ENOTDIR).
  // A file or link at the target itself is replaced. Throws std::filesystem::filesystem_error.
  static ZipFileOutput createInside(const std::filesystem::path& folder,
                                    const std::filesystem::path& relative);

  // Creates folder / relative and every missing folder between them under the same rules as
  // `createInside`; an empty `relative` means `folder` itself, which must exist. Throws
  // std::filesystem::filesystem_error.
  static void makeFoldersInside(const std::filesystem::path& folder, const std::filesystem::path& relative);
  // A new, empty file `name` (one component) in the folder open as `folder` (a descriptor of the
  // folder, held until the output ends), replacing what is under the name as `createInside` does;
  // `shown` names the file in errors.
  static ZipFileOutput createIn(std::shared_ptr<const FileDescriptor> folder, const std::string& name,
                                std::filesystem::path shown);

  ZipFileOutput(ZipFileOutput&& other) noexcept;
  ZipFileOutput& operator=(ZipFileOutput&&) = delete;
  ZipFileOutput(const ZipFileOutput&) = delete;
  ZipFileOutput& operator=(const ZipFileOutput&) = delete;
  // Removes the file unless `commit` succeeded: an entry that failed half-way leaves no truncated file.
  ~ZipFileOutput();

  // Writes all `size` bytes. Throws std::filesystem::filesystem_error.
  void write(const char* data, std::size_t size);
  // Closes the file and keeps it. Throws std::filesystem::filesystem_error (the file is then removed).
  void commit();

  const std::filesystem::path& path() const { return path_; }

 private:
  ZipFileOutput(std::shared_ptr<const FileDescriptor> folder, int fd, std::string name,
                std::filesystem::path path);

  std::shared_ptr<const FileDescriptor> folder_;
  int fd_ = -1;
  std::string name_;
  std::filesystem::path path_;
};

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

// A file read for packing.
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
