// The background writeback over one helper thread that makes its syncs through CommitFileSystem.
#include "datamodel/persistence/BackgroundWriteback.h"

#include <fcntl.h>

#include <exception>
#include <system_error>

#include "datamodel/persistence/CommitFileSystem.h"

namespace TrevalonDataModel {

namespace {

// Enough to be worth a sync of its own: a sync costs a journal commit, which the writer's next file
// creations wait behind, so it pays only for a good many files.
constexpr size_t kFilesPerSync = 1000;
constexpr size_t kBytesPerSync = size_t{16} << 20;

}  // namespace

BackgroundWriteback::~BackgroundWriteback() { finish(); }

void BackgroundWriteback::written(const std::string& folder, size_t bytes) {
  ++files_;
  bytes_ += bytes;
  if (files_ < kFilesPerSync && bytes_ < kBytesPerSync) return;
  if (!helper_.joinable() && !start(folder)) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A sync asked for or under way takes in what was written since it was asked for.
    if (requested_) return;
    requested_ = true;
  }
  files_ = 0;
  bytes_ = 0;
  wake_.notify_one();
}

bool BackgroundWriteback::start(const std::string& folder) {
  folder_.reset(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_.valid()) return false;
  folderPath_ = folder;
  calls_ = &CommitFileSystem::current();
  try {
    helper_ = std::thread(&BackgroundWriteback::run, this);
  } catch (const std::system_error&) {
    folder_.reset();
    return false;
  }
  return true;
}

void BackgroundWriteback::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return requested_ || stopping_; });
    if (stopping_) return;
    lock.unlock();
    bool synced = false;
    try {
      synced = calls_->syncFileSystem(folder_.get(), folderPath_) == 0;
    } catch (const std::exception&) {
    }
    lock.lock();
    requested_ = false;
    failed_ = failed_ || !synced;
  }
}

bool BackgroundWriteback::finish() {
  if (helper_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    helper_.join();
  }
  const bool synced = !failed_;
  stopping_ = false;
  requested_ = false;
  failed_ = false;
  files_ = 0;
  bytes_ = 0;
  folder_.reset();
  return synced;
}

}  // namespace TrevalonDataModel
