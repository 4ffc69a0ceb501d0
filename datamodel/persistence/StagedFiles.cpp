// Staged file replacement over the POSIX calls: mkstemp in the target's folder, full writes, close,
// rename.
#include "datamodel/persistence/StagedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "datamodel/core/PathHelpers.h"

namespace TrevalonDataModel {

namespace {

StagedFiles::StageHook& stageHook() {
  static StagedFiles::StageHook hook;
  return hook;
}

// The process's file mode mask, read without umask(), whose set-and-restore would race with other
// threads creating files.
mode_t processUmask() {
  static const mode_t mask = [] {
    mode_t value = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned int parsed = 0;
        if (std::sscanf(line, "Umask: %o", &parsed) == 1) {
          value = static_cast<mode_t>(parsed);
          break;
        }
      }
      std::fclose(status);
    }
    return value;
  }();
  return mask;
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

}  // namespace

void StagedFiles::setStageHook(StageHook hook) { stageHook() = std::move(hook); }

StagedFiles::~StagedFiles() { discard(); }

bool StagedFiles::stage(const std::string& target, const std::string& text) {
  if (failed_) return false;
  const std::string native = toNativePathText(target);
  if (stageHook() && !stageHook()(native)) {
    failed_ = true;
    return false;
  }
  std::string pattern = native + ".tmp-XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    failed_ = true;
    return false;
  }
  // mkostemp creates the file private to its owner; a project file gets the usual permissions.
  ::fchmod(fd, 0666 & ~processUmask());
  const bool written = writeAll(fd, text.data(), text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(pattern.c_str());
    failed_ = true;
    return false;
  }
  staged_.push_back(Staged{native, std::move(pattern)});
  return true;
}

bool StagedFiles::commit() {
  if (failed_) {
    discard();
    return false;
  }
  for (size_t i = 0; i < staged_.size(); ++i) {
    if (::rename(staged_[i].temporary.c_str(), staged_[i].target.c_str()) != 0) {
      staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(i));
      failed_ = true;
      discard();
      return false;
    }
  }
  staged_.clear();
  return true;
}

void StagedFiles::discard() {
  for (const Staged& file : staged_) ::unlink(file.temporary.c_str());
  staged_.clear();
}

}  // namespace TrevalonDataModel
