// The records, as the zip format (PKWARE's application note) lays them out, little-endian: the end of
// central directory record (and, for zip64, its locator and the zip64 end record), then one central
// header per entry. Sizes and offsets too large for their 32-bit fields are in the entry's zip64 extra
// field, in a fixed order, present only for the fields that overflowed. An entry whose local header
// sets flag bit 3 is followed by a data descriptor: an optional signature, the checksum, then the two
// sizes, 8 bytes each when the local header has a zip64 extra field, else 4.
#include "package/ZipCentralDirectory.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace ORVELKASTOSolver {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxComment = 65535;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kOverflow32 = 0xFFFFFFFF;
constexpr std::uint16_t kOverflow16 = 0xFFFF;
// Where the local header's fields are, from its start.
constexpr std::size_t kLocalFlagsAt = 6;
constexpr std::size_t kLocalNameLengthAt = 26;
constexpr std::size_t kLocalExtraLengthAt = 28;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint64_t kDescriptorSize = 12;  // checksum and two 4-byte sizes
constexpr std::uint64_t kZip64DescriptorSize = 20;
// Local headers of small entries lie close together: one read takes several.
constexpr std::size_t kBlock = 4096;

// The `width`-byte little-endian number at `bytes`, as the zip records store their fields.
std::uint64_t littleEndian(const char* bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i > 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i - 1]);
  return value;
}

std::uint64_t le(const std::string& bytes, std::size_t at, std::size_t width) {
  return littleEndian(bytes.data() + at, width);
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

struct EndRecord {
  std::uint64_t count = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;
};

// The end record at `at` (zip64 fields followed), when what it says fits before it.
std::optional<EndRecord> endRecordAt(std::uint64_t at, const std::string& record,
                                     const ZipCentralDirectory::ReadAt& readAt) {
  EndRecord end{le(record, 10, 2), le(record, 12, 4), le(record, 16, 4)};
  std::uint64_t directoryEnd = at;
  if (end.count == kOverflow16 || end.directorySize == kOverflow32 || end.directoryOffset == kOverflow32) {
    if (at < kZip64LocatorSize) return std::nullopt;
    const std::string locator = readAt(at - kZip64LocatorSize, kZip64LocatorSize);
    if (locator.size() != kZip64LocatorSize || le(locator, 0, 4) != kZip64LocatorSignature)
      return std::nullopt;
    directoryEnd = le(locator, 8, 8);
    if (directoryEnd > at - kZip64LocatorSize) return std::nullopt;
    const std::string zip64 = readAt(directoryEnd, kZip64EndSize);
    if (zip64.size() != kZip64EndSize || le(zip64, 0, 4) != kZip64EndSignature) return std::nullopt;
    end = {le(zip64, 32, 8), le(zip64, 40, 8), le(zip64, 48, 8)};
  }
  if (end.directoryOffset > directoryEnd || end.directorySize > directoryEnd - end.directoryOffset) {
    return std::nullopt;
  }
  return end;
}

// Replaces the overflowed fields of `entry` from its zip64 extra field; false when they are missing.
bool readZip64Extra(const std::string& extra, bool sizeOverflow, bool compressedOverflow, bool offsetOverflow,
                    ZipCentralDirectory::Entry& entry) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint64_t id = le(extra, at, 2);
    const std::size_t length = static_cast<std::size_t>(le(extra, at + 2, 2));
    if (at + 4 + length > extra.size()) break;
    if (id == kZip64ExtraId) {
      std::size_t field = at + 4;
      const std::size_t end = field + length;
      auto next = [&](std::uint64_t& value) {
        if (field + 8 > end) return false;
        value = le(extra, field, 8);
        field += 8;
        return true;
      };
      std::uint64_t size = 0;
      return (!sizeOverflow || next(size)) && (!compressedOverflow || next(entry.compressedSize)) &&
             (!offsetOverflow || next(entry.localOffset));
    }
    at += 4 + length;
  }
  return false;
}

// The archive's bytes, a block at a time, for reads close behind one another.
class BlockReader {
 public:
  explicit BlockReader(const ZipCentralDirectory::ReadAt& readAt) : readAt_(readAt) {}

  // The `count` bytes at `offset`, valid until the next call; nullptr when the archive ends first.
  const char* bytes(std::uint64_t offset, std::size_t count) {
    if (offset < start_ || offset - start_ > block_.size() || count > block_.size() - (offset - start_)) {
      start_ = offset;
      block_ = readAt_(offset, std::max(count, kBlock));
    }
    if (count > block_.size() - (offset - start_)) return nullptr;
    return block_.data() + (offset - start_);
  }

 private:
  const ZipCentralDirectory::ReadAt& readAt_;
  std::uint64_t start_ = 0;
  std::string block_;
};

bool hasZip64Field(const char* extra, std::size_t size) {
  for (std::size_t at = 0; at + 4 <= size;) {
    if (littleEndian(extra + at, 2) == kZip64ExtraId) return true;
    at += 4 + static_cast<std::size_t>(littleEndian(extra + at + 2, 2));
  }
  return false;
}

