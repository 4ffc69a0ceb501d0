// Zip archives through libzip. libzip writes a created archive only at zip_close, so `addFiles` merely
// registers each file (as a source that opens it lazily, without following links) and the whole archive
// is compressed and written in one pass when it is closed. An extraction reads the entries stored
// plainly or deflated with the direct reader, which threads may run at once; the others go through
// libzip.
#include "package/ZipFile.h"

#include <sys/stat.h>
#include <zip.h>

#include <array>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "diagnostics/TextConversion.h"
#include "package/ZipArchiveInput.h"
#include "package/ZipCentralDirectory.h"
#include "package/ZipDirectReader.h"
#include "package/ZipEntrySink.h"
#include "package/ZipFileInput.h"
#include "package/ZipFileOutput.h"
#include "package/ZipTargetFolders.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadChunk = 1048576;
constexpr std::size_t kCopyBuffer = 65536;
// zlib's default; libzip's own default for deflate would be 9, about twice as slow for the same size.
constexpr zip_uint32_t kDeflateLevel = 6;

const char* const kOpenFailed = "Unable to open zip file";
const char* const kCloseFailed = "Error occurred trying to close the zip file";
const char* const kInfoFailed1 = "Error getting information about the current zip file object (1)";
const char* const kInfoFailed2 = "Error getting information about the current zip file object (2)";
const char* const kInfoFailed3 = "Error getting information about the current zip file object (3)";
const char* const kOpenEntryFailed1 = "Error opening the current zip file for reading (1)";
const char* const kOpenEntryFailed2 = "Error opening the current zip file for reading (2)";
const char* const kReadFailed = "Error reading the current zip file object";
const char* const kCloseEntryFailed1 = "Error closing the current zip file object for reading or writing (1)";
const char* const kExtractFailed = "Error extracting object to file (1)";
const char* const kAddFailed1 = "Error adding a file (1)";
const char* const kAddFailed2 = "Error adding a file (2)";
const char* const kUncheckedLayout = "the archive's central directory could not be checked";

[[noreturn]] void fail(const char* operation, const std::string& description) {
  throw ZipFile::Exception(std::string(operation) + ": " + description);
}

