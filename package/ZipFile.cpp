// Zip archives through libzip. libzip writes a created archive only at zip_close, so `addFiles` merely
// registers each file (as a source that opens it lazily, without following links) and the whole archive
// is compressed and written in one pass when it is closed.
#include "package/ZipFile.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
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
#include "package/ZipFileInput.h"
#include "package/ZipFileOutput.h"
#include "package/ZipTargetFolders.h"
#include "package/ZipWriteBudget.h"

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
const char* const kCanceled = "the extraction was canceled";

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

// What a thread needs to extract an entry without the zip library, for entries stored plainly or
// deflated and not encrypted: the zip library's own reading of the directory, and where the entry's
// local header starts.
struct DirectEntry {
  bool direct = false;
  bool deflated = false;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t localOffset = 0;
};

// Refuses an archive whose entries share their data (see ZipCentralDirectory), read through the
// archive's own source so that it is the file the zip library reads. The directory read here must be
// the one the zip library took: the same count, and entry by entry the same compressed size. Entries
// are matched by their place, not by name: the zip library presents a name in the UTF-8 form an extra
// field may give instead of the stored bytes. Returns each entry's `DirectEntry`.
std::vector<DirectEntry> checkLayout(zip_t* zip, zip_source_t* source) {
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
  std::vector<DirectEntry> direct(entries.size());
  constexpr zip_uint64_t kKnown =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(zip, i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_COMP_SIZE) == 0 ||
        stat.comp_size != entries[i].compressedSize) {
      fail(kOpenFailed, kUncheckedLayout);
    }
    direct[i].direct = (stat.valid & kKnown) == kKnown && stat.encryption_method == ZIP_EM_NONE &&
                       (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE);
    direct[i].deflated = stat.comp_method == ZIP_CM_DEFLATE;
    direct[i].crc = stat.crc;
    direct[i].size = stat.size;
    direct[i].compressedSize = stat.comp_size;
    direct[i].localOffset = entries[i].localOffset;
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
  std::vector<DirectEntry> direct;  // by index, for a read-only archive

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

std::string ZipFile::readAll(std::uint64_t limit) {
  std::string content;
  openEntry();
  try {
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
  } catch (...) {
    try {
      closeEntry();
    } catch (...) {
      // The read failure is the one to report.
    }
    throw;
  }
  closeEntry();
  return content;
}

void ZipFile::readTo(std::ostream& out) {
  openEntry();
  try {
    std::unique_ptr<char[]> buffer(new char[kReadChunk]);
    while (std::size_t got = read(buffer.get(), kReadChunk))
      out.write(buffer.get(), static_cast<std::streamsize>(got));
  } catch (...) {
    try {
      closeEntry();
    } catch (...) {
      // The read failure is the one to report.
    }
    throw;
  }
  closeEntry();
}

