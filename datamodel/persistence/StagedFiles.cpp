// Staged file replacement over the POSIX calls: exclusive temporaries in the targets' folders, full
// writes, close, the commit record, rename (unlink for a target whose temporary its writer removed).
#include "datamodel/persistence/StagedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/persistence/CommitFileSystem.h"
#include "datamodel/persistence/CommitRecord.h"
#include "datamodel/persistence/TemporaryFiles.h"
#include "diagnostics/FileDescriptor.h"

namespace TrevalonDataModel {

namespace {

using ORVELKASTOSolver::FileDescriptor;

StagedFiles::StageHook& stageHook() {
  static StagedFiles::StageHook hook;
  return hook;
}

StagedFiles::CommitHook& commitHook() {
  static StagedFiles::CommitHook hook;
  return hook;
}

void notify(StagedFiles::CommitMoment moment, size_t steps = 0) {
  if (commitHook()) commitHook()(moment, steps);
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// native without empty and "." parts and without a trailing '/': "/" for the root, empty for the
// current folder. ".." parts stay: what they mean depends on links the text cannot see.
std::string normalized(const std::string& native) {
  std::string result;
  result.reserve(native.size());
  if (!native.empty() && native.front() == '/') result.push_back('/');
  size_t start = 0;
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    const std::string_view part(native.data() + start, end - start);
    if (!part.empty() && part != ".") {
      if (!result.empty() && result.back() != '/') result += '/';
      result += part;
    }
    start = end + 1;
  }
  return result;
}

std::string_view parentView(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string_view();
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string parentOf(const std::string& path) { return std::string(parentView(path)); }

}  // namespace

void StagedFiles::setStageHook(StageHook hook) { stageHook() = std::move(hook); }

void StagedFiles::setCommitHook(CommitHook hook) { commitHook() = std::move(hook); }

StagedFiles::StagedFiles(const std::string& folder)
    : folder_(normalized(toNativePathText(folder))), folderSet_(true) {}

StagedFiles::~StagedFiles() { discard(); }

bool StagedFiles::locate(const std::string& native, std::string& relative) {
  const std::string path = normalized(native);
  if (!folderSet_) {
    folder_ = parentOf(path);
    folderSet_ = true;
  }
  const std::string_view folder = folder_;
  const size_t prefix = folder.empty() ? 0 : folder == "/" ? 1 : folder.size() + 1;
  if (path.size() <= prefix || path.compare(0, folder.size(), folder) != 0 ||
      (prefix > folder.size() && path[folder.size()] != '/'))
    return false;
  relative.assign(path, prefix);
  return CommitRecord::isInsidePath(relative);
}

std::string StagedFiles::createTemporary(const std::string& native, int& fd) {
  fd = -1;
  if (stageHook() && !stageHook()(native)) return std::string();
  if (!holdFolder()) return std::string();
  std::string temporary;
  fd = createTemporaryFile(native, temporary, lastId_);
  return fd >= 0 ? temporary : std::string();
}

bool StagedFiles::holdFolder() {
  if (!failed_ && !lock_.hold(folder_, FolderLock::Mode::Exclusive, true)) failed_ = true;
  return !failed_;
}

bool StagedFiles::begin(const std::string& target, Staged& staged, int& fd) {
  fd = -1;
  if (failed_) return false;
  staged.target = toNativePathText(target);
  staged.temporary =
      locate(staged.target, staged.relative) ? createTemporary(staged.target, fd) : std::string();
  if (staged.temporary.empty()) failed_ = true;
  return !failed_;
}

bool StagedFiles::abandon(const Staged& staged) {
  ::unlink(staged.temporary.c_str());
  failed_ = true;
  return false;
}

bool StagedFiles::stage(const std::string& target, const std::string& text) {
  Staged staged;
  int fd = -1;
  if (!begin(target, staged, fd)) return false;
  const bool written = writeAll(fd, text.data(), text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) return abandon(staged);
  staged_.push_back(std::move(staged));
  writeback_.written(folder_, text.size());
  return true;
}

bool StagedFiles::stageWith(const std::string& target,
                            const std::function<bool(const std::string& temporary)>& write) {
  Staged staged;
  int fd = -1;
  if (!begin(target, staged, fd)) return false;
  const bool closed = ::close(fd) == 0;
  if (!closed || !write(staged.temporary)) return abandon(staged);
  struct stat info {};
  staged.removesTarget = ::lstat(staged.temporary.c_str(), &info) != 0 && errno == ENOENT;
  const size_t size = staged.removesTarget ? 0 : static_cast<size_t>(info.st_size);
  staged_.push_back(std::move(staged));
  writeback_.written(folder_, size);
  return true;
}

// One step of a commit: a rename of a staged file onto its target, or the removal of the target. Its
// paths point into the set's entries or the plan's removals, which outlive it.
struct StagedFiles::Step {
  const std::string* target = nullptr;        // native path the step acts on
  const Staged* renamed = nullptr;            // what is renamed onto target; none: target is removed
  const std::string* recordedPath = nullptr;  // the step's path as the record names it
  std::string_view temporaryId;               // the record's id of renamed's temporary
  bool done = false;                          // made, or a removal that found nothing to remove
};

struct StagedFiles::Plan {
  std::vector<Step> steps;  // in staging order, then the removals
  // The removals inside the folder that exist, native and relative; never grown past its first
  // reservation, so that the steps' pointers stay valid.
  std::vector<std::pair<std::string, std::string>> removed;
  std::vector<std::string> outside;  // removals outside the folder, made once the commit is through
};

bool StagedFiles::syncStaged(CommitFileSystem& calls, const Plan& plan) {
  std::vector<const Staged*> files;
  for (const Step& step : plan.steps) {
    if (step.renamed != nullptr) files.push_back(step.renamed);
  }
  if (files.size() == 1) {
    const FileDescriptor fd(::open(files.front()->temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && calls.sync(fd.get(), files.front()->temporary) == 0;
  }
  // One sync of each file system the files are on costs far less than a sync of every file, each of
  // which waits for a journal commit of its own. Most files share the folder of the one before, which
  // then costs no lookup.
  std::set<std::string> folders;
  std::string_view last;
  for (const Staged* file : files) {
    const std::string_view folder = parentView(file->temporary);
    if (!folders.empty() && folder == last) continue;
    last = *folders.emplace(folder).first;
  }
  std::set<dev_t> synced;
  for (const std::string& folder : folders) {
    const FileDescriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) return false;
    if (!synced.insert(info.st_dev).second) continue;
    if (calls.syncFileSystem(fd.get(), folder) != 0) return false;
  }
  return true;
}

bool StagedFiles::syncFolders(CommitFileSystem& calls, const std::vector<std::string>& folders) {
  bool synced = true;
  for (const std::string& folder : folders) {
    const FileDescriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    synced = fd.valid() && calls.sync(fd.get(), folder) == 0 && synced;
  }
  return synced;
}

bool StagedFiles::writeRecord(CommitFileSystem& calls, const std::string& text, std::string& recordPath) {
  std::string name;
  try {
    name = CommitRecord::newFileName();
  } catch (const std::exception&) {
    return false;
  }
  const std::string path = folder_.empty() ? name : folder_ == "/" ? folder_ + name : folder_ + "/" + name;
  std::string temporary;
  FileDescriptor fd(createTemporaryFile(path, temporary));
  if (!fd.valid()) return false;
  // The record counts only once it is renamed into place whole: a kill before leaves a temporary.
  const size_t half = text.size() / 2;
  bool written = writeAll(fd.get(), text.data(), half);
  if (written) notify(CommitMoment::WritingRecord);
  written = written && writeAll(fd.get(), text.data() + half, text.size() - half);
  // Its bytes are on disk before its name is, and its name before the first step: a power cut can
  // leave no record in place whose steps were lost, nor steps made without their record.
  written = written && calls.sync(fd.get(), temporary) == 0;
  const bool closed = ::close(fd.release()) == 0;
  if (!written || !closed || calls.rename(AT_FDCWD, temporary, path) != 0) {
    calls.unlink(AT_FDCWD, temporary);
    return false;
  }
  if (!syncFolders(calls, {folder_})) {
    calls.unlink(AT_FDCWD, path);
    return false;
  }
  recordPath = path;
  return true;
}

void StagedFiles::syncWithSteps(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) syncedWithSteps_.push_back(normalized(toNativePathText(folder)));
}

bool StagedFiles::commit(const std::vector<std::string>& removals) {
  failure_ = Failure::Unchanged;
  if (failed_) {
    discard();
    return false;
  }
  Plan plan = planSteps(removals);
  if (plan.steps.empty() && plan.outside.empty()) {
    lock_.release();
    return true;
  }
  if (!holdFolder()) {
    discard();
    return false;
  }
  CommitFileSystem& calls = CommitFileSystem::current();
  std::string recordPath;
  if (!recordSteps(calls, plan, recordPath)) {
    discard();
    return false;
  }
  return applySteps(calls, plan, recordPath);
}

StagedFiles::Plan StagedFiles::planSteps(const std::vector<std::string>& removals) {
  Plan plan;
  plan.steps.reserve(staged_.size() + removals.size());
  for (const Staged& file : staged_) {
    Step& step = plan.steps.emplace_back();
    step.target = &file.target;
    step.recordedPath = &file.relative;
    if (!file.removesTarget) {
      step.renamed = &file;
      step.temporaryId = std::string_view(file.temporary).substr(file.temporary.size() - kRandomIdLength);
    }
  }
  if (removals.empty()) return plan;
  // Only a removal needs the staged names, to leave out a name the commit replaces anyway.
  std::unordered_set<std::string_view> targets;
  for (const Staged& file : staged_) targets.insert(file.relative);
  plan.removed.reserve(removals.size());
  for (const std::string& removal : removals) {
    std::string native = toNativePathText(removal);
    // Only files that are there are steps of the commit: most removals of a save find nothing.
    struct stat info {};
    if (native.empty() || ::lstat(native.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    std::string relative;
    if (!locate(native, relative)) {
      plan.outside.push_back(std::move(native));
      continue;
    }
    if (targets.count(relative) != 0) continue;
    const auto& [target, path] = plan.removed.emplace_back(std::move(native), std::move(relative));
    targets.insert(path);
    Step& step = plan.steps.emplace_back();
    step.target = &target;
    step.recordedPath = &path;
  }
  return plan;
}

bool StagedFiles::recordSteps(CommitFileSystem& calls, const Plan& plan, std::string& recordPath) {
  notify(CommitMoment::BeforeRecord);
  // What the renames put in place is on disk before any name points at it.
  if (!writeback_.finish() || !syncStaged(calls, plan)) return false;
  // One step is one rename or unlink, which the system makes whole by itself.
  if (plan.steps.size() > 1) {
    CommitRecord record;
    for (const Step& step : plan.steps) {
      if (step.renamed != nullptr) {
        record.addRename(*step.recordedPath, std::string(step.temporaryId));
      } else {
        record.addRemoval(*step.recordedPath);
      }
    }
    if (!writeRecord(calls, record.text(), recordPath)) return false;
  }
  notify(CommitMoment::RecordInPlace);
  return true;
}

bool StagedFiles::applySteps(CommitFileSystem& calls, Plan& plan, const std::string& recordPath) {
  bool changed = false;
  std::set<std::string> touched{folder_};
  touched.insert(syncedWithSteps_.begin(), syncedWithSteps_.end());
  std::string_view last = folder_;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    Step& step = plan.steps[i];
    const int error = step.renamed == nullptr ? calls.unlink(AT_FDCWD, *step.target)
                                              : calls.rename(AT_FDCWD, step.renamed->temporary, *step.target);
    // A file to remove that is gone already, or is a folder, is no step left to make.
    step.done =
        error == 0 || (step.renamed == nullptr && (error == ENOENT || error == ENOTDIR || error == EISDIR));
    if (!step.done && !changed) {
      // Nothing replaced yet: the commit is undone as if it never began.
      if (!recordPath.empty()) calls.unlink(AT_FDCWD, recordPath);
      discard();
      return false;
    }
    // Past the first change only going forward keeps the folder whole: the record and a failed
    // step's temporary stay for the next open or save into the folder to finish.
    changed = true;
    if (const std::string_view parent = parentView(*step.target); parent != last)
      last = *touched.emplace(parent).first;
    notify(CommitMoment::StepDone, i + 1);
  }
  // The new names are on disk before the record goes and before the commit counts as made; a record
  // left for want of that sync has the next open or save make the steps (made already) and sync.
  const bool durable = syncFolders(calls, std::vector<std::string>(touched.begin(), touched.end()));
  const bool made =
      std::all_of(plan.steps.begin(), plan.steps.end(), [](const Step& step) { return step.done; });
  const bool done = durable && made;
  if (!done) failure_ = made ? Failure::Replaced : Failure::Unfinished;
  if (done && !recordPath.empty()) calls.unlink(AT_FDCWD, recordPath);
  notify(CommitMoment::RecordRemoved);
  if (done) {
    for (const std::string& path : plan.outside) calls.unlink(AT_FDCWD, path);
  }
  staged_.clear();
  lock_.release();
  return done;
}

void StagedFiles::discard() {
  writeback_.finish();
  for (const Staged& file : staged_) {
    if (!file.removesTarget) ::unlink(file.temporary.c_str());
  }
  staged_.clear();
  lock_.release();
}

}  // namespace TrevalonDataModel
