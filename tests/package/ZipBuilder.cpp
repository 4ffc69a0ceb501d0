/*
 * Makes zip archives in two ways: through libzip, or byte by byte where a layout is wanted that
 * libzip would not write. The handmade path fills one Record per entry, writes a local header and
 * data from it into a body string, notes the header's offset, and appends the central directory
 * made from the same Records. That directory must follow the body directly, since its end record
 * states the body's size as its own position. Two further functions patch bytes of an archive
 * already on disk, finding their place by searching for a signature or a marker.
 */
#include "tests/package/ZipBuilder.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/TempFolder.h"

namespace orvtest {

namespace {

zip_int32_t methodCode(ZipEntry::Method method) {
  switch (method) {
    case ZipEntry::Method::bzip2:
      return ZIP_CM_BZIP2;
    case ZipEntry::Method::stored:
      return ZIP_CM_STORE;
    case ZipEntry::Method::deflate:
      break;
  }
  return ZIP_CM_DEFLATE;
}

// Appends the low `width` bytes of value, lowest first, as zip fields are stored: 0x04034b50 in 4
// bytes becomes 50 4b 03 04, "PK\3\4". Higher bytes are dropped silently, and width must not
// exceed 8, the size of value.
void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t crc32Of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    // Without the cast a byte of 0x80 or more could be sign-extended and disturb the upper bits of
    // crc.
    crc ^= static_cast<unsigned char>(c);
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch. Empty input skips both loops and gives 0.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// What the local header, the data descriptor and the central record of one entry are all written
// from, which keeps them in agreement. The offset starts at 0 and must be set before
// centralDirectory reads it.
struct Record {
  std::string name;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
  std::uint64_t declared = 0;  // the uncompressed size it claims
  std::string more;            // further extra fields
  std::uint16_t method = 0;    // stored
  Descriptor descriptor = Descriptor::none;

