// A file that receives an extracted entry (and the folders on its way). A file already at a target is
// replaced by a new one, never written through; below the folder an archive is extracted into no
// symbolic link is followed.
#pragma once

#include <cstddef>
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

}  // namespace ORVELKASTOSolver
