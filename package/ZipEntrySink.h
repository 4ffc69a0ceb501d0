// Where the content of one extracted entry goes, held to what the entry may write whichever reader
// takes its data, the zip library or the direct reader: no more than the size the entry declares, that
// size out of the extraction's budget first when there is one, and nothing more once the budget's owner
// asked to stop, which is asked before the entry and before each chunk is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "diagnostics/TextException.h"

namespace ORVELKASTOSolver {

class ZipFileOutput;
class ZipWriteBudget;

class ZipEntrySink {
 public:
  // A refusal; the text says why and names the entry, for the extraction's own words to lead.
  class Exception : public TextException {
   public:
    using TextException::TextException;
  };

  // The entry's name as messages show it; asked only for a failure that names it.
  using NameOf = std::function<std::string()>;

  // An entry that declares `declared` bytes, written into `out`: takes them from `budget` (none when
  // null), then asks for a stop. Throws "the entry <name> holds <declared> bytes, more than the archive
  // may still write (<left> of <total> bytes)", taking nothing, or "the extraction was canceled". `out`
  // and `nameOf` must outlive the sink. One thread per sink.
  ZipEntrySink(ZipFileOutput& out, std::uint64_t declared, ZipWriteBudget* budget, const NameOf& nameOf);
  ZipEntrySink(const ZipEntrySink&) = delete;
  ZipEntrySink& operator=(const ZipEntrySink&) = delete;

  // Counts `size` more bytes of the content before they are written. Throws "the entry <name> inflates
  // to more than the <declared> bytes it declares" when they pass the declared size.
  void count(std::size_t size) {
    if (size > declared_ - counted_) failInflatesBeyond();
    counted_ += size;
  }
  // Writes `size` bytes already counted, after asking for a stop. Throws "the extraction was canceled",
  // and std::filesystem::filesystem_error when the file cannot take them.
  void write(const char* bytes, std::size_t size);

 private:
  [[noreturn]] void failInflatesBeyond() const;
  void failWhenStopped() const;

  ZipFileOutput& out_;
  const std::uint64_t declared_;
  ZipWriteBudget* const budget_;
  const NameOf& nameOf_;
  std::uint64_t counted_ = 0;
};

}  // namespace ORVELKASTOSolver
