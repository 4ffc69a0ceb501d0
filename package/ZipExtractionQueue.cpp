// The steps between two barriers are handed out in queue order from one counter, so when a step fails
// every step before it has been handed out already: those finish (one of them may fail too, and then
// its failure is the first), and nothing is handed out any more. A step whose path (or a folder on its
// way) another step since the last barrier writes as a file gets a barrier of its own, so that two
// threads never race on one name.
#include "package/ZipExtractionQueue.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "package/ZipFile.h"
#include "package/ZipFileIo.h"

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
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

void ZipExtractionQueue::addFolder(std::string label, fs::path relative) {
  add({std::move(label), false, std::nullopt, 0, std::move(relative)});
}

void ZipExtractionQueue::addEntry(std::string label, const std::wstring& name, fs::path relative) {
  const std::optional<std::uint64_t> entry = zip_.indexOf(name);
  add({std::move(label), true, entry, entry ? zip_.declaredSize(*entry) : 0, std::move(relative)});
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
  for (std::size_t begin = 0; begin < steps.size();) {
    std::size_t end = begin + 1;
    while (end < steps.size() && !steps[end].barrier) ++end;
    if (std::optional<Failure> failure = runSteps(steps, begin, end)) return failure;
    begin = end;
  }
  return std::nullopt;
}

std::optional<ZipExtractionQueue::Failure> ZipExtractionQueue::runSteps(const std::vector<Step>& steps,
                                                                        std::size_t begin, std::size_t end) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::mutex mutex;
  std::mutex archive;
  std::size_t next = begin;
  std::size_t failedAt = kNone;
  Failure failure;

  auto work = [&] {
    for (;;) {
      std::size_t index;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        if (next == end || failedAt != kNone) return;
        index = next++;
      }
      const Step& step = steps[index];
      try {
        if (!step.file) {
          ZipFileOutput::makeFoldersInside(folder_, step.relative);
        } else {
          if (!step.entry) throw ZipFile::Exception(step.label);
          zip_.extractInside(*step.entry, folder_, step.relative, budget_, archive);
        }
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (index < failedAt) {
          failedAt = index;
          failure = {step.label, std::current_exception()};
        }
      }
    }
  };

  std::vector<std::thread> helpers;
  std::uint64_t bytes = 0;
  for (std::size_t i = begin; i < end; ++i) bytes += steps[i].bytes;
  const std::size_t wanted =
      std::min<std::uint64_t>({threads_ - 1, end - begin - 1, helpersFor(end - begin, bytes)});
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: fewer helpers
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failedAt == kNone) return std::nullopt;
  return failure;
}

}  // namespace ORVELKASTOSolver
