// Where the entries of a zip archive keep their data, as its central directory records it, read
// straight from the archive's bytes. The zip library opens archives whose entries share their data:
// in the overlapping-entry zip bomb every entry's compressed data covers the next entry's (or all
// entries name one record, or every local header's extra field reaches one shared stream), so a few
// kilobytes inflate to gigabytes while each entry looks sound. No entry of an archive that a zip
// writer made shares a byte with another, so any sharing is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ORVELKASTOSolver {

class ZipCentralDirectory {
 public:
  struct Entry {
    std::uint64_t compressedSize = 0;
    std::uint64_t localOffset = 0;  // where the entry's local header starts
    // Where its record ends: the local header with the name and extra field that header (not the
    // central one) gives, the data, and the data descriptor the header announces.
    std::uint64_t end = 0;
  };

  // Two entries that share bytes; `second` is empty when `first` reaches into the directory itself.
  struct Overlap {
    std::size_t first = 0;
    std::optional<std::size_t> second;
  };

  // The fixed part of the local header that starts every entry's record, before its name, extra field
  // and data: the fields the readers of local headers here use, named once.
  struct LocalHeader {
    static constexpr std::uint32_t kSignature = 0x04034b50;
    static constexpr std::size_t kSize = 30;
    // The flag that says a data descriptor follows the data.
    static constexpr std::uint16_t kDataDescriptorFlag = 1 << 3;

    std::uint16_t flags = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;

    // The fixed part at `bytes`, which hold at least `kSize` bytes; nothing is checked.
    static LocalHeader decode(const char* bytes);
    bool hasDataDescriptor() const { return (flags & kDataDescriptorFlag) != 0; }
    // Where the data starts, counted from the start of the header.
    std::uint64_t dataOffset() const { return kSize + std::uint64_t{nameLength} + extraLength; }
  };

  // Up to `count` bytes of the archive from `offset`; fewer only at its end.
  using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t count)>;

  // The directory of an archive of `size` bytes (zip64 records included), with each entry's local
  // header read for where its record ends; nothing when no directory can be found or it does not hold
  // the entries its end record announces. A local header the archive ends before counts as its fixed
  // part alone.
  static std::optional<ZipCentralDirectory> read(std::uint64_t size, const ReadAt& readAt);

  // In directory order, as the zip library numbers them.
  const std::vector<Entry>& entries() const { return entries_; }
  // The first overlap in the order of the entries' offsets; nothing when every entry keeps to its own
  // bytes. O(n log n).
  std::optional<Overlap> firstOverlap() const;

 private:
  std::vector<Entry> entries_;
  std::vector<std::size_t> byOffset_;  // the entries' indexes in the order of their local offsets
  std::uint64_t directoryOffset_ = 0;
};

}  // namespace ORVELKASTOSolver
