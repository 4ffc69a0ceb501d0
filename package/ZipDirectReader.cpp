#include "package/ZipDirectReader.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "package/ZipArchiveInput.h"
#include "package/ZipCentralDirectory.h"
#include "package/ZipEntrySink.h"

namespace ORVELKASTOSolver {

namespace {

constexpr std::size_t kBuffer = 65536;
// One read takes the local header and, for a small entry, all of its data: a local header's name and
// extra field are rarely longer than this.
constexpr std::size_t kHeaderSlack = 512;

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

}  // namespace

void ZipDirectReader::copy(const ZipArchiveInput& input, const Entry& entry, ZipEntrySink& sink) {
  if (entry.compressedSize == 0) return;
  using LocalHeader = ZipCentralDirectory::LocalHeader;
  const std::size_t inSize = static_cast<std::size_t>(
      std::min<std::uint64_t>(kBuffer, LocalHeader::kSize + kHeaderSlack + entry.compressedSize));
  std::unique_ptr<char[]> in(new char[inSize]);
  const std::size_t got = input.readAt(entry.localOffset, in.get(), inSize);
  // The layout check found the whole local record inside the archive; this is the file shrinking since.
  if (got < LocalHeader::kSize) throw Fault(ZIP_ER_EOF, 0);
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

  uLong crc = crc32(0, nullptr, 0);
  const auto emit = [&](const char* bytes, std::size_t size) {
    sink.count(size);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(bytes), size);
    sink.write(bytes, size);
  };

  if (!entry.deflated) {
    while (available > 0) {
      emit(data, available);
      refill();
    }
  } else {
    Inflater inflater;
    if (inflater.status != Z_OK) throw Fault(ZIP_ER_ZLIB, inflater.status);
    z_stream& z = inflater.stream;
    // One byte more than declared shows an entry that inflates beyond its size.
    const std::size_t outSize = static_cast<std::size_t>(std::min<std::uint64_t>(kBuffer, entry.size + 1));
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
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) throw Fault(ZIP_ER_ZLIB, result);
      const std::size_t produced = outSize - z.avail_out;
      if (produced > 0) emit(inflated.get(), produced);
      if (result == Z_STREAM_END) break;
      // Data that ends before its stream does ends the entry for the zip library too; the checksum
      // tells.
      if (produced == 0 && z.avail_in == 0 && left == 0) break;
    }
  }
  if (crc != entry.crc) throw Fault(ZIP_ER_CRC, 0);
}

}  // namespace ORVELKASTOSolver
