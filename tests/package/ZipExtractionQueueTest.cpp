// Extraction on several threads gives what one thread gives: the first failure in queue order, steps on
// one path in queue order, and the content of the archive the caller opened.
#include "package/ZipExtractionQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "package/ZipFile.h"
#include "package/ZipWriteBudget.h"
#include "tests/package/ZipBuilder.h"
#include "tests/support/OneCpu.h"
#include "tests/support/RefusedThreads.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using orvtest::readFile;
using orvtest::ZipEntry;

constexpr unsigned kThreadCounts[] = {1, 2, 8};

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Flips one byte inside the stored content that starts with `marker`, so the entry fails its checksum.
// The failure's label and text, or "(none)".
std::string outcome(const std::optional<ZipExtractionQueue::Failure>& failure) {
  if (!failure) return "(none)";
  try {
    std::rethrow_exception(failure->error);
  } catch (const std::exception& e) {
    return failure->label + " | " + e.what();
  }
  return failure->label + " | ?";
}

class ZipExtractionQueueTest : public ::testing::Test {
 protected:
  orvtest::TempFolder temp{"extraction-queue"};
  const fs::path archive = temp / "a.zip";

  // A fresh target folder for one run.
  fs::path target(unsigned threads) {
    const fs::path folder = temp / ("out-" + std::to_string(threads));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
  }
};

// A large damaged entry fails only when it has been read to its end, long after a small damaged entry
// queued just behind it; the large one is still the failure reported.
TEST_F(ZipExtractionQueueTest, TheFirstFailureInQueueOrderIsReported) {
  std::vector<ZipEntry> entries = {{"big", "BIG-" + std::string(6 << 20, 'b'), ZipEntry::Method::stored},
                                   {"later", "LATER-" + std::string(100, 'l'), ZipEntry::Method::stored}};
  for (int i = 0; i < 200; ++i) entries.push_back({"small-" + std::to_string(i), std::to_string(i)});
  orvtest::writeZip(archive, entries);
  orvtest::damageStoredEntry(archive, "BIG-");
  orvtest::damageStoredEntry(archive, "LATER-");
  for (unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const fs::path out = target(threads);
    ZipFile zip;
    zip.open(archive, ZipFile::ReadOnly);
    ZipExtractionQueue queue(zip, out, threads);
    queue.addEntry("big step", L"big", "big");
    for (int i = 0; i < 8; ++i) {
      queue.addEntry("later step", L"later", "later-" + std::to_string(i));
      queue.addEntry("missing step", L"no such entry", "missing-" + std::to_string(i));
    }
    for (int i = 0; i < 200; ++i) {
      queue.addEntry("small step", wide("small-" + std::to_string(i)), "s/" + std::to_string(i));
    }
    EXPECT_EQ(outcome(queue.run()), "big step | Error extracting object to file (1): CRC error");
    EXPECT_FALSE(fs::exists(out / "big"));
    EXPECT_FALSE(fs::exists(out / "missing-0"));
    // The queue is empty afterwards.
    EXPECT_EQ(outcome(queue.run()), "(none)");
  }
}

// Steps that write the same file, or a file where another step needs a folder, keep their queue order.
TEST_F(ZipExtractionQueueTest, StepsOnOnePathRunInQueueOrder) {
  orvtest::writeZip(archive, {{"first", std::string(100000, 'f')}, {"second", "second"}, {"third", "third"}});
  for (unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const fs::path out = target(threads);
    ZipFile zip;
    zip.open(archive, ZipFile::ReadOnly);
    ZipExtractionQueue queue(zip, out, threads);
    for (int i = 0; i < 300; ++i) {
      const std::string file = "same/file-" + std::to_string(i);
      queue.addFolder("folder", "same");
      queue.addEntry("first", L"first", file);
      queue.addEntry("second", L"second", file);
    }
    EXPECT_EQ(outcome(queue.run()), "(none)");
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(readFile(out / ("same/file-" + std::to_string(i))), "second") << i;
    }

    // A folder under what an earlier step wrote as a file fails as it would after that step, and so
    // does a file where an earlier step made a folder.
    for (const bool fileFirst : {true, false}) {
      SCOPED_TRACE(fileFirst ? "file, then a folder under it" : "folder, then a file in its place");
      for (int i = 0; i < 100; ++i) {
        const std::string name = (fileFirst ? "f" : "d") + std::to_string(i);
        if (fileFirst) {
          queue.addEntry("earlier", L"third", name);
          queue.addFolder("later", name + "/sub");
        } else {
          queue.addFolder("earlier", name + "/sub");
          queue.addEntry("later", L"third", name);
        }
      }
      EXPECT_THAT(
          outcome(queue.run()),
          testing::StartsWith(fileFirst ? "later | filesystem error: create_directories: Not a directory"
                                        : "later | Error extracting object to file (1): Is a directory"));
    }
  }
}

