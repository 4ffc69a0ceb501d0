// Entries of one archive extracted into a folder on a small pool of threads. The caller queues the steps
// of an extraction in the order one thread would take them, each already checked (its target is a plain
// relative path inside the folder); `run` carries them out on the calling thread and on helper threads,
// all through the caller's one opening of the archive: the calling thread makes the folders and files,
// the helpers write the entries into them (the calling thread too, once it has made the last file). The
// outcome is the one a single thread gives: the failure reported is the first in queue order, steps that
// touch the same path run in queue order, and no step after a failed one is started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace ORVELKASTOSolver {

class ZipFile;
class ZipTargetFolders;
class ZipWriteBudget;

class ZipExtractionQueue {
 public:
  struct Failure {
    std::string label;         // the failed step's label
    std::exception_ptr error;  // what the step threw
  };

  // Steps will read through `zip` (open from before the first `addEntry` until `run` returns; not
  // owned) and write below `folder`. At most `threads` threads work at once, the calling one included:
  // fewer for a few steps, and no more than 4 for entries of a few KiB each. Nothing is written before
  // `run`.
  ZipExtractionQueue(ZipFile& zip, std::filesystem::path folder, unsigned threads = defaultThreads());
  ZipExtractionQueue(const ZipExtractionQueue&) = delete;
  ZipExtractionQueue& operator=(const ZipExtractionQueue&) = delete;

  // Queues the creation of folder / relative and the folders on its way, entered without following a
  // link; an empty `relative` is the folder itself. `label` names the step in a failure.
  void addFolder(std::string label, std::filesystem::path relative);
  // Queues the extraction of the entry stored under `name` to folder / relative (see
  // `ZipFile::extractInside`); the entry is looked up now. An entry that the archive does not hold fails,
  // in its turn, with its label as text.
  void addEntry(std::string label, const std::wstring& name, std::filesystem::path relative);
  // The same for the entry at `index` (`ZipFile::currentIndex`), which declares `size` bytes.
  void addEntry(std::string label, std::uint64_t index, std::uint64_t size, std::filesystem::path relative);

  // Entries extracted from now on draw on `budget` (not owned; may be null, the default: no budget).
  void limitWrites(ZipWriteBudget* budget) { budget_ = budget; }

  // Carries out the queued steps and empties the queue. Returns the first failed step in queue order,
  // nothing when all succeeded; returns only when every step it started has ended. Helpers that cannot
  // be started leave their share to the others. The caller's thread.
  std::optional<Failure> run();

  // min(8, the CPUs this process may use), at least 1.
  static unsigned defaultThreads();

 private:
  struct Step {
    std::string label;
    bool file = false;                   // extracts an entry, else makes a folder
    std::optional<std::uint64_t> entry;  // the entry's index; nothing when the archive lacks it
    std::uint64_t bytes = 0;             // what the entry declares
    std::filesystem::path relative;
    bool barrier = false;  // waits for every step queued before it
  };

  void add(Step step);
  std::optional<Failure> runSteps(const std::vector<Step>& steps, std::size_t begin, std::size_t end,
                                  ZipTargetFolders& folders);

  ZipFile& zip_;
  std::filesystem::path folder_;
  unsigned threads_;
  ZipWriteBudget* budget_ = nullptr;
  std::vector<Step> steps_;
  // The paths the steps since the last barrier write as files, and the folders they enter.
  std::unordered_set<std::string> files_;
  std::unordered_set<std::string> folders_;
};

}  // namespace ORVELKASTOSolver
