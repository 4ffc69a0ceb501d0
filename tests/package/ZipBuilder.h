// Builds small zip archives for tests straight through libzip, including what our own writer never
// produces: bzip2 and stored entries, symbolic-link entries, names that climb out of their folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvtest {

struct ZipEntry {
  enum class Method { deflate, bzip2, stored };
  std::string name;
  std::string content;  // for a link: its target
  Method method = Method::deflate;
  bool symbolicLink = false;
};

// Writes an archive with exactly these entries, in this order; throws std::runtime_error on failure.
void writeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// Flips a bit of the stored bytes just after the first occurrence of marker in the archive at path,
// so that the entry holding it fails its checksum when read. Throws when marker is not there.
void damageStoredEntry(const std::filesystem::path& path, const std::string& marker);

// The same archive as bytes, for an archive nested in another.
std::string zipBytes(const std::vector<ZipEntry>& entries);

// Whether an entry written by hand ends in a data descriptor, as a writer that streams leaves one:
// without its optional signature or with it, its sizes 4 or (zip64) 8 bytes each. The local header
// then leaves the checksum and sizes 0, and a zip64 one carries an empty zip64 extra field.
enum class Descriptor { none, unsigned32, signed32, signed64 };

// An entry written by hand: stored, and declaring `declaredSize` instead of its real size when given
// (a zip64 field when that does not fit 32 bits). `extra` goes into its local and central extra fields.
struct StoredEntry {
  std::string name;
  std::string content;
  std::optional<std::uint64_t> declaredSize;
  std::string extra = {};
  Descriptor descriptor = Descriptor::none;
};

// The Info-ZIP Unicode Path extra field that gives `utf8Name` as the UTF-8 form of the stored name
// `storedName` (which Windows tools write in code page 437).
std::string unicodePathField(const std::string& storedName, const std::string& utf8Name);

// The bytes of an archive of exactly these entries, in this order, as a zip writer lays them out (with
// the zip64 end records when there are too many entries for the plain one).
std::string storedZip(const std::vector<StoredEntry>& entries);

// An archive of stored entries whose data overlap, laid out as zip bombs are. Quoted: each entry's data
// is the local headers of all the entries after it, then `kernel`, so every entry reads the same kernel
// behind a different prefix. Otherwise (full overlap) every central record names the one local record
// of `kernel`. Each entry is sound on its own: its checksum and sizes match what it reads.
std::string overlappingZip(const std::vector<std::string>& names, const std::string& kernel, bool quoted);

// An archive of deflated entries whose local headers lie apart, each ending before the next begins,
// but whose extra fields reach to one shared deflate stream of `content`: every entry reads that
// stream, so a few kilobytes of archive inflate to `content` times the entries. Each entry is sound on
// its own, and the central directory is too.
std::string sharedStreamZip(const std::vector<std::string>& names, const std::string& content);

// Sets the uncompressed size that the entry `name` of the archive at path declares, in its local and
// its central header, leaving its data as it is. Throws when there is no such entry.
void setDeclaredSize(const std::filesystem::path& path, const std::string& name, std::uint32_t size);

// Stored names of the archive's entries in stored order, through libzip (independent of ZipFile).
std::vector<std::string> zipEntryNames(const std::filesystem::path& path);

}  // namespace orvtest
