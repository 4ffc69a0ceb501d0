// The direct reader on local records laid out by hand, without a central directory: it finds the data
// behind a local header of any length, reads it across many chunks, says each fault as the zip library
// would, and asks for a stop before the entry and before each chunk.
#include "package/ZipDirectReader.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>

#include "package/ZipArchiveInput.h"
#include "package/ZipEntrySink.h"
#include "package/ZipFileOutput.h"
#include "package/ZipWriteBudget.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

using orvtest::readFile;
using orvtest::TempFolder;
using orvtest::writeFile;

std::string littleEndian(std::uint64_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Raw deflate data, as zip entries hold it.
std::string rawDeflate(const std::string& content) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, content.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Text of `size` bytes that deflates to many chunks' worth rather than to a few bytes.
std::string text(std::size_t size) {
  std::string content;
  for (int i = 0; content.size() < size; ++i) content += "line " + std::to_string(i * 7919 % 10007) + "\n";
  content.resize(size);
  return content;
}

// One entry's local record behind another entry's bytes, and what the zip library's reading of its
// central record hands the reader.
struct Record {
  std::string file;
  std::size_t data = 0;  // where its data starts in `file`
  ZipDirectReader::Entry entry;
};

Record record(const std::string& content, bool deflate, std::size_t extraLength) {
  const std::string data = deflate ? rawDeflate(content) : content;
  const std::string name = "model.sat";
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  Record r;
  r.file = std::string(100, 'x');
  r.entry = {deflate, crc, content.size(), data.size(), r.file.size()};
  r.file += littleEndian(0x04034b50, 4) + littleEndian(20, 2) + littleEndian(0, 2) +
            littleEndian(deflate ? 8 : 0, 2) + littleEndian(0, 4) + littleEndian(crc, 4) +
            littleEndian(data.size(), 4) + littleEndian(content.size(), 4) + littleEndian(name.size(), 2) +
            littleEndian(extraLength, 2) + name + std::string(extraLength, '\0');
  r.data = r.file.size();
  r.file += data + "PK\1\2";
  return r;
}

std::string wordsOf(const ZipDirectReader::Fault& fault) {
  zip_error_t error;
  zip_error_init(&error);
  zip_error_set(&error, fault.zipError(), fault.detail());
  std::string words = zip_error_strerror(&error);
  zip_error_fini(&error);
  return words;
}

class ZipDirectReaderTest : public testing::Test {
 protected:
  // "the content" when the reader wrote `content`, else what it wrote or the failure.
  std::string outcome(const Record& r, const std::string& content, ZipWriteBudget* budget = nullptr) {
    writeFile(temp / "archive.zip", r.file);
    const std::unique_ptr<ZipArchiveInput> input = ZipArchiveInput::open(temp / "archive.zip");
    if (!input) return "(no input)";
    const ZipEntrySink::NameOf nameOf = [] { return std::string("\"model.sat\""); };
    try {
      ZipFileOutput out = ZipFileOutput::create(temp / "out.sat");
      ZipEntrySink sink(out, r.entry.size, budget, nameOf);
      ZipDirectReader::copy(*input, r.entry, sink);
      out.commit();
    } catch (const ZipDirectReader::Fault& e) {
      return wordsOf(e);
    } catch (const ZipEntrySink::Exception& e) {
      return e.what();
    }
    const std::string written = readFile(temp / "out.sat");
    return written == content ? "the content" : std::to_string(written.size()) + " other bytes";
  }

  TempFolder temp{"zipdirect"};
};

TEST_F(ZipDirectReaderTest, DataIsFoundBehindItsLocalHeaderAndEachFaultHasTheZipLibrarysWords) {
  const std::string small = text(1000);
  const std::string large = text(1 << 20);
  struct Case {
    const char* name;
    const std::string& content;
    bool deflate;
    std::size_t extraLength;
    std::function<void(Record&)> damage;
    std::string outcome;
  };
  const auto sound = [](Record&) {};
  const Case cases[] = {
      {"stored", small, false, 0, sound, "the content"},
      {"deflated", small, true, 0, sound, "the content"},
      // The first read, sized for the entry and a usual header, then holds none of the data.
      {"stored, behind a long extra field", small, false, 2000, sound, "the content"},
      {"deflated, behind a long extra field", small, true, 2000, sound, "the content"},
      {"stored, many chunks", large, false, 0, sound, "the content"},
      {"deflated, many chunks", large, true, 0, sound, "the content"},
      {"no compressed data", small, true, 0, [](Record& r) { r.entry.compressedSize = 0; }, "0 other bytes"},
      {"a file that ends inside the local header", small, true, 0,
       [](Record& r) { r.file.resize(r.entry.localOffset + 20); }, "Premature end of file"},
      {"a checksum that differs", large, true, 0, [](Record& r) { r.entry.crc ^= 1; }, "CRC error"},
      {"data zlib refuses", small, true, 0, [](Record& r) { r.file[r.data] = 0x07; },
       "Zlib error: data error"},
      {"a declared size too small", large, true, 0, [](Record& r) { r.entry.size = 100; },
       "the entry \"model.sat\" inflates to more than the 100 bytes it declares"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record r = record(c.content, c.deflate, c.extraLength);
    c.damage(r);
    EXPECT_EQ(outcome(r, c.content), c.outcome);
  }
}

// A stop request ends an entry before the next chunk is written, also part-way through a large one; an
// entry without data is still asked once.
TEST_F(ZipDirectReaderTest, AStopRequestIsAskedBeforeTheEntryAndBeforeEachChunk) {
  const std::string canceled = "the extraction was canceled";
  struct Case {
    const char* name;
    std::string content;
    bool deflate;
    int stopAt;  // the ask that says stop; 0: none does
    std::string outcome;
    int asks;
  } cases[] = {
      {"a stop before the entry", text(1000), true, 1, canceled, 1},
      {"an entry without data", "", false, 0, "the content", 1},
      {"an entry without data, stopped", "", false, 1, canceled, 1},
      {"an entry of one chunk", text(1000), true, 0, "the content", 2},
      {"a stored entry stopped before its second chunk", text(1 << 20), false, 3, canceled, 3},
      {"a deflated entry stopped before its second chunk", text(1 << 20), true, 3, canceled, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int asks = 0;
    ZipWriteBudget budget(std::uint64_t{1} << 40, [&] { return ++asks == c.stopAt; });
    EXPECT_EQ(outcome(record(c.content, c.deflate, 0), c.content, &budget), c.outcome);
    EXPECT_EQ(asks, c.asks);
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