  // 0xFFFFFFFF itself counts as too large, because in the 32-bit field that value means that the
  // real size is in the zip64 extra field.
  bool zip64() const { return declared >= 0xFFFFFFFF; }
  // The zip64 extra field that holds the declared size when it does not fit its 32-bit field, then
  // the others.
  std::string extra() const {
    std::string field;
    if (zip64()) {
      put(field, 0x0001, 2);
      // 8 bytes of payload: only the uncompressed size moves here, while the central record keeps
      // the compressed size and offset in their 32-bit fields.
      put(field, 8, 2);
      put(field, declared, 8);
    }
    return field + more;
  }
};

Record storedRecord(const std::string& name, const std::string& data) {
  Record record;
  record.name = name;
  record.crc = crc32Of(data);
  record.size = static_cast<std::uint32_t>(data.size());
  record.declared = data.size();
  return record;
}

constexpr std::uint16_t kDescriptorFlag = 1 << 3;

std::uint16_t flagsOf(const Record& record) {
  return record.descriptor == Descriptor::none ? 0 : kDescriptorFlag;
}

// A local header; its data follows it.
std::string localHeader(const Record& record) {
  std::string header;
  const bool streamed = record.descriptor != Descriptor::none;
  // A signed64 descriptor makes the local header zip64 even for a small entry, since its 8-byte
  // sizes are only expected after a zip64 header.
  const bool zip64 = record.zip64() || record.descriptor == Descriptor::signed64;
  std::string extra = record.extra();
  // Replaces the field from extra() instead of adding to it, so that there is one zip64 field: 16
  // bytes, two sizes of 0, with the real ones left to the descriptor.
  if (record.descriptor == Descriptor::signed64) {
    std::string field;
    put(field, 0x0001, 2);
    put(field, 16, 2);
    put(field, 0, 8);
    put(field, 0, 8);
    extra = field + record.more;
  }
  put(header, 0x04034b50, 4);
  put(header, zip64 ? 45 : 20, 2);  // version needed
  put(header, flagsOf(record), 2);
  put(header, record.method, 2);
  put(header, 0, 4);  // time and date
  put(header, streamed ? 0 : record.crc, 4);
  if (zip64) {
    put(header, 0xFFFFFFFF, 4);
    put(header, 0xFFFFFFFF, 4);
  } else {
    put(header, streamed ? 0 : record.size, 4);
    put(header, streamed ? 0 : record.declared, 4);
  }
  // The two lengths sit at offsets 26 and 28 and end the fixed part of 30 bytes; sharedStreamZip
  // relies on these positions.
  put(header, record.name.size(), 2);
  put(header, extra.size(), 2);
  return header + record.name + extra;
}

// What follows an entry's data: its data descriptor, if any.
std::string descriptorOf(const Record& record) {
  std::string descriptor;
  if (record.descriptor == Descriptor::none) return descriptor;
  if (record.descriptor != Descriptor::unsigned32) put(descriptor, 0x08074b50, 4);
  put(descriptor, record.crc, 4);
  // The descriptor is 12 bytes long for unsigned32, 16 for signed32 and 24 for signed64.
  const int width = record.descriptor == Descriptor::signed64 ? 8 : 4;
  put(descriptor, record.size, width);
  put(descriptor, record.declared, width);
  return descriptor;
}

// `offset` is where the directory will start in the archive. Each record has a fixed part of 46
// bytes, then the name and extra field.
std::string centralDirectory(const std::vector<Record>& records, std::uint64_t offset) {
  std::string directory;
  for (const Record& record : records) {
    put(directory, 0x02014b50, 4);
    put(directory, 0x0314, 2);  // made by: Unix
    put(directory, record.zip64() ? 45 : 20, 2);
    put(directory, flagsOf(record), 2);
    put(directory, record.method, 2);
    put(directory, 0, 4);
    put(directory, record.crc, 4);
    put(directory, record.size, 4);
    put(directory, record.zip64() ? 0xFFFFFFFF : record.declared, 4);
    put(directory, record.name.size(), 2);
    put(directory, record.extra().size(), 2);
    put(directory, 0, 2);  // comment
    put(directory, 0, 2);  // disk
    put(directory, 0, 2);  // internal attributes
    // The Unix mode belongs in the upper 16 bits. It is widened first because 0x81A4 << 16 does
    // not fit a signed 32-bit int.
    put(directory, std::uint64_t{S_IFREG | 0644} << 16, 4);
    put(directory, record.offset, 4);
    directory += record.name + record.extra();
  }
  std::string end;
  // More entries than the end record counts: a zip64 end record and its locator hold the count.
  const bool zip64 = records.size() >= 0xFFFF;
  if (zip64) {
    put(end, 0x06064b50, 4);
    // The record is 56 bytes long, and its length field leaves out the signature and itself: 56 -
    // 4 - 8 = 44.
    put(end, 44, 8);  // what follows of the record
    put(end, 45, 2);  // made by
    put(end, 45, 2);  // needed
    put(end, 0, 4);
    put(end, 0, 4);
    put(end, records.size(), 8);
    put(end, records.size(), 8);
    put(end, directory.size(), 8);
    put(end, offset, 8);
    put(end, 0x07064b50, 4);
    put(end, 0, 4);
    // The locator points at the zip64 end record, which starts right where the directory ends.
    put(end, offset + directory.size(), 8);
    put(end, 1, 4);
  }
  put(end, 0x06054b50, 4);
  put(end, 0, 4);
  // 0xFFFF sends the reader to the zip64 record, so an archive of exactly 65535 entries needs that
  // record too.
  put(end, zip64 ? 0xFFFF : records.size(), 2);
  put(end, zip64 ? 0xFFFF : records.size(), 2);
  put(end, directory.size(), 4);
  put(end, offset, 4);
  put(end, 0, 2);
  return directory + end;
}

}  // namespace

std::string overlappingZip(const std::vector<std::string>& names, const std::string& kernel, bool quoted) {
  std::vector<Record> records;
  std::string body;
  if (quoted) {
    // Built from the back: each entry's data is all that follows its header.
    std::vector<std::string> headers(names.size());
    std::string suffix = kernel;
    // An entry's checksum covers the headers behind it, so those must be final first. With names
    // "a" and "b" and a kernel of 5 bytes, b's header takes 31 bytes and its data 5; a's data is
    // then 36 bytes and the body 67.
    for (std::size_t i = names.size(); i-- > 0;) {
      const Record record = storedRecord(names[i], suffix);
      headers[i] = localHeader(record);
      suffix = headers[i] + suffix;
      records.insert(records.begin(), record);
    }
    // Offsets are known only once all headers exist. They can be filled in late because a local
    // header does not contain its own offset; in the example they are 0 and 31.
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      records[i].offset = offset;
      offset += static_cast<std::uint32_t>(headers[i].size());
    }
    body = suffix;
  } else {
    // The single local header carries the first name, so names must not be empty here; the central
    // records differ from one another in name only.
    const Record shared = storedRecord(names.front(), kernel);
    body = localHeader(shared) + kernel;
    for (const std::string& name : names) {
      records.push_back(shared);
      records.back().name = name;
    }
  }
  return body + centralDirectory(records, body.size());
}