std::uint64_t recordEnd(const ZipCentralDirectory::Entry& entry, BlockReader& reader) {
  using LocalHeader = ZipCentralDirectory::LocalHeader;
  const char* bytes = reader.bytes(entry.localOffset, LocalHeader::kSize);
  if (bytes == nullptr) {
    return saturatingAdd(saturatingAdd(entry.localOffset, LocalHeader::kSize), entry.compressedSize);
  }
  const LocalHeader header = LocalHeader::decode(bytes);
  const std::uint64_t extraAt = saturatingAdd(entry.localOffset, LocalHeader::kSize + header.nameLength);
  const std::uint64_t dataEnd =
      saturatingAdd(saturatingAdd(entry.localOffset, header.dataOffset()), entry.compressedSize);
  if (!header.hasDataDescriptor()) return dataEnd;
  const char* extra = reader.bytes(extraAt, header.extraLength);
  std::uint64_t descriptor =
      extra != nullptr && hasZip64Field(extra, header.extraLength) ? kZip64DescriptorSize : kDescriptorSize;
  const char* signature = reader.bytes(dataEnd, 4);
  if (signature != nullptr && littleEndian(signature, 4) == kDescriptorSignature) descriptor += 4;
  return saturatingAdd(dataEnd, descriptor);
}

}  // namespace

ZipCentralDirectory::LocalHeader ZipCentralDirectory::LocalHeader::decode(const char* bytes) {
  LocalHeader header;
  header.flags = static_cast<std::uint16_t>(littleEndian(bytes + kLocalFlagsAt, 2));
  header.nameLength = static_cast<std::uint16_t>(littleEndian(bytes + kLocalNameLengthAt, 2));
  header.extraLength = static_cast<std::uint16_t>(littleEndian(bytes + kLocalExtraLengthAt, 2));
  return header;
}

std::optional<ZipCentralDirectory> ZipCentralDirectory::read(std::uint64_t size, const ReadAt& readAt) {
  if (size < kEndSize) return std::nullopt;
  const std::uint64_t tailStart = size - std::min<std::uint64_t>(size, kEndSize + kMaxComment);
  const std::string tail = readAt(tailStart, static_cast<std::size_t>(size - tailStart));
  if (tail.size() < kEndSize) return std::nullopt;
  // The end record nearest the end of the archive that makes sense; a comment holds no other.
  std::optional<EndRecord> end;
  for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0 && !end;) {
    if (le(tail, at, 4) == kEndSignature)
      end = endRecordAt(tailStart + at, tail.substr(at, kEndSize), readAt);
  }
  if (!end || end->count > end->directorySize / kCentralSize) return std::nullopt;

  const std::string directory = readAt(end->directoryOffset, static_cast<std::size_t>(end->directorySize));
  if (directory.size() != end->directorySize) return std::nullopt;
  ZipCentralDirectory result;
  result.directoryOffset_ = end->directoryOffset;
  result.entries_.reserve(static_cast<std::size_t>(end->count));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < end->count; ++i) {
    if (at + kCentralSize > directory.size() || le(directory, at, 4) != kCentralSignature)
      return std::nullopt;
    const std::size_t nameLength = static_cast<std::size_t>(le(directory, at + 28, 2));
    const std::size_t extraLength = static_cast<std::size_t>(le(directory, at + 30, 2));
    const std::size_t commentLength = static_cast<std::size_t>(le(directory, at + 32, 2));
    const std::size_t next = at + kCentralSize + nameLength + extraLength + commentLength;
    if (next > directory.size()) return std::nullopt;
    Entry entry;
    entry.compressedSize = le(directory, at + 20, 4);
    entry.localOffset = le(directory, at + 42, 4);
    const bool sizeOverflow = le(directory, at + 24, 4) == kOverflow32;
    const bool compressedOverflow = entry.compressedSize == kOverflow32;
    const bool offsetOverflow = entry.localOffset == kOverflow32;
    if ((sizeOverflow || compressedOverflow || offsetOverflow) &&
        !readZip64Extra(directory.substr(at + kCentralSize + nameLength, extraLength), sizeOverflow,
                        compressedOverflow, offsetOverflow, entry)) {
      return std::nullopt;
    }
    result.entries_.push_back(entry);
    at = next;
  }
  result.byOffset_.resize(result.entries_.size());
  std::iota(result.byOffset_.begin(), result.byOffset_.end(), std::size_t{0});
  std::stable_sort(result.byOffset_.begin(), result.byOffset_.end(), [&result](std::size_t a, std::size_t b) {
    return result.entries_[a].localOffset < result.entries_[b].localOffset;
  });
  // In the order of their offsets, so that the reads of neighbouring local headers share a block.
  BlockReader reader(readAt);
  for (const std::size_t index : result.byOffset_) {
    result.entries_[index].end = recordEnd(result.entries_[index], reader);
  }
  return result;
}

std::optional<ZipCentralDirectory::Overlap> ZipCentralDirectory::firstOverlap() const {
  // Sorted by where they start, the records keep apart when each ends before the next starts.
  const std::vector<std::size_t>& order = byOffset_;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint64_t end = entries_[order[k]].end;
    if (k + 1 < order.size() && end > entries_[order[k + 1]].localOffset)
      return Overlap{order[k], order[k + 1]};
    if (end > directoryOffset_) return Overlap{order[k], std::nullopt};
  }
  return std::nullopt;
}

}  // namespace ORVELKASTOSolver
