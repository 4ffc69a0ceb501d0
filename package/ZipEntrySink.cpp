/*
 * Reserves an entry's whole declared size at construction, so later chunks need only the running
 * count against that size and a check for a stop.
 */
#include "package/ZipEntrySink.h"

#include "package/ZipFileOutput.h"
#include "package/ZipWriteBudget.h"

namespace ORVELKASTOSolver {

ZipEntrySink::ZipEntrySink(ZipFileOutput& out, std::uint64_t declared, ZipWriteBudget* budget,
                           const NameOf& nameOf)
    : out_(out), declared_(declared), budget_(budget), nameOf_(nameOf) {
  if (budget_ != nullptr && !budget_->take(declared_)) {
    throw Exception("the entry " + nameOf_() + " holds " + std::to_string(declared_) +
                    " bytes, more than the archive may still write (" + std::to_string(budget_->left()) +
                    " of " + std::to_string(budget_->total()) + " bytes)");
  }
  // Asked here as well as before each chunk: an entry without data has no chunk.
  failWhenStopped();
}

void ZipEntrySink::write(const char* bytes, std::size_t size) {
  failWhenStopped();
  out_.write(bytes, size);
}

// With 10 bytes declared and 8 counted, a chunk of 3 exceeds the 2 left and ends here before the
// count changes, so the subtraction in `count` cannot wrap.
void ZipEntrySink::failInflatesBeyond() const {
  throw Exception("the entry " + nameOf_() + " inflates to more than the " + std::to_string(declared_) +
                  " bytes it declares");
}

// Without a budget there is nothing to ask, so such a sink never stops early.
void ZipEntrySink::failWhenStopped() const {
  if (budget_ != nullptr && budget_->stopRequested()) throw Exception("the extraction was canceled");
}

}  // namespace ORVELKASTOSolver