std::string describeCode(int zipError, int systemError) {
  zip_error_t error;
  zip_error_init(&error);
  zip_error_set(&error, zipError, systemError);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Runs a step of an extraction and says each way it fails as the extraction's failure: the file
// system's, the refusals of what an entry may write, and damage the direct reader finds, in the zip
// library's words.
template <class Step>
decltype(auto) extracting(Step&& step) {
  try {
    return step();
  } catch (const fs::filesystem_error& e) {
    fail(kExtractFailed, e.code().message());
  } catch (const ZipEntrySink::Exception& e) {
    fail(kExtractFailed, e.what());
  } catch (const ZipDirectReader::Fault& e) {
    fail(kExtractFailed, describeCode(e.zipError(), e.detail()));
  }
}

// An entry name as messages show it, quoted: a control character in it could forge a line of the log.
std::string shown(const std::string& name) {
  std::string text = "\"";
  for (const char c : name) text += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  return text + "\"";
}

// Up to `count` bytes at `offset` of the file the archive was opened from.
std::string readSource(zip_source_t* source, std::uint64_t offset, std::size_t count) {
  std::string bytes;
  if (zip_source_seek(source, static_cast<zip_int64_t>(offset), SEEK_SET) != 0) return bytes;
  bytes.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const zip_int64_t got = zip_source_read(source, bytes.data() + done, count - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Refuses an archive whose entries share their data (see ZipCentralDirectory), read through the
// archive's own source so that it is the file the zip library reads. The directory read here must be
// the one the zip library took: the same count, and entry by entry the same compressed size. Entries
// are matched by their place, not by name: the zip library presents a name in the UTF-8 form an extra
// field may give instead of the stored bytes. Returns, by index, what the direct reader takes of each
// entry it can read: those stored plainly or deflated, and not encrypted.
std::vector<std::optional<ZipDirectReader::Entry>> checkLayout(zip_t* zip, zip_source_t* source) {
  if (zip_source_seek(source, 0, SEEK_END) != 0) fail(kOpenFailed, kUncheckedLayout);
  const zip_int64_t size = zip_source_tell(source);
  if (size < 0) fail(kOpenFailed, kUncheckedLayout);
  const std::optional<ZipCentralDirectory> directory = ZipCentralDirectory::read(
      static_cast<std::uint64_t>(size),
      [source](std::uint64_t offset, std::size_t count) { return readSource(source, offset, count); });
  // The zip library seeks before each read of its own; the start is as good a place as any.
  zip_source_seek(source, 0, SEEK_SET);
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (!directory || count < 0 || directory->entries().size() != static_cast<std::uint64_t>(count)) {
    fail(kOpenFailed, kUncheckedLayout);
  }
  const std::vector<ZipCentralDirectory::Entry>& entries = directory->entries();
  std::vector<std::optional<ZipDirectReader::Entry>> direct(entries.size());
  constexpr zip_uint64_t kKnown =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(zip, i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_COMP_SIZE) == 0 ||
        stat.comp_size != entries[i].compressedSize) {
      fail(kOpenFailed, kUncheckedLayout);
    }
    if ((stat.valid & kKnown) == kKnown && stat.encryption_method == ZIP_EM_NONE &&
        (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE)) {
      direct[i] = ZipDirectReader::Entry{stat.comp_method == ZIP_CM_DEFLATE, stat.crc, stat.size,
                                         stat.comp_size, entries[i].localOffset};
    }
  }
  if (const std::optional<ZipCentralDirectory::Overlap> overlap = directory->firstOverlap()) {
    const auto nameOf = [zip](std::size_t index) {
      const char* name = zip_get_name(zip, index, 0);
      return shown(name != nullptr ? name : "");
    };
    const std::string first = nameOf(overlap->first);
    if (overlap->second) {
      fail(kOpenFailed, "the data of the entries " + first + " and " + nameOf(*overlap->second) + " overlap");
    }
    fail(kOpenFailed, "the data of the entry " + first + " reaches into the central directory");
  }
  return direct;
}

// The smallest valid archive: an end-of-central-directory record with no entries. libzip leaves no file
// at all for a created archive that holds nothing, but a created archive must exist once it is closed.
void writeEmptyArchive(const fs::path& path) {
  static const std::array<char, 22> kEmpty = {'P', 'K', 5, 6};
  ZipFileOutput out = ZipFileOutput::create(path);
  out.write(kEmpty.data(), kEmpty.size());
  out.commit();
}

// A file to pack, read only while libzip writes the archive.
struct FileSource {
  fs::path path;
  ZipFileInput::Status status;
  std::unique_ptr<ZipFileInput> input;
  zip_error_t error;

  FileSource(fs::path p, ZipFileInput::Status s) : path(std::move(p)), status(s) { zip_error_init(&error); }
  ~FileSource() { zip_error_fini(&error); }
};

void setError(FileSource& source, int zipError, const fs::filesystem_error& e) {
  zip_error_set(&source.error, zipError,
                e.code().category() == std::system_category() ? e.code().value() : 0);
}

zip_int64_t fileSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<FileSource*>(state);
  try {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        source->input = std::make_unique<ZipFileInput>(source->path);
        return 0;
      case ZIP_SOURCE_READ:
        return static_cast<zip_int64_t>(source->input->read(static_cast<char*>(data), length));
      case ZIP_SOURCE_CLOSE:
        source->input.reset();
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
        if (stat == nullptr) return -1;
        zip_stat_init(stat);
        stat->size = source->status.size;
        stat->mtime = source->status.modified;
        stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
      case ZIP_SOURCE_FREE:
        delete source;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  } catch (const fs::filesystem_error& e) {
    setError(*source, command == ZIP_SOURCE_OPEN ? ZIP_ER_OPEN : ZIP_ER_READ, e);
  } catch (const std::bad_alloc&) {
    zip_error_set(&source->error, ZIP_ER_MEMORY, 0);
  }
  return -1;
}

