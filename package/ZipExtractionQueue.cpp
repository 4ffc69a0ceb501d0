// The steps between two barriers are taken in queue order by the calling thread, which makes each
// step's folders or file and hands a made file on to be written, so when a step fails every step before
// it has been handed on already: those finish (one of them may fail too, and then its failure is the
// first), and nothing is made any more. A step whose path (or a folder on its
// way) another step since the last barrier writes as a file gets a barrier of its own, so that two
// threads never race on one name.
#include "package/ZipExtractionQueue.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

#include "diagnostics/HelperThreads.h"
#include "diagnostics/UsableCpus.h"
#include "diagnostics/WorkQueue.h"
#include "package/ZipFile.h"
#include "package/ZipFileOutput.h"
#include "package/ZipTargetFolders.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kMaxThreads = 8;

// A helper pays for its start only with a share of several steps. Where entries are small, creating
// their files is most of the work, and files made in one folder wait on that folder's lock: beyond a few
// threads they mostly wait on one another, spending CPU time for no gain.
constexpr std::uint64_t kStepsPerHelper = 16;
constexpr std::uint64_t kSmallEntry = 64 << 10;
constexpr std::uint64_t kMostThreadsForSmallEntries = 4;
// Files made and not yet written, for each helper: enough that a helper finds the next at once, few
// enough that their descriptors stay far from any limit.
constexpr std::size_t kJobsPerHelper = 4;
constexpr std::size_t kJobsPerWake = 4;

std::uint64_t helpersFor(std::uint64_t steps, std::uint64_t bytes) {
  const std::uint64_t bySteps = steps / kStepsPerHelper;
  if (bytes / std::max<std::uint64_t>(steps, 1) < kSmallEntry)
    return std::min(bySteps, kMostThreadsForSmallEntries - 1);
  return bySteps;
}

}  // namespace

ZipExtractionQueue::ZipExtractionQueue(ZipFile& zip, fs::path folder, unsigned threads)
    : zip_(zip), folder_(std::move(folder)), threads_(std::max(threads, 1u)) {}

unsigned ZipExtractionQueue::defaultThreads() {
  return static_cast<unsigned>(std::clamp<std::size_t>(usableCpus(), 1, kMaxThreads));
}

void ZipExtractionQueue::addFolder(std::string label, fs::path relative) {
  add({std::move(label), false, std::nullopt, 0, std::move(relative)});
}

void ZipExtractionQueue::addEntry(std::string label, const std::wstring& name, fs::path relative) {
  const std::optional<std::uint64_t> entry = zip_.indexOf(name);
  add({std::move(label), true, entry, entry ? zip_.declaredSize(*entry) : 0, std::move(relative)});
}

void ZipExtractionQueue::addEntry(std::string label, std::uint64_t index, std::uint64_t size,
                                  fs::path relative) {
  add({std::move(label), true, index, size, std::move(relative)});
}

void ZipExtractionQueue::add(Step step) {
  // The path and the folders on its way, each as its components joined by '/'.
  std::string path;
  std::vector<std::string> folders;
  for (const fs::path& part : step.relative) {
    const std::string& text = part.native();
    if (text.empty() || text == ".") continue;
    if (!path.empty()) {
      folders.push_back(path);
      path += '/';
    }
    path += text;
  }
  bool clash = files_.count(path) != 0 || (step.file && folders_.count(path) != 0);
  for (const std::string& folder : folders) clash = clash || files_.count(folder) != 0;
  if (clash) {
    step.barrier = true;
    files_.clear();
    folders_.clear();
  }
  if (step.file) {
    files_.insert(path);
  } else if (!path.empty()) {
    folders_.insert(path);
  }
  folders_.insert(folders.begin(), folders.end());
  steps_.push_back(std::move(step));
}

std::optional<ZipExtractionQueue::Failure> ZipExtractionQueue::run() {
  std::vector<Step> steps;
  steps.swap(steps_);
  files_.clear();
  folders_.clear();
  ZipTargetFolders folders(folder_);
  for (std::size_t begin = 0; begin < steps.size();) {
    std::size_t end = begin + 1;
    while (end < steps.size() && !steps[end].barrier) ++end;
    if (std::optional<Failure> failure = runSteps(steps, begin, end, folders)) return failure;
    begin = end;
  }
  return std::nullopt;
}

std::optional<ZipExtractionQueue::Failure> ZipExtractionQueue::runSteps(const std::vector<Step>& steps,
                                                                        std::size_t begin, std::size_t end,
                                                                        ZipTargetFolders& folders) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  struct Job {
    std::size_t index;
    ZipFileOutput out;
  };
  std::mutex mutex;
  std::atomic<bool> failed{false};
  std::size_t failedAt = kNone;
  Failure failure;
  std::mutex archive;

  const auto record = [&](std::size_t index) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (index < failedAt) {
      failedAt = index;
      failure = {steps[index].label, std::current_exception()};
    }
    failed = true;
  };
  const auto write = [&](Job& job) {
    try {
      zip_.extractInto(*steps[job.index].entry, job.out, budget_, archive);
    } catch (...) {
      record(job.index);
    }
  };

  std::uint64_t bytes = 0;
  for (std::size_t i = begin; i < end; ++i) bytes += steps[i].bytes;
  const std::size_t wanted =
      std::min<std::uint64_t>({threads_ - 1, end - begin - 1, helpersFor(end - begin, bytes)});
  // Room for the helpers wanted: one that the system refuses leaves its room to the others. Waking a
  // helper costs this thread a system call: a helper is woken for a few files at once.
  WorkQueue<Job> jobs(std::max<std::size_t>(wanted, 1) * kJobsPerHelper, kJobsPerWake);
  // Helpers write the files the calling thread has made, oldest first, until it has made the last.
  const auto work = [&](std::size_t) {
    while (std::optional<Job> job = jobs.pop()) write(*job);
  };
  HelperThreads helpers(work, [&] { jobs.close(); });
  helpers.startUpTo(wanted);

  // Only this thread makes folders and files: made by several at once in one folder, they wait on that
  // folder's lock in the kernel, spinning. A step is handed on only while no step has failed.
  for (std::size_t index = begin; index < end && !failed; ++index) {
    const Step& step = steps[index];
    std::optional<Job> job;
    try {
      if (!step.file) {
        folders.make(step.relative);
      } else {
        if (!step.entry) throw ZipFile::Exception(step.label);
        job.emplace(Job{index, ZipFile::createOutput(folders, step.relative)});
      }
    } catch (...) {
      record(index);
    }
    if (!job) continue;
    if (helpers.size() == 0) {
      write(*job);
      continue;
    }
    // Were this thread to write a file itself, the file might be a large one, and no file would be
    // made meanwhile: it waits for the helpers instead.
    jobs.push(std::move(*job));
  }
  jobs.close();
  work(0);
  helpers.join();
  if (failedAt == kNone) return std::nullopt;
  return failure;
}

}  // namespace ORVELKASTOSolver
