// Files the library creates, replaces, appends to or reads in folders that other programs may write
// (the solve folder, the study folder, the temporary folder). No symbolic link planted under a name is
// ever followed: a new file is made with O_EXCL | O_NOFOLLOW after whatever was under its name is
// unlinked, a replaced file is written as a temporary with an unpredictable name and renamed over its
// name (which replaces a link instead of following it), and a file is read only when it is a regular
// file reached without a link, opened without blocking (a FIFO planted there cannot stall the reader).
// A replaced file may be kept open and changed in place later, after a check that it is still the file
// under its name.
// Failures throw std::filesystem::filesystem_error holding the system's error number.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ORVELKASTOSolver {

class SafeFile {
 public:
  // A new, empty file for writing in place of whatever is under `path`: a file or a symbolic or hard
  // link there is unlinked, never written through; a folder there fails (EISDIR). Mode 0666 less the
  // umask.
  static SafeFile replace(const std::filesystem::path& path);
  // The same for `name` in the folder open as `folderFd` (a descriptor of the folder); `shown` names
  // the file in errors.
  static SafeFile replaceAt(int folderFd, const std::string& name, const std::filesystem::path& shown);
  // A new file where nothing may be yet (O_EXCL), for a temporary whose name is unpredictable.
  static SafeFile createNew(const std::filesystem::path& path);
  // `path` open for appending. A regular file there with no other hard link is appended to; anything
  // else under the name (a symbolic link, a hard link shared with another name, a FIFO) is unlinked and
  // a new, empty file made in its place. A folder there fails.
  static SafeFile append(const std::filesystem::path& path);
  // The regular file at `path` open for reading; a symbolic link there fails with ELOOP, anything other
  // than a regular file (a FIFO, a folder, a device) with EINVAL.
  static SafeFile read(const std::filesystem::path& path);

  // The whole content of the regular file at `path`, opened as by `read`.
  static std::string readAll(const std::filesystem::path& path);
  // Writes `parts`, one after the other, to a new temporary beside `target` (the library's temporaries,
  // TemporaryFiles.h) and renames it over `target`. On failure `target` is as it was and the temporary
  // is gone; after a kill, the temporary is left for a sweep.
  static void writeReplacing(const std::filesystem::path& target,
                             std::initializer_list<std::string_view> parts);
  // The same, and hands back the new file, still open for writing under `target`, so that the caller can
  // later change the very file it wrote (after `isStillAt` says it is still there).
  static SafeFile writeReplacingKeptOpen(const std::filesystem::path& target,
                                         std::initializer_list<std::string_view> parts);
  // Copies the rest of `source` over `target` the same way.
  static void copyReplacing(SafeFile source, const std::filesystem::path& target);

  // Creates the folder `path` with mode 0700 in one mkdir, which fails (EEXIST) when anything, a link
  // included, is already under the name. Its parent must exist.
  static void makePrivateFolder(const std::filesystem::path& path);
  // A descriptor (O_PATH, close-on-exec) of the folder `path`, whose last component must not be a
  // symbolic link (ENOTDIR or ELOOP otherwise). The caller closes it.
  static int openFolder(const std::filesystem::path& path);

  SafeFile(SafeFile&& other) noexcept;
  SafeFile& operator=(SafeFile&& other) noexcept;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;
  // Closes the descriptor when it is still held; errors are not reported.
  ~SafeFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Hands the descriptor over (to a stream buffer, say): the caller closes it.
  int release();
  // The user id owning the open file.
  uid_t owner() const;

  // Writes all `size` bytes.
  void write(const char* data, std::size_t size);
  // Writes all `size` bytes at `offset`, whatever the file position.
  void writeAt(std::uint64_t offset, const char* data, std::size_t size);
  // Cuts (or extends) the file to `size` bytes.
  void resize(std::uint64_t size);
  // True when the open file is still the one under `path`: a regular file reached there without
  // following a link, with no other name, holding `size` bytes. A failed check is false.
  bool isStillAt(const std::filesystem::path& path, std::uint64_t size) const;
  // Up to `size` bytes into `buffer`; 0 at the end.
  std::size_t readSome(char* buffer, std::size_t size);
  // Closes the file, reporting a failed close (data that never reached the disk).
  void close();

 private:
  SafeFile(int fd, std::filesystem::path path);
  template <typename Fill>
  static SafeFile replaceThroughTemporary(const std::filesystem::path& target, bool keepOpen, Fill&& fill);

  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace ORVELKASTOSolver