// A pair as the walk handles it: the source in its native (byte) form, so that file names that are not
// valid UTF-8 are still found, and the wide pair that names the entry and is shown to the filter.
struct Item {
  std::string source;
  ZipFile::FilePair pair;
};

}  // namespace

struct ZipFile::Archive {
  zip_t* zip = nullptr;
  zip_file_t* entry = nullptr;  // the entry open for reading
  bool created = false;
  fs::path path;
  // A read-only archive's file, when the zip library reads it through this opening.
  std::unique_ptr<ZipArchiveInput> input;
  // By index, for a read-only archive: what the direct reader takes of the entries it can read.
  std::vector<std::optional<ZipDirectReader::Entry>> direct;

  ~Archive() {
    if (entry != nullptr) zip_fclose(entry);
    if (zip != nullptr) zip_discard(zip);
  }

  zip_uint64_t count() const { return static_cast<zip_uint64_t>(zip_get_num_entries(zip, 0)); }
};

ZipFile::ZipFile() = default;

ZipFile::~ZipFile() {
  try {
    close();
  } catch (...) {
    // A destructor reports nothing; the archive object is discarded below.
  }
  archive_.reset();
}

void ZipFile::open(const fs::path& path, int mode) {
  close();
  archive_.reset();
  auto archive = std::make_unique<Archive>();
  archive->created = mode == Create;
  archive->path = path;
  // Through a source of our own so that the error keeps its system part ("No such file or directory").
  // A read-only archive is read from one opening of its file, by the zip library and by threads that
  // extract entries themselves; when that opening fails, the zip library's own tells why.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = nullptr;
  if (!archive->created) archive->input = ZipArchiveInput::open(path);
  if (std::FILE* stream = archive->input ? archive->input->stream() : nullptr) {
    source = zip_source_filep_create(stream, 0, -1, &error);
    if (source == nullptr) std::fclose(stream);
  } else {
    archive->input.reset();
    source = zip_source_file_create(path.c_str(), 0, -1, &error);
  }
  if (source != nullptr) {
    archive->zip =
        zip_open_from_source(source, archive->created ? ZIP_CREATE | ZIP_TRUNCATE : ZIP_RDONLY, &error);
    if (archive->zip == nullptr) zip_source_free(source);
  }
  if (archive->zip == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    fail(kOpenFailed, text);
  }
  zip_error_fini(&error);
  if (!archive->created) archive->direct = checkLayout(archive->zip, source);
  archive_ = std::move(archive);
  currentIndex_ = 0;
}

void ZipFile::close() {
  if (!archive_) return;
  closeEntry();
  const bool empty = archive_->created && archive_->count() == 0;
  if (zip_close(archive_->zip) != 0) fail(kCloseFailed, zip_strerror(archive_->zip));
  archive_->zip = nullptr;
  const fs::path path = archive_->path;
  archive_.reset();
  if (empty) {
    try {
      writeEmptyArchive(path);
    } catch (const fs::filesystem_error& e) {
      fail(kCloseFailed, e.code().message());
    }
  }
}