namespace {

[[noreturn]] void failOverBudget(const std::string& name, std::uint64_t declared,
                                 const ZipWriteBudget& budget) {
  fail(kExtractFailed, "the entry " + name + " holds " + std::to_string(declared) +
                           " bytes, more than the archive may still write (" + std::to_string(budget.left()) +
                           " of " + std::to_string(budget.total()) + " bytes)");
}

[[noreturn]] void failInflatesBeyond(const std::string& name, std::uint64_t declared) {
  fail(kExtractFailed,
       "the entry " + name + " inflates to more than the " + std::to_string(declared) + " bytes it declares");
}

// Asked for each entry as well as between its chunks: an entry without data has no chunk.
void failWhenStopped(const ZipWriteBudget* budget) {
  if (budget != nullptr && budget->stopRequested()) fail(kExtractFailed, kCanceled);
}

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

// Streams entry `index` into `out`, independent of the entry open for reading. The entry may write no
// more than the size it declares, and that size is taken from the budget first when there is one. With
// a lock, the zip library is entered only under it and `out` written outside it, a buffer at a time;
// an entry that fits the buffer takes the lock once.
void copyEntry(zip_t* zip, zip_uint64_t index, ZipFileOutput& out, ZipWriteBudget* budget, std::mutex* lock) {
  // Declared first, so that the lock is released before the entry's destructor takes it again.
  OpenEntry entry{nullptr, lock};
  LibraryLock held(lock);
  zip_stat_t stat;
  if (zip_stat_index(zip, index, 0, &stat) != 0) fail(kExtractFailed, zip_strerror(zip));
  const std::string name = shown((stat.valid & ZIP_STAT_NAME) != 0 && stat.name != nullptr ? stat.name : "");
  const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
  if (budget != nullptr && !budget->take(declared)) failOverBudget(name, declared, *budget);
  failWhenStopped(budget);
  entry.file = zip_fopen_index(zip, index, 0);
  if (entry.file == nullptr) fail(kExtractFailed, zip_strerror(zip));
  std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
  std::uint64_t written = 0;
  for (bool end = false; !end;) {
    std::size_t filled = 0;
    while (filled < kCopyBuffer) {
      const zip_int64_t got = zip_fread(entry.file, buffer.get() + filled, kCopyBuffer - filled);
      if (got < 0) fail(kExtractFailed, zip_file_strerror(entry.file));
      if (got == 0) {
        end = true;
        break;
      }
      if (static_cast<std::uint64_t>(got) > declared - written) failInflatesBeyond(name, declared);
      written += static_cast<std::uint64_t>(got);
      filled += static_cast<std::size_t>(got);
    }
    if (end) {
      const int error = entry.close();
      if (error != 0) fail(kExtractFailed, describeCode(error, 0));
    }
    held.release();
    failWhenStopped(budget);
    out.write(buffer.get(), filled);
    if (!end) held.acquire();
  }
}

struct Inflater {
  z_stream stream{};
  int status = Z_OK;  // of the start

  Inflater() {
    // Raw deflate data, as zip entries hold it.
    status = inflateInit2(&stream, -MAX_WBITS);
  }
  ~Inflater() {
    if (status == Z_OK) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

// Streams a `DirectEntry` into `out` as the zip library would, without it: reads through `input` (from
// any thread), inflates with zlib, and checks what the zip library checks, with the same words: zlib's
// verdict on the data, and at the end the checksum. Like the zip library, it reads the data from where
// the local header's name and extra field end and looks at nothing else of that header, gives an entry
// without compressed data as empty, and lets an entry whose checksum matches be shorter than it
// declares. As in `copyEntry`, the entry writes no more than it declares and takes that from the budget
// first. `nameOf` gives the entry's name for a message.
void copyDirect(const ZipArchiveInput& input, const DirectEntry& entry,
                const std::function<std::string()>& nameOf, ZipFileOutput& out, ZipWriteBudget* budget) {
  const std::uint64_t declared = entry.size;
  if (budget != nullptr && !budget->take(declared)) failOverBudget(nameOf(), declared, *budget);
  failWhenStopped(budget);
  if (entry.compressedSize == 0) return;
  // One read takes the local header and, for a small entry, all of its data: a local header's name and
  // extra field are rarely longer than the slack.
  using LocalHeader = ZipCentralDirectory::LocalHeader;
  constexpr std::size_t kHeaderSlack = 512;
  const std::size_t inSize = static_cast<std::size_t>(
      std::min<std::uint64_t>(kCopyBuffer, LocalHeader::kSize + kHeaderSlack + entry.compressedSize));
  std::unique_ptr<char[]> in(new char[inSize]);
  std::size_t got = input.readAt(entry.localOffset, in.get(), inSize);
  // The layout check found the whole local record inside the archive; this is the file shrinking since.
  if (got < LocalHeader::kSize) fail(kExtractFailed, describeCode(ZIP_ER_EOF, 0));
  const std::uint64_t skip = LocalHeader::decode(in.get()).dataOffset();
  std::uint64_t next = entry.localOffset + skip;  // the next byte of data to read
  std::uint64_t left = entry.compressedSize;      // compressed bytes not yet read
  const char* data = in.get();
  std::size_t available = 0;
  if (got > skip) {
    data += skip;
    available = static_cast<std::size_t>(std::min<std::uint64_t>(got - skip, left));
    next += available;
    left -= available;
  }
  // The next stretch of data, empty at the end of the entry's data or of the file.
  const auto refill = [&] {
    data = in.get();
    available = left == 0 ? 0
                          : input.readAt(next, in.get(),
                                         static_cast<std::size_t>(std::min<std::uint64_t>(inSize, left)));
    next += available;
    left = available == 0 ? 0 : left - available;
  };
  // A local header longer than the slack leaves the first read without data.
  if (available == 0) refill();

  std::uint64_t written = 0;
  uLong crc = crc32(0, nullptr, 0);
  const auto emit = [&](const char* bytes, std::size_t size) {
    if (size > declared - written) failInflatesBeyond(nameOf(), declared);
    written += size;
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(bytes), size);
    failWhenStopped(budget);
    out.write(bytes, size);
  };

  if (!entry.deflated) {
    while (available > 0) {
      emit(data, available);
      refill();
    }
  } else {
    Inflater inflater;
    if (inflater.status != Z_OK) fail(kExtractFailed, describeCode(ZIP_ER_ZLIB, inflater.status));
    z_stream& z = inflater.stream;
    // One byte more than declared shows an entry that inflates beyond its size.
    const std::size_t outSize = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBuffer, declared + 1));
    std::unique_ptr<char[]> inflated(new char[outSize]);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(available);
    for (;;) {
      if (z.avail_in == 0 && left > 0) {
        refill();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(available);
      }
      z.next_out = reinterpret_cast<Bytef*>(inflated.get());
      z.avail_out = static_cast<uInt>(outSize);
      const int result = inflate(&z, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        fail(kExtractFailed, describeCode(ZIP_ER_ZLIB, result));
      }
      const std::size_t produced = outSize - z.avail_out;
      if (produced > 0) emit(inflated.get(), produced);
      if (result == Z_STREAM_END) break;
      // Data that ends before its stream does ends the entry for the zip library too; the checksum
      // tells.
      if (produced == 0 && z.avail_in == 0 && left == 0) break;
    }
  }
  if (crc != entry.crc) fail(kExtractFailed, describeCode(ZIP_ER_CRC, 0));
}

}  // namespace