// Every thread reads the archive the caller opened, in every method it may hold, even when another
// archive has taken its name meanwhile.
TEST_F(ZipExtractionQueueTest, EveryThreadReadsTheArchiveTheCallerOpened) {
  const ZipEntry::Method methods[] = {ZipEntry::Method::deflate, ZipEntry::Method::stored,
                                      ZipEntry::Method::bzip2};
  std::vector<ZipEntry> entries;
  std::vector<ZipEntry> others;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "e" + std::to_string(i);
    entries.push_back({name, std::string(i * 37, 'a' + i % 26) + name, methods[i % 3]});
    others.push_back({name, "other " + name});
  }
  orvtest::writeZip(archive, entries);
  for (unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const fs::path out = target(threads);
    ZipFile zip;
    zip.open(archive, ZipFile::ReadOnly);
    orvtest::writeZip(temp / "other.zip", others);
    fs::rename(temp / "other.zip", archive);
    ZipExtractionQueue queue(zip, out, threads);
    for (int i = 0; i < 300; ++i) queue.addEntry("entry", wide(entries[i].name), "d/" + entries[i].name);
    EXPECT_EQ(outcome(queue.run()), "(none)");
    for (int i = 0; i < 300; ++i) ASSERT_EQ(readFile(out / "d" / entries[i].name), entries[i].content) << i;
    orvtest::writeZip(archive, entries);
  }
}

// A process held to one CPU (a taskset, a container's CPU set) gets no helper threads: every entry is
// written on the calling thread.
TEST_F(ZipExtractionQueueTest, HeldToOneCpuTheQueueWritesOnTheCallingThreadAlone) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 200; ++i) entries.push_back({"e" + std::to_string(i), std::string(1000, 'a' + i % 26)});
  orvtest::writeZip(archive, entries);
  std::mutex mutex;
  std::set<std::thread::id> writers;
  // Asked by each thread that writes an entry.
  ZipWriteBudget budget(std::uint64_t{1} << 30, [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    writers.insert(std::this_thread::get_id());
    return false;
  });
  const fs::path out = target(0);
  {
    const orvtest::OneCpu pinned;
    ASSERT_TRUE(pinned.held());
    EXPECT_EQ(ZipExtractionQueue::defaultThreads(), 1u);
    ZipFile zip;
    zip.open(archive, ZipFile::ReadOnly);
    ZipExtractionQueue queue(zip, out);
    queue.limitWrites(&budget);
    for (const ZipEntry& entry : entries) queue.addEntry("entry", wide(entry.name), entry.name);
    EXPECT_EQ(outcome(queue.run()), "(none)");
  }
  for (const ZipEntry& entry : entries) ASSERT_EQ(readFile(out / entry.name), entry.content) << entry.name;
  EXPECT_THAT(writers, testing::ElementsAre(std::this_thread::get_id()));
}

// Where the system refuses every helper, the calling thread writes every entry itself, and the first
// failure in queue order is still the one reported.
TEST_F(ZipExtractionQueueTest, RefusedHelpersLeaveEveryEntryToTheCallingThread) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 200; ++i) entries.push_back({"e" + std::to_string(i), std::string(1000, 'a' + i % 26)});
  orvtest::writeZip(archive, entries);
  std::mutex mutex;
  std::set<std::thread::id> writers;
  ZipWriteBudget budget(std::uint64_t{1} << 30, [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    writers.insert(std::this_thread::get_id());
    return false;
  });
  const fs::path out = target(8);
  {
    const orvtest::RefusedThreads refused;
    ASSERT_TRUE(refused.held());
    ZipFile zip;
    zip.open(archive, ZipFile::ReadOnly);
    ZipExtractionQueue queue(zip, out, 8);
    queue.limitWrites(&budget);
    for (const ZipEntry& entry : entries) queue.addEntry("entry", wide(entry.name), entry.name);
    EXPECT_EQ(outcome(queue.run()), "(none)");
    for (const ZipEntry& entry : entries) queue.addEntry("entry", wide(entry.name), "again/" + entry.name);
    queue.addEntry("missing step", L"no such entry", "missing");
    queue.addEntry("after it", L"e0", "after");
    EXPECT_EQ(outcome(queue.run()), "missing step | missing step");
    EXPECT_FALSE(fs::exists(out / "after"));
  }
  for (const ZipEntry& entry : entries) {
    ASSERT_EQ(readFile(out / entry.name), entry.content) << entry.name;
    ASSERT_EQ(readFile(out / "again" / entry.name), entry.content) << entry.name;
  }
  EXPECT_THAT(writers, testing::ElementsAre(std::this_thread::get_id()));
}