std::string storedZip(const std::vector<StoredEntry>& entries) {
  std::vector<Record> records;
  std::string body;
  for (const StoredEntry& entry : entries) {
    Record record = storedRecord(entry.name, entry.content);
    // Only the claimed size changes: the checksum and compressed size still describe the real
    // content.
    if (entry.declaredSize) record.declared = *entry.declaredSize;
    record.more = entry.extra;
    record.descriptor = entry.descriptor;
    // Taken before the append, while the body's end is still where this header will start.
    record.offset = static_cast<std::uint32_t>(body.size());
    body += localHeader(record) + entry.content + descriptorOf(record);
    records.push_back(record);
  }
  return body + centralDirectory(records, body.size());
}

std::string sharedStreamZip(const std::vector<std::string>& names, const std::string& content) {
  // The deflate stream as the zip library makes it, with its checksum and sizes.
  const std::string made = zipBytes({{"kernel", content}});
  const auto at = [&made](std::size_t offset, int width) {
    std::uint64_t value = 0;
    for (int i = width; i > 0; --i) value = (value << 8) | static_cast<unsigned char>(made[offset + i - 1]);
    return value;
  };
  const std::size_t central = made.find(std::string("PK\1\2", 4));
  const std::size_t compressed = static_cast<std::size_t>(at(central + 20, 4));
  // The data starts after the 30 fixed bytes, the name and the extra field, whose lengths are read
  // from the local header at the start of the archive.
  const std::string stream = made.substr(static_cast<std::size_t>(30 + at(26, 2) + at(28, 2)), compressed);

  // Each header with its name, and a gap longer than the stream, so that each header lies beyond
  // where the one before would end were its extra field short.
  std::size_t longest = 0;
  for (const std::string& name : names) longest = std::max(longest, name.size());
  // With two 1-byte names and a stream of 20 bytes, spacing is 30 + 1 + 20 + 16 = 67 and the
  // stream starts at 134. The extra lengths become 134 - 0 - 31 = 103 and 134 - 67 - 31 = 36, so
  // both entries' data begin at 134.
  const std::size_t spacing = 30 + longest + stream.size() + 16;
  const std::size_t shared = spacing * names.size();
  std::vector<Record> records;
  std::string body;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Record record;
    record.name = names[i];
    record.crc = static_cast<std::uint32_t>(at(central + 16, 4));
    record.size = static_cast<std::uint32_t>(compressed);
    record.declared = content.size();
    record.method = 8;  // deflate
    record.offset = static_cast<std::uint32_t>(body.size());
    const std::size_t extraLength = shared - body.size() - 30 - names[i].size();
    // The length field has 16 bits. The first entry is farthest from the stream, so it is the one
    // that meets this limit.
    if (extraLength > 0xFFFF) throw std::runtime_error("too many entries for one shared stream");
    std::string header = localHeader(record);
    // localHeader wrote a length of 0, as the record has no extra field. Only the local header is
    // patched, so the central record goes on declaring none.
    header[28] = static_cast<char>(extraLength & 0xFF);
    header[29] = static_cast<char>(extraLength >> 8);
    body += header;
    body.resize(record.offset + spacing, '\0');
    records.push_back(record);
  }
  body += stream;
  return body + centralDirectory(records, body.size());
}

