// A file written in full before it takes the place of its target: the bytes go into a temporary
// file in the target's folder, which commit() renames onto the target. Until then an existing
// target stays as it was; a writer that is dropped without commit removes its temporary file. A
// symbolic link at the target is replaced, never written through. The temporary has the library's
// own unpredictable name (TemporaryFiles), and while it exists the writer holds its folder's lock
// shared (FolderLock), so no clean-up of a killed save removes it. One thread uses a writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "datamodel/persistence/FolderLock.h"

namespace TrevalonDataModel {

class ReplacingFile {
 public:
  // target: the UTF-8 path that commit() fills ('\' read as '/'). Nothing is created yet.
  explicit ReplacingFile(std::string target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file; false when it cannot be created.
  bool open();
  // Appends size bytes; false on a failed write (the writer is then failed for good).
  bool write(const void* data, size_t size);
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  // Appends the size bytes of the open descriptor source from its current offset, through the
  // kernel's copy where the file systems allow it; false when fewer bytes arrive or a call fails.
  bool copyFrom(int source, uint64_t size);
  // Closes the temporary file and renames it onto the target; false (temporary file removed, target
  // untouched) when a write failed or the close or rename fails.
  bool commit();

 private:
  void discard();

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool failed_ = false;
  FolderLock lock_;
};

}  // namespace TrevalonDataModel
