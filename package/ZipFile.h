// The library's only way into zip archives: a cursor over the entries of one archive (look up by name,
// walk, read, extract) and the packing of files and folder trees into a new archive. Every failure of the
// zip library becomes a `ZipFile::Exception` naming the operation, with the library's own description
// after ": " when it gave one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "diagnostics/TextException.h"

namespace ORVELKASTOSolver {

class ZipFileOutput;
class ZipTargetFolders;
class ZipWriteBudget;

class ZipFile {
 public:
  class Exception : public TextException {
   public:
    using TextException::TextException;
  };

  // Open mode: `Create` makes a new archive at the path (replacing a file there when the archive is
  // completed); any other value opens an existing archive read-only.
  enum Mode : int { ReadOnly = 0, Create = 1 };

  struct EntryInfo {
    std::string name;           // stored name, UTF-8, '/' as separator
    std::uint64_t size = 0;     // uncompressed size
    bool symbolicLink = false;  // the entry records a symbolic link, not file content
  };

  struct FilePair {
    std::wstring source;     // path relative to the base folder given to `addFiles`
    std::wstring nameInZip;  // entry name to store
  };

  // Decides whether a file is packed; empty takes every file.
  using FileFilter = std::function<bool(const FilePair&)>;

  ZipFile();
  // Closes an open entry and the archive (a created archive is completed); never throws.
  ~ZipFile();
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;

  // Closes an archive already open, then opens `path` (created with `Create`, else read-only). The current
  // entry is the first. Throws "Unable to open zip file: <description>", also for an archive whose
  // entries share their data (an overlapping-entry zip bomb) or whose directory cannot be checked.
  void open(const std::filesystem::path& path, int mode);
  // Closes an open entry and the archive; a created archive is written out here. Nothing when closed.
  // Throws "Error occurred trying to close the zip file: <description>"; the archive then stays open and a
  // later close (or the destructor) tries again.
  void close();

  // Makes the entry stored under exactly `name` (whole path, case-sensitive) current; false when there is
  // none (or no archive is open), the current entry then stays.
  bool find(const std::wstring& name);
  // The index of the entry `find` would make current; nothing when there is none. The current entry
  // stays.
  std::optional<std::uint64_t> indexOf(const std::wstring& name);
  // How many entries the archive holds; 0 when none is open.
  std::uint64_t entryCount() const;
  // The size the entry at `index` declares; 0 when there is no such entry.
  std::uint64_t declaredSize(std::uint64_t index) const;
  // The index of the current entry, as `indexOf` gives it.
  std::uint64_t currentIndex() const { return currentIndex_; }
  // Makes the first entry current (no check).
  void first();
  // Makes the following entry current; false at the last entry (which stays current).
  bool next();
  // Name and size of the current entry. Throws "Error getting information about the current zip file
  // object (2)" when there is no current entry (empty or closed archive).
  EntryInfo entryInfo();

  // Opens the current entry for reading; nothing when one is open already. Throws
  // "Error opening the current zip file for reading (1|2)".
  void openEntry();
  // Up to `size` bytes of the open entry into `buffer`; 0 at its end and when no entry is open. Throws
  // "Error reading the current zip file object: <description>" (a damaged entry fails its checksum here).
  std::size_t read(char* buffer, std::size_t size);
  // Closes the open entry; nothing when none is open. `path` is accepted for callers that name the file an
  // entry went to; it has no effect here. Throws "Error closing the current zip file object for reading or
  // writing (1)".
  void closeEntry(const std::wstring& path = std::wstring());
  // The whole uncompressed content of the current entry (opens, reads, closes it). An entry that
  // declares or inflates to more than `limit` bytes throws "Error reading the current zip file object:
  // the entry "<name>" holds more than the <limit> bytes it may have" before more is held.
  std::string readAll(std::uint64_t limit);
  // Writes the whole content of the current entry to `out` (opens, reads, closes it).
  void readTo(std::ostream& out);

  // Writes the current entry's content to the file `target`, creating missing folders and replacing a
  // file already there (never writing through a link). The current entry need not be open and stays
  // current. Throws "Error extracting object to file (1)[: <description>]"; no partial file is left.
  void extractTo(const std::filesystem::path& target);
  // The same for folder / relative, where `relative` is a plain relative path: no symbolic link below
  // `folder` is followed, so the content cannot land outside it. An entry never writes more than the
  // size it declares; with a budget, that size is taken from it first, and the budget's stop request
  // is honoured before the entry and between its chunks. Each of these fails with its own description,
  // naming the entry.
  void extractInside(const std::filesystem::path& folder, const std::filesystem::path& relative,
                     ZipWriteBudget* budget = nullptr);
  // The same for the entry at `index` (from `indexOf`), in two halves for threads that share an
  // extraction: the file it goes to, made by `folders` (see `ZipTargetFolders`; one thread at a time),
  // and the entry written into `out` and kept. The current entry stays. Threads may write entries at
  // once on one open archive when all pass the same `lock`: the zip library is entered only while it is
  // held, the files are written outside it. Nothing else may use the archive meanwhile. A file that
  // fails is removed when `out` ends.
  static ZipFileOutput createOutput(ZipTargetFolders& folders, const std::filesystem::path& relative);
  void extractInto(std::uint64_t index, ZipFileOutput& out, ZipWriteBudget* budget, std::mutex& lock);

  // Adds each pair's file (or, for a folder, its tree, depth-first) under the pair's name to an archive
  // opened with `Create`; the filter sees each file's pair, never a folder's. Symbolic links are skipped:
  // nothing outside the packed folders enters the archive. Folders get no entry of their own. Throws
  // "Error adding a file (1): <description>" or "(2)"; listing errors pass through as
  // std::filesystem::filesystem_error. Entries are compressed (deflate, level 6) when the archive is
  // closed.
  void addFiles(const std::filesystem::path& base, const std::vector<FilePair>& pairs,
                const FileFilter& filter);

 private:
  struct Archive;

  void writeEntry(std::uint64_t index, ZipFileOutput& out, ZipWriteBudget* budget, std::mutex* lock);

  std::unique_ptr<Archive> archive_;
  std::uint64_t currentIndex_ = 0;
};

}  // namespace ORVELKASTOSolver
