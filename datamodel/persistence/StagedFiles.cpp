// Staged file replacement over the POSIX calls: mkstemp in the target's folder, full writes, close,
// rename (unlink for a target whose temporary its writer removed).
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

std::string StagedFiles::createTemporary(const std::string& native, int& fd) {
  fd = -1;
  if (stageHook() && !stageHook()(native)) return std::string();
  std::string pattern = native + ".tmp-XXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return std::string();
  // mkostemp creates the file private to its owner; a project file gets the usual permissions.
  ::fchmod(fd, 0666 & ~processUmask());
  return pattern;
}

bool StagedFiles::stage(const std::string& target, const std::string& text) {
  if (failed_) return false;
  const std::string native = toNativePathText(target);
  int fd = -1;
  std::string temporary = createTemporary(native, fd);
  if (temporary.empty()) {
    failed_ = true;
    return false;
  }
  const bool written = writeAll(fd, text.data(), text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    failed_ = true;
    return false;
  }
  staged_.push_back(Staged{native, std::move(temporary), false});
  return true;
}

bool StagedFiles::stageWith(const std::string& target,
                            const std::function<bool(const std::string& temporary)>& write) {
  if (failed_) return false;
  const std::string native = toNativePathText(target);
  int fd = -1;
  std::string temporary = createTemporary(native, fd);
  if (temporary.empty()) {
    failed_ = true;
    return false;
  }
  const bool closed = ::close(fd) == 0;
  if (!closed || !write(temporary)) {
    ::unlink(temporary.c_str());
    failed_ = true;
    return false;
  }
  struct stat info {};
  const bool removed = ::lstat(temporary.c_str(), &info) != 0 && errno == ENOENT;
  staged_.push_back(Staged{native, std::move(temporary), removed});
  return true;
}

bool StagedFiles::commit() {
  if (failed_) {
    discard();
    return false;
  }
  for (size_t i = 0; i < staged_.size(); ++i) {
    if (staged_[i].removesTarget) {
      ::unlink(staged_[i].target.c_str());
      continue;
    }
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
  for (const Staged& file : staged_) {
    if (!file.removesTarget) ::unlink(file.temporary.c_str());
  }
  staged_.clear();
}

}  // namespace TrevalonDataModel