std::string unicodePathField(const std::string& storedName, const std::string& utf8Name) {
  std::string field;
  put(field, 0x7075, 2);
  // 5 is the version byte plus the 4-byte checksum. That checksum of the stored name lets a reader
  // notice that the name was changed without the field.
  put(field, 5 + utf8Name.size(), 2);
  put(field, 1, 1);  // version
  put(field, crc32Of(storedName), 4);
  return field + utf8Name;
}

void setDeclaredSize(const std::filesystem::path& path, const std::string& name, std::uint32_t size) {
  std::string bytes = readFile(path);
  auto at = [&](std::size_t offset, int width) {
    std::uint64_t value = 0;
    for (int i = width; i > 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i - 1]);
    return value;
  };
  auto set = [&](std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const std::string signature("PK\1\2", 4);
  // Goes on one byte past each rejected hit, as the signature may also turn up within data. The
  // first entry of that name is changed and the search ends; without a match the file is not
  // rewritten.
  for (std::size_t central = bytes.find(signature); central != std::string::npos;
       central = bytes.find(signature, central + 1)) {
    // The name starts at 46 and its length is at 28; comparing that whole length keeps "a" from
    // matching "ab". The uncompressed size is at 24 here and at 22 in the local header, whose
    // offset is read from 42.
    if (bytes.compare(central + 46, at(central + 28, 2), name) != 0) continue;
    set(central + 24, size);
    set(static_cast<std::size_t>(at(central + 42, 4)) + 22, size);
    writeFile(path, bytes);
    return;
  }
  throw std::runtime_error("no entry " + name + " in " + path.string());
}

void writeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) throw std::runtime_error("zip_open failed");
  for (const ZipEntry& entry : entries) {
    // The final 0 leaves the buffer owned by the caller. libzip reads it only in zip_close, so
    // entries must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, entry.content.data(), entry.content.size(), 0);
    zip_int64_t index = source ? zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // zip_file_add takes over the source only when it succeeds; after a failure it must be freed
      // here.
      if (source) zip_source_free(source);
      zip_discard(zip);
      throw std::runtime_error("zip_file_add failed for " + entry.name);
    }
    auto at = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(zip, at, methodCode(entry.method), 0);
    zip_uint32_t mode = entry.symbolicLink ? (S_IFLNK | 0777) : (S_IFREG | 0644);
    zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX, mode << 16);
  }
  if (zip_close(zip) != 0) {
    // A failed zip_close leaves the archive open, so its message is copied before zip_discard
    // frees it.
    std::string text = zip_strerror(zip);
    zip_discard(zip);
    throw std::runtime_error("zip_close failed: " + text);
  }
}

std::string zipBytes(const std::vector<ZipEntry>& entries) {
  TempFolder folder("zipbytes");
  writeZip(folder / "a.zip", entries);
  return readFile(folder / "a.zip");
}

std::vector<std::string> zipEntryNames(const std::filesystem::path& path) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) throw std::runtime_error("zip_open failed");
  std::vector<std::string> names;
  // Each name is copied into a string, because libzip's pointer does not outlive zip_discard.
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) names.emplace_back(zip_get_name(zip, i, 0));
  zip_discard(zip);
  return names;
}

void damageStoredEntry(const std::filesystem::path& path, const std::string& marker) {
  std::string bytes = readFile(path);
  // The marker must be readable in the file, hence a stored entry, and must not occur earlier, for
  // instance in a name.
  const std::size_t at = bytes.find(marker);
  if (at == std::string::npos || at + marker.size() + 1 >= bytes.size())
    throw std::runtime_error("no \"" + marker + "\" in " + path.string());
  // Changes the second byte after the marker: with "BIG-" found at 100, that is byte 105. One
  // flipped bit keeps every length and offset valid and is certain to change a CRC-32.
  bytes[at + marker.size() + 1] ^= 0x20;
  writeFile(path, bytes);
}

}  // namespace orvtest
