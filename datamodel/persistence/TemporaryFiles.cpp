// Temporary files over open(2) with O_EXCL and O_NOFOLLOW, named by the diagnostics' random ids.
#include "datamodel/persistence/TemporaryFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "diagnostics/Uuid.h"

namespace TrevalonDataModel {

namespace {}  // namespace

// On success path names the new empty file and the caller owns the returned descriptor, open for
// writing only; on failure the result is -1 and path is empty. A target that is empty or ends in
// '/' is refused, since it names no file the temporary could lie beside.
int createTemporaryFile(const std::string& nativeTarget, std::string& path) {
  path.clear();
  if (nativeTarget.empty() || nativeTarget.back() == '/') return -1;
  // A name taken already (planted or, against all odds, drawn twice) only costs another draw.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string candidate;
    try {
      candidate = nativeTarget + std::string(kTemporaryInfix) + ORVELKASTOSolver::generateUuid();
    } catch (const std::exception&) {
      return -1;
    }
    // O_EXCL makes the call fail on an existing name, a symbolic link included, so nothing already
    // there is opened or truncated. The umask still narrows the 0666 permissions.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      path = std::move(candidate);
      return fd;
    }
    // Only a taken name is worth another draw; a missing folder or denied access would fail the
    // same way under a new id.
    if (errno != EEXIST) return -1;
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

// Measures from the end of the name, so a target that itself contains the infix is still split at
// the last one. The result views fileName's characters and is valid only as long as they are; a
// name with nothing before the infix gives an empty view.
std::string_view temporaryTargetName(std::string_view fileName) {
  const size_t suffix = kTemporaryInfix.size() + kRandomIdLength;
  if (fileName.size() <= suffix) return {};
  const size_t infix = fileName.size() - suffix;
  if (fileName.substr(infix, kTemporaryInfix.size()) != kTemporaryInfix) return {};
  if (!isRandomIdText(fileName.substr(infix + kTemporaryInfix.size()))) return {};
  return fileName.substr(0, infix);
}

// The '/' test is needed because temporaryTargetName would accept a whole path ending in a
// temporary's name.
bool isTemporaryName(std::string_view fileName) {
  return fileName.find('/') == std::string_view::npos && !temporaryTargetName(fileName).empty();
}

}  // namespace TrevalonDataModel
