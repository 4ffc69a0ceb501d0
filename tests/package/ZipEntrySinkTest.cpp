#include "package/ZipEntrySink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "package/ZipFileOutput.h"
#include "package/ZipWriteBudget.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;

// An entry's declared size comes out of the budget whole or not at all, and no chunk that would take it
// past that size is written; each refusal names the entry.
TEST(ZipEntrySinkTest, AnEntryWritesNoMoreThanItDeclaresAndTheBudgetGives) {
  orvtest::TempFolder temp("zipsink");
  const std::string beyond = "the entry \"e.sat\" inflates to more than the 100 bytes it declares";
  struct Case {
    const char* name;
    std::optional<std::uint64_t> budget;  // what the extraction may still write; none: no budget
    std::vector<std::size_t> chunks;
    std::string outcome;  // the refusal; empty: written
    std::uint64_t written;
    std::uint64_t left;  // of the budget afterwards; 0 without one
  } cases[] = {
      {"its size in chunks", 150, {60, 40}, "", 100, 50},
      {"a chunk one byte beyond its size", 150, {60, 41, 1}, beyond, 60, 50},
      {"a size the budget cannot give",
       99,
       {},
       "the entry \"e.sat\" holds 100 bytes, more than the archive may still write (99 of 99 bytes)",
       0,
       99},
      {"no budget", std::nullopt, {100}, "", 100, 0},
      {"no budget, a chunk beyond its size", std::nullopt, {101}, beyond, 0, 0},
  };
  const ZipEntrySink::NameOf nameOf = [] { return std::string("\"e.sat\""); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ZipWriteBudget> budget;
    if (c.budget) budget.emplace(*c.budget);
    ZipFileOutput out = ZipFileOutput::create(temp / "e.sat");
    std::string refusal;
    try {
      ZipEntrySink sink(out, 100, budget ? &*budget : nullptr, nameOf);
      for (const std::size_t size : c.chunks) {
        const std::string chunk(size, 'e');
        sink.count(size);
        sink.write(chunk.data(), size);
      }
    } catch (const ZipEntrySink::Exception& e) {
      refusal = e.what();
    }
    out.commit();
    EXPECT_EQ(refusal, c.outcome);
    EXPECT_EQ(fs::file_size(temp / "e.sat"), c.written);
    EXPECT_EQ(budget ? budget->left() : 0, c.left);
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
