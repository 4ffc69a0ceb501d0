// Temporary files over open(2) with O_EXCL and O_NOFOLLOW, and their sweep over flock(2) and the *at()
// calls on a descriptor of the folder, so that nothing is reached through a link.
#include "diagnostics/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "diagnostics/FileDescriptor.h"
#include "diagnostics/Uuid.h"

namespace ORVELKASTOSolver {

namespace {

// id with its last group, twelve hexadecimal digits, counted up by one (wrapping round).
void countUp(std::string& id) {
  for (size_t i = id.size(); i-- > id.size() - 12;) {
    char& c = id[i];
    if (c == 'f') {
      c = '0';
      continue;
    }
    c = c == '9' ? 'a' : static_cast<char>(c + 1);
    return;
  }
}

}  // namespace

int createTemporaryFile(const std::string& nativeTarget, std::string& path) {
  std::string id;
  return createTemporaryFile(nativeTarget, path, id);
}

int createTemporaryFile(const std::string& nativeTarget, std::string& path, std::string& lastId) {
  path.clear();
  if (nativeTarget.empty() || nativeTarget.back() == '/' || nativeTarget.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  // A name taken already (planted, or another writer's) only costs another draw, never a guess at
  // the next of the same run.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string candidate;
    try {
      if (isRandomIdText(lastId)) {
        countUp(lastId);
      } else {
        lastId = generateUuid();
      }
      candidate.reserve(nativeTarget.size() + kTemporaryInfix.size() + kRandomIdLength);
      candidate.append(nativeTarget).append(kTemporaryInfix).append(lastId);
    } catch (const std::system_error& e) {
      lastId.clear();
      errno = e.code().value() != 0 ? e.code().value() : EIO;
      return -1;
    } catch (const std::exception&) {
      lastId.clear();
      errno = ENOMEM;
      return -1;
    }
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      path = std::move(candidate);
      return fd;
    }
    const int error = errno;
    lastId.clear();
    errno = error;
    if (error != EEXIST) return -1;
  }
  return -1;
}

bool isRandomIdText(std::string_view text) {
  if (text.size() != kRandomIdLength) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return text[14] == '4' && (text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b');
}

std::string_view temporaryTargetName(std::string_view fileName) {
  const size_t suffix = kTemporaryInfix.size() + kRandomIdLength;
  if (fileName.size() <= suffix) return {};
  const size_t infix = fileName.size() - suffix;
  if (fileName.substr(infix, kTemporaryInfix.size()) != kTemporaryInfix) return {};
  if (!isRandomIdText(fileName.substr(infix + kTemporaryInfix.size()))) return {};
  return fileName.substr(0, infix);
}

bool isTemporaryName(std::string_view fileName) {
  return fileName.find('/') == std::string_view::npos && !temporaryTargetName(fileName).empty();
}

void removeStaleTemporaries(const std::filesystem::path& folder,
                            std::initializer_list<std::string_view> targetNames) {
  if (folder.native().find('\0') != std::string::npos) return;
  const std::string& native = folder.empty() ? std::string(".") : folder.native();
  FileDescriptor dir(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return;
  while (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Held: a writer is at work, and its temporary may be among them.
    if (errno == EWOULDBLOCK) return;
    // No such locks here: nobody holds anything either.
    break;
  }
  const int listed = ::dup(dir.get());
  if (listed < 0) return;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (!isTemporaryName(name)) continue;
    const std::string_view target = temporaryTargetName(name);
    if (std::find(targetNames.begin(), targetNames.end(), target) == targetNames.end()) continue;
    struct stat info {};
    if (::fstatat(dir.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
      ::unlinkat(dir.get(), entry->d_name, 0);
    }
  }
  ::closedir(entries);
  // Closing the folder's descriptor drops the hold.
}

}  // namespace ORVELKASTOSolver