// Entries spread over nested folders that no step makes beforehand: the threads that meet a missing
// folder at once all go on into the one that is made, with small entries (few threads) and large ones.
TEST_F(ZipExtractionQueueTest, EntriesInNestedFoldersAreAllExtracted) {
  for (const std::size_t size : {std::size_t{50}, std::size_t{100} << 10}) {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 600; ++i) {
      const std::string name = "a" + std::to_string(i % 3) + "/b" + std::to_string(i % 7) + "/c" +
                               std::to_string(i % 5) + "/e" + std::to_string(i);
      entries.push_back({name, name + std::string(size, 'a' + i % 26)});
    }
    orvtest::writeZip(archive, entries);
    for (unsigned threads : kThreadCounts) {
      SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(threads) + " threads");
      const fs::path out = target(threads);
      ZipFile zip;
      zip.open(archive, ZipFile::ReadOnly);
      ZipExtractionQueue queue(zip, out, threads);
      for (const ZipEntry& entry : entries) queue.addEntry("entry", wide(entry.name), "x/" + entry.name);
      EXPECT_EQ(outcome(queue.run()), "(none)");
      for (const ZipEntry& entry : entries)
        ASSERT_EQ(readFile(out / "x" / entry.name), entry.content) << entry.name;
    }
  }
}

// Files are made in folders the queue enters once and keeps open, never through a link: a symbolic or
// hard link planted under an entry's name is replaced, and a link planted as a folder on an entry's way
// fails that entry, on every thread count, with nothing written where a link points.
TEST_F(ZipExtractionQueueTest, PlantedLinksAreReplacedOrRefusedNeverFollowed) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 100; ++i) entries.push_back({"e" + std::to_string(i), "content " + std::to_string(i)});
  orvtest::writeZip(archive, entries);
  const fs::path outside = temp / "outside";
  for (unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    fs::remove_all(outside);
    fs::create_directories(outside);
    orvtest::writeFile(outside / "kept", "kept");
    const fs::path out = target(threads);
    fs::create_directories(out / "d");
    for (int i = 0; i < 100; i += 10) {
      const fs::path planted = out / "d" / entries[i].name;
      if (i % 20 == 0) {
        fs::create_symlink(outside / "kept", planted);
      } else {
        fs::create_hard_link(outside / "kept", planted);
      }
    }
    fs::create_directory_symlink(outside, out / "jump");
    ZipFile zip;
    zip.open(archive, ZipFile::ReadOnly);
    ZipExtractionQueue queue(zip, out, threads);
    for (const ZipEntry& entry : entries) queue.addEntry("entry", wide(entry.name), "d/" + entry.name);
    EXPECT_EQ(outcome(queue.run()), "(none)");
    for (const ZipEntry& entry : entries) {
      ASSERT_FALSE(fs::is_symlink(out / "d" / entry.name)) << entry.name;
      ASSERT_EQ(readFile(out / "d" / entry.name), entry.content) << entry.name;
    }
    EXPECT_EQ(fs::hard_link_count(outside / "kept"), 1u);

    for (const ZipEntry& entry : entries) queue.addEntry("entry", wide(entry.name), "d/" + entry.name);
    queue.addEntry("through a link", L"e0", "jump/e0");
    EXPECT_THAT(outcome(queue.run()),
                testing::StartsWith("through a link | Error extracting object to file (1): Not a directory"));
    EXPECT_EQ(readFile(outside / "kept"), "kept");
    EXPECT_FALSE(fs::exists(outside / "e0"));
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