void ZipFile::extractTo(const fs::path& target) {
  if (!archive_ || currentIndex_ >= archive_->count()) throw Exception(kExtractFailed);
  try {
    ZipFileOutput out = ZipFileOutput::create(target);
    copyEntry(archive_->zip, currentIndex_, out, nullptr, nullptr);
    out.commit();
  } catch (const fs::filesystem_error& e) {
    fail(kExtractFailed, e.code().message());
  }
}

void ZipFile::extractInside(const fs::path& folder, const fs::path& relative, ZipWriteBudget* budget) {
  if (!archive_ || currentIndex_ >= archive_->count()) throw Exception(kExtractFailed);
  try {
    ZipFileOutput out = ZipFileOutput::createInside(folder, relative);
    writeEntry(currentIndex_, out, budget, nullptr);
  } catch (const fs::filesystem_error& e) {
    fail(kExtractFailed, e.code().message());
  }
}

ZipFileOutput ZipFile::createOutput(ZipTargetFolders& folders, const fs::path& relative) {
  try {
    return folders.create(relative);
  } catch (const fs::filesystem_error& e) {
    fail(kExtractFailed, e.code().message());
  }
}

void ZipFile::extractInto(std::uint64_t index, ZipFileOutput& out, ZipWriteBudget* budget, std::mutex& lock) {
  if (!archive_ || index >= archive_->count()) throw Exception(kExtractFailed);
  try {
    writeEntry(index, out, budget, &lock);
  } catch (const fs::filesystem_error& e) {
    fail(kExtractFailed, e.code().message());
  }
}

void ZipFile::writeEntry(std::uint64_t index, ZipFileOutput& out, ZipWriteBudget* budget, std::mutex* lock) {
  if (archive_->input && archive_->direct[index].direct) {
    zip_t* zip = archive_->zip;
    const auto nameOf = [zip, index, lock] {
      LibraryLock held(lock);
      zip_stat_t stat;
      const bool named = zip_stat_index(zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_NAME) != 0;
      return shown(named && stat.name != nullptr ? stat.name : "");
    };
    copyDirect(*archive_->input, archive_->direct[index], nameOf, out, budget);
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
