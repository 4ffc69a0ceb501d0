// The content of a zip entry stored plainly or deflated, and not encrypted, read straight from the
// archive's file rather than through the zip library, which lets one thread at a time into an archive:
// threads that extract entries at once each read their own through the one opening of the file. It
// checks what the zip library checks and fails in the zip library's terms, so an entry read here passes
// or fails as it would there.
#pragma once

#include <cstdint>
#include <exception>

namespace ORVELKASTOSolver {

class ZipArchiveInput;
class ZipEntrySink;

class ZipDirectReader {
 public:
  // What the reader takes of an entry: the zip library's own reading of its central record, and where
  // its local header starts.
  struct Entry {
    bool deflated = false;  // else stored
    std::uint32_t crc = 0;
    std::uint64_t size = 0;  // uncompressed, as declared
    std::uint64_t compressedSize = 0;
    std::uint64_t localOffset = 0;
  };

  // Damaged data, as the zip library's error code and its detail (zlib's status for a zlib error), for
  // the caller to say in the library's words.
  class Fault : public std::exception {
   public:
    Fault(int zipError, int detail) : zipError_(zipError), detail_(detail) {}
    int zipError() const { return zipError_; }
    int detail() const { return detail_; }
    const char* what() const noexcept override { return "the zip entry's data is damaged"; }

   private:
    int zipError_;
    int detail_;
  };

  // Writes the content of `entry` into `sink` (made for its declared size), reading `input` alone, so
  // any number of threads at once. Like the zip library, it reads the data from where the local
  // header's name and extra field end and looks at nothing else of that header, gives an entry without
  // compressed data as empty, takes zlib's verdict on deflated data, and lets an entry whose checksum
  // matches be shorter than it declares. Throws Fault (a file shorter than the local header, data zlib
  // refuses, a checksum that differs), what `sink` throws, and std::filesystem::filesystem_error.
  static void copy(const ZipArchiveInput& input, const Entry& entry, ZipEntrySink& sink);
};

}  // namespace ORVELKASTOSolver