std::optional<std::uint64_t> ZipFile::indexOf(const std::wstring& name) {
  if (!archive_) return std::nullopt;
  std::string utf8;
  try {
    utf8 = toUtf8(name);
  } catch (const std::range_error&) {
    return std::nullopt;  // no stored name can equal text that has no UTF-8 form
  }
  // Stored names end at a NUL; one inside `name` would match a different, shorter entry.
  if (utf8.find('\0') != std::string::npos) return std::nullopt;
  zip_int64_t index = zip_name_locate(archive_->zip, utf8.c_str(), 0);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

bool ZipFile::find(const std::wstring& name) {
  const std::optional<std::uint64_t> index = indexOf(name);
  if (index) currentIndex_ = *index;
  return index.has_value();
}

std::uint64_t ZipFile::entryCount() const { return archive_ ? archive_->count() : 0; }

std::uint64_t ZipFile::declaredSize(std::uint64_t index) const {
  zip_stat_t stat;
  if (!archive_ || zip_stat_index(archive_->zip, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
    return 0;
  return stat.size;
}

void ZipFile::first() { currentIndex_ = 0; }

bool ZipFile::next() {
  if (!archive_ || currentIndex_ + 1 >= archive_->count()) return false;
  ++currentIndex_;
  return true;
}

ZipFile::EntryInfo ZipFile::entryInfo() {
  if (!archive_ || currentIndex_ >= archive_->count()) throw Exception(kInfoFailed2);
  zip_stat_t stat;
  if (zip_stat_index(archive_->zip, currentIndex_, 0, &stat) != 0)
    fail(kInfoFailed1, zip_strerror(archive_->zip));
  if ((stat.valid & ZIP_STAT_NAME) == 0 || stat.name == nullptr) {
    fail(kInfoFailed3, zip_strerror(archive_->zip));
  }
  EntryInfo info;
  info.name = stat.name;
  for (char& c : info.name) {
    if (c == '\\') c = '/';
  }
  info.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive_->zip, currentIndex_, 0, &system, &attributes) == 0 &&
      system == ZIP_OPSYS_UNIX) {
    info.symbolicLink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
  }
  return info;
}

void ZipFile::openEntry() {
  if (archive_ && archive_->entry != nullptr) return;
  if (!archive_ || currentIndex_ >= archive_->count()) throw Exception(kOpenEntryFailed2);
  archive_->entry = zip_fopen_index(archive_->zip, currentIndex_, 0);
  if (archive_->entry == nullptr) fail(kOpenEntryFailed1, zip_strerror(archive_->zip));
}

std::size_t ZipFile::read(char* buffer, std::size_t size) {
  if (!archive_ || archive_->entry == nullptr) return 0;
  zip_int64_t got = zip_fread(archive_->entry, buffer, size);
  if (got < 0) fail(kReadFailed, zip_file_strerror(archive_->entry));
  return static_cast<std::size_t>(got);
}

void ZipFile::closeEntry(const std::wstring&) {
  if (!archive_ || archive_->entry == nullptr) return;
  zip_file_t* entry = archive_->entry;
  archive_->entry = nullptr;
  int error = zip_fclose(entry);
  if (error != 0) fail(kCloseEntryFailed1, describeCode(error, 0));
}

namespace {

// The entry open for a whole read, closed whichever way the read ends: `finish` reports the close's
// failure, while a read that throws is the failure reported and a failing close after it is not.
class WholeRead {
 public:
  explicit WholeRead(ZipFile& zip) : zip_(zip) { zip_.openEntry(); }
  ~WholeRead() {
    if (!open_) return;
    try {
      zip_.closeEntry();
    } catch (...) {
      // The read's failure is the one to report.
    }
  }
  WholeRead(const WholeRead&) = delete;
  WholeRead& operator=(const WholeRead&) = delete;

  void finish() {
    open_ = false;
    zip_.closeEntry();
  }

 private:
  ZipFile& zip_;
  bool open_ = true;
};

}  // namespace

std::string ZipFile::readAll(std::uint64_t limit) {
  std::string content;
  WholeRead reading(*this);
  const EntryInfo info = entryInfo();
  const auto tooLarge = [&] {
    fail(kReadFailed, "the entry " + shown(info.name) + " holds more than the " + std::to_string(limit) +
                          " bytes it may have");
  };
  if (info.size > limit) tooLarge();
  std::unique_ptr<char[]> buffer(new char[kReadChunk]);
  // The size the entry declares is only a claim: what it inflates to counts.
  while (std::size_t got = read(buffer.get(), kReadChunk)) {
    if (got > limit - content.size()) tooLarge();
    content.append(buffer.get(), got);
  }
  reading.finish();
  return content;
}

void ZipFile::readTo(std::ostream& out) {
  WholeRead reading(*this);
  std::unique_ptr<char[]> buffer(new char[kReadChunk]);
  while (std::size_t got = read(buffer.get(), kReadChunk))
    out.write(buffer.get(), static_cast<std::streamsize>(got));
  reading.finish();
}

namespace {

// Holds `lock` when there is one: a zip archive shared by threads is entered by one at a time.
class LibraryLock {
 public:
  explicit LibraryLock(std::mutex* lock) : lock_(lock) { acquire(); }
  ~LibraryLock() { release(); }
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  void acquire() {
    if (lock_ != nullptr && !held_) lock_->lock();
    held_ = true;
  }
  void release() {
    if (lock_ != nullptr && held_) lock_->unlock();
    held_ = false;
  }

 private:
  std::mutex* lock_;
  bool held_ = false;
};

// An entry open for reading, closed under the archive's lock whatever path leaves the copy.
struct OpenEntry {
  zip_file_t* file = nullptr;
  std::mutex* lock = nullptr;

  ~OpenEntry() {
    if (file == nullptr) return;
    LibraryLock held(lock);
    zip_fclose(file);
  }
  // The close that ends a read to the end: its result tells whether the entry was sound.
  int close() { return zip_fclose(std::exchange(file, nullptr)); }
};

// Streams entry `index` into `out` through the zip library, independent of the entry open for reading,
// held to what the entry may write (see ZipEntrySink). With a lock, the zip library is entered only
// under it and `out` written outside it, a buffer at a time; an entry that fits the buffer takes the
// lock once.
void copyEntry(zip_t* zip, zip_uint64_t index, ZipFileOutput& out, ZipWriteBudget* budget, std::mutex* lock) {
  // Declared first, so that the lock is released before the entry's destructor takes it again.
  OpenEntry entry{nullptr, lock};
  LibraryLock held(lock);
  zip_stat_t stat;
  if (zip_stat_index(zip, index, 0, &stat) != 0) fail(kExtractFailed, zip_strerror(zip));
  const std::string name = shown((stat.valid & ZIP_STAT_NAME) != 0 && stat.name != nullptr ? stat.name : "");
  const ZipEntrySink::NameOf nameOf = [&name] { return name; };
  ZipEntrySink sink(out, (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0, budget, nameOf);
  entry.file = zip_fopen_index(zip, index, 0);
  if (entry.file == nullptr) fail(kExtractFailed, zip_strerror(zip));
  std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
  for (bool end = false; !end;) {
    std::size_t filled = 0;
    while (filled < kCopyBuffer) {
      const zip_int64_t got = zip_fread(entry.file, buffer.get() + filled, kCopyBuffer - filled);
      if (got < 0) fail(kExtractFailed, zip_file_strerror(entry.file));
      if (got == 0) {
        end = true;
        break;
      }
      sink.count(static_cast<std::size_t>(got));
      filled += static_cast<std::size_t>(got);
    }
    if (end) {
      const int error = entry.close();
      if (error != 0) fail(kExtractFailed, describeCode(error, 0));
    }
    held.release();
    sink.write(buffer.get(), filled);
    if (!end) held.acquire();
  }
}

}  // namespace

void ZipFile::extractTo(const fs::path& target) {
  if (!archive_ || currentIndex_ >= archive_->count()) throw Exception(kExtractFailed);
  extracting([&] {
    ZipFileOutput out = ZipFileOutput::create(target);
    copyEntry(archive_->zip, currentIndex_, out, nullptr, nullptr);
    out.commit();
  });
}

void ZipFile::extractInside(const fs::path& folder, const fs::path& relative, ZipWriteBudget* budget) {
  if (!archive_ || currentIndex_ >= archive_->count()) throw Exception(kExtractFailed);
  extracting([&] {
    ZipFileOutput out = ZipFileOutput::createInside(folder, relative);
    writeEntry(currentIndex_, out, budget, nullptr);
  });
}

ZipFileOutput ZipFile::createOutput(ZipTargetFolders& folders, const fs::path& relative) {
  return extracting([&] { return folders.create(relative); });
}

void ZipFile::extractInto(std::uint64_t index, ZipFileOutput& out, ZipWriteBudget* budget, std::mutex& lock) {
  if (!archive_ || index >= archive_->count()) throw Exception(kExtractFailed);
  extracting([&] { writeEntry(index, out, budget, &lock); });
}

void ZipFile::writeEntry(std::uint64_t index, ZipFileOutput& out, ZipWriteBudget* budget, std::mutex* lock) {
  if (archive_->input && archive_->direct[index]) {
    const ZipDirectReader::Entry& entry = *archive_->direct[index];
    zip_t* zip = archive_->zip;
    // Asked only for a refusal, which is rare: the zip library holds the name.
    const ZipEntrySink::NameOf nameOf = [zip, index, lock] {
      LibraryLock held(lock);
      zip_stat_t stat;
      const bool named = zip_stat_index(zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_NAME) != 0;
      return shown(named && stat.name != nullptr ? stat.name : "");
    };
    ZipEntrySink sink(out, entry.size, budget, nameOf);
    ZipDirectReader::copy(*archive_->input, entry, sink);
  } else {
    copyEntry(archive_->zip, index, out, budget, lock);
  }
  out.commit();
}

namespace {

void addFile(zip_t* zip, const fs::path& file, const ZipFileInput::Status& status, const std::wstring& name) {
  std::string entryName;
  try {
    entryName = toUtf8(name);
  } catch (const std::range_error& e) {
    fail(kAddFailed1, e.what());
  }
  if (entryName.find('\0') != std::string::npos) fail(kAddFailed1, describeCode(ZIP_ER_INVAL, 0));
  if (status.kind == ZipFileInput::Kind::missing) fail(kAddFailed1, describeCode(ZIP_ER_OPEN, ENOENT));
  zip_error_t error;
  zip_error_init(&error);
  auto* state = new FileSource(file, status);
  zip_source_t* source = zip_source_function_create(fileSourceCallback, state, &error);
  if (source == nullptr) {
    delete state;
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    fail(kAddFailed1, text);
  }
  zip_error_fini(&error);
  zip_int64_t index = zip_file_add(zip, entryName.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    fail(kAddFailed1, zip_strerror(zip));
  }
  if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0) {
    fail(kAddFailed1, zip_strerror(zip));
  }
}

void addItems(zip_t* zip, const fs::path& base, const std::string& baseText, const std::vector<Item>& items,
              const ZipFile::FileFilter& filter) {
  for (const Item& item : items) {
    const fs::path full = base / item.source;
    const ZipFileInput::Status status = ZipFileInput::status(full);
    if (status.kind == ZipFileInput::Kind::link || status.kind == ZipFileInput::Kind::other) {
      // A link could reach anything on the machine, and a device or pipe holds no file content.
      continue;
    }
    if (status.kind == ZipFileInput::Kind::folder) {
      const std::string sourceText = fs::path(item.source).generic_string();
      const std::string nameText = fs::path(item.pair.nameInZip).generic_string();
      std::vector<Item> children;
      for (const fs::directory_entry& entry : fs::directory_iterator(full)) {
        std::string relative = entry.path().generic_string();
        if (relative.starts_with(baseText)) relative.erase(0, baseText.size());
        Item child;
        child.source = relative;
        child.pair.source = toWide(relative, InvalidText::replace);
        if (relative.starts_with(sourceText)) {
          child.pair.nameInZip = toWide(nameText + relative.substr(sourceText.size()), InvalidText::replace);
        } else {
          child.pair.nameInZip = child.pair.source;
        }
        children.push_back(std::move(child));
      }
      addItems(zip, base, baseText, children, filter);
      continue;
    }
    if (filter && !filter(item.pair)) continue;
    addFile(zip, full, status, item.pair.nameInZip);
  }
}

}  // namespace

void ZipFile::addFiles(const fs::path& base, const std::vector<FilePair>& pairs, const FileFilter& filter) {
  if (!archive_ || !archive_->created) throw Exception(kAddFailed2);
  std::string baseText = base.generic_string();
  if (baseText.empty() || baseText.back() != '/') baseText += '/';
  std::vector<Item> items;
  items.reserve(pairs.size());
  for (const FilePair& pair : pairs) {
    Item item;
    try {
      item.source = toUtf8(pair.source);
    } catch (const std::range_error& e) {
      fail(kAddFailed1, e.what());
    }
    item.pair = pair;
    items.push_back(std::move(item));
  }
  addItems(archive_->zip, base, baseText, items, filter);
}

}  // namespace ORVELKASTOSolver
